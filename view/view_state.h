#pragma once
// What the view shows and how.

#include <cstdint>

#include "model/detail.h"

namespace mesharo {

// The defaults are the state of a freshly created main window: Zoom 200,
// both angles 0, the centre at the origin, one part at a time, no part shown,
// no drawing yet.
struct TViewState {
    double Zoom = 200.0;       // half the shorter side of the visible box, model units; any value
    double AngleX = 0.0;       // degrees about X, the horizontal scroll bar (0..360)
    double AngleY = 0.0;       // degrees about Y, the vertical scroll bar (0..360)
    int32_t ShownDetail = -1;  // index into Details of the shown part; -1 while none was shown
    bool ViewReady = false;    // true once Open or Next has run; RefreshView draws only then
    // The model point at the middle of the view: subtracted before the turn,
    // so the model turns about it. The origin draws exactly as before it was
    // there.
    TVec3 Center{};
    // Every part drawn, ShownDetail standing out, instead of ShownDetail alone.
    bool WholeModel = false;
};

}  // namespace mesharo
