#pragma once
// The view's arithmetic that needs no OpenGL: the box of what is shown and
// the state that fits it, the box and the turn SetupView gives OpenGL (which
// the culler works from too), and how the view's plane lies in the model,
// for panning and for zooming about the cursor.

#include <cstddef>

#include "model/detail.h"
#include "view/view_state.h"

namespace mesharo {

// An axis-aligned box of model points; empty until a finite point was added.
struct ModelBox {
    TVec3 low, high;
    bool empty = true;
    void add(const TVec3& point);  // a point with a coordinate that is not finite is left out
    TVec3 middle() const;
    double halfDiagonal() const;
};

// The box of the complete triangles (CompleteTriangles) of one part, or of
// every part of the model.
ModelBox PartBox(const TDetail& part);
ModelBox ModelBoxOf(const TModel& model);

// What is shown with this state: the whole model in the whole-model mode,
// else the part ShownDetail names (empty when it names none).
ModelBox ShownBox(const TModel& model, const TViewState& state);

// Centre := the middle of the box, Zoom := its half-diagonal, so that the box
// stays in view at every angle. False, changing nothing, for an empty box or
// one of a single point (no Zoom above 0 to give) or one too large for a
// finite half-diagonal.
bool FitStateTo(const ModelBox& box, TViewState& state);

// The half width and half height of the visible box of a width x height
// view: the shorter side spans +-Zoom, the longer one keeps squares square
// (exactly +-Zoom both ways on a square view).
void ViewBox(const TViewState& state, int width, int height, double& halfWidth, double& halfHeight);

// The turn SetupView asks OpenGL for, eye = RotX(ax) * RotY(ay) * model, with
// each angle formed as SetupView forms it (AngleX - 150 and AngleY - 110
// degrees, rounded to single), as sines and cosines in double.
struct ViewTurn {
    double sx, cx, sy, cy;
    explicit ViewTurn(const TViewState& state);
    // The model vector of eye vector (ex, ey, ez): the turn undone.
    TVec3 toModel(double ex, double ey, double ez) const;
};

// The model vector that an offset of (right, up) model units in the view's
// plane stands for at the state's angles (the turn SetupView asks OpenGL for).
TVec3 ViewPlaneToModel(const TViewState& state, double right, double up);

// Model units per pixel of a width x height view: the shorter side spans
// 2 * Zoom.
double UnitsPerPixel(const TViewState& state, int width, int height);

// Moves the centre so that the model follows a drag of (dx, dy) pixels
// (x right, y down) on a width x height view.
void PanBy(TViewState& state, double dx, double dy, int width, int height);

// Zoom := Zoom * factor, with the model point at pixel (x, y) of a width x
// height view (x right, y down from the top left) staying where it is.
void ZoomAbout(TViewState& state, double factor, double x, double y, int width, int height);

}  // namespace mesharo
