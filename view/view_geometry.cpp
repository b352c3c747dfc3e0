#include "view/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "model/nearest_float.h"

namespace mesharo {

void ModelBox::add(const TVec3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    if (empty) {
        low = high = p;
        empty = false;
        return;
    }
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

TVec3 ModelBox::middle() const {
    // Halves first: the sum of two huge coordinates would overflow.
    return {low.x / 2 + high.x / 2, low.y / 2 + high.y / 2, low.z / 2 + high.z / 2};
}

double ModelBox::halfDiagonal() const {
    return std::hypot(high.x / 2 - low.x / 2, high.y / 2 - low.y / 2, high.z / 2 - low.z / 2);
}

namespace {

void addPart(ModelBox& box, const TDetail& part) {
    const std::size_t count = CompleteTriangles(part);
    for (std::size_t i = 0; i < count; ++i) {
        box.add(part.VertexA[i]);
        box.add(part.VertexB[i]);
        box.add(part.VertexC[i]);
    }
}

}  // namespace

void ViewBox(const TViewState& state, int width, int height, double& halfWidth, double& halfHeight) {
    // The shorter side spans +-Zoom and the longer one as much more as it is
    // longer, so squares stay square. The ratio of the shorter side is 1
    // exactly: a square view gets +-Zoom itself.
    const double shorter = std::max(1, std::min(width, height));
    halfWidth = state.Zoom * (std::max(width, 1) / shorter);
    halfHeight = state.Zoom * (std::max(height, 1) / shorter);
}

ViewTurn::ViewTurn(const TViewState& state) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double ax = NearestFloat(state.AngleX + static_cast<double>(-150.0f)) * kRadians;
    const double ay = NearestFloat(state.AngleY + static_cast<double>(-110.0f)) * kRadians;
    sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
}

TVec3 ViewTurn::toModel(double ex, double ey, double ez) const {
    // model = RotY(ay)^T * RotX(ax)^T * eye
    const double ry = cx * ey + sx * ez, rz = -sx * ey + cx * ez;
    return {cy * ex - sy * rz, ry, sy * ex + cy * rz};
}

ModelBox PartBox(const TDetail& part) {
    ModelBox box;
    addPart(box, part);
    return box;
}

ModelBox ModelBoxOf(const TModel& model) {
    ModelBox box;
    const std::size_t parts = std::min(model.Details.size(), static_cast<std::size_t>(std::max(model.DetailCount, 0)));
    for (std::size_t i = 0; i < parts; ++i) addPart(box, model.Details[i]);
    return box;
}

ModelBox ShownBox(const TModel& model, const TViewState& state) {
    if (state.WholeModel) return ModelBoxOf(model);
    const int32_t index = state.ShownDetail;
    if (index < 0 || index >= model.DetailCount || static_cast<std::size_t>(index) >= model.Details.size()) return {};
    return PartBox(model.Details[static_cast<std::size_t>(index)]);
}

bool FitStateTo(const ModelBox& box, TViewState& state) {
    if (box.empty) return false;
    const double half = box.halfDiagonal();
    if (!(half > 0.0) || !std::isfinite(half)) return false;
    state.Center = box.middle();
    state.Zoom = half;
    return true;
}

TVec3 ViewPlaneToModel(const TViewState& state, double right, double up) {
    return ViewTurn(state).toModel(right, up, 0.0);
}

double UnitsPerPixel(const TViewState& state, int width, int height) {
    const int shorter = std::max(1, std::min(width, height));
    return 2.0 * state.Zoom / shorter;
}

void PanBy(TViewState& state, double dx, double dy, int width, int height) {
    const double unit = UnitsPerPixel(state, width, height);
    const TVec3 move = ViewPlaneToModel(state, dx * unit, -dy * unit);
    const TVec3 moved{state.Center.x - move.x, state.Center.y - move.y, state.Center.z - move.z};
    if (std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z)) state.Center = moved;
}

void ZoomAbout(TViewState& state, double factor, double x, double y, int width, int height) {
    const double before = UnitsPerPixel(state, width, height);
    state.Zoom *= factor;
    const double after = UnitsPerPixel(state, width, height);
    // The point under the cursor lies (x - width/2, height/2 - y) pixels
    // from the middle; its model point stays there when the centre moves by
    // that offset times the change of units per pixel.
    const double change = before - after;
    const TVec3 move = ViewPlaneToModel(state, (x - width / 2.0) * change, (height / 2.0 - y) * change);
    const TVec3 moved{state.Center.x + move.x, state.Center.y + move.y, state.Center.z + move.z};
    if (std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z)) state.Center = moved;
}

}  // namespace mesharo
