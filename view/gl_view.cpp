#include "view/gl_view.h"

#include <GL/gl.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

#include "model/nearest_float.h"

namespace mesharo {

namespace {

// 32-bit signed arithmetic that wraps around instead of overflowing.
int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

// Floats per corner (normal + position) and per triangle.
constexpr size_t kCornerFloats = 6;
constexpr size_t kTriangleFloats = 3 * kCornerFloats;

// Parts from this many triangles on are packed and sifted by two threads.
constexpr size_t kSplitFrom = 1u << 16;

bool twoCores() { return std::thread::hardware_concurrency() >= 2; }

// Packs triangles [first, last) and gives their extent.
double packRange(const TDetail& part, size_t first, size_t last, float* out) {
    const TVec3* normals = part.Normals.data();
    const TVec3* corners[3] = {part.VertexA.data(), part.VertexB.data(), part.VertexC.data()};
    float* o = out + first * kTriangleFloats;
    float extent = 0.0f;
    for (size_t t = first; t < last; ++t) {
        const float nx = NearestFloat(normals[t].x);
        const float ny = NearestFloat(normals[t].y);
        const float nz = NearestFloat(normals[t].z);
        for (const TVec3* list : corners) {
            const float x = NearestFloat(list[t].x);
            const float y = NearestFloat(list[t].y);
            const float z = NearestFloat(list[t].z);
            o[0] = nx;
            o[1] = ny;
            o[2] = nz;
            o[3] = x;
            o[4] = y;
            o[5] = z;
            o += kCornerFloats;
            // A NaN must not hide in max(): it makes the extent infinite.
            const float size = std::abs(x) + std::abs(y) + std::abs(z);
            extent = size <= extent ? extent : (size > extent ? size : std::numeric_limits<float>::infinity());
        }
    }
    return extent;
}

void splitCorners(const float* packed, size_t count, size_t first, size_t last, float* corners);

// Packs the part into `out` and, where `corners` is given, its per-axis copy.
double packInto(const TDetail& part, size_t count, float* out, float* corners) {
    auto range = [&](size_t first, size_t last) {
        const double extent = packRange(part, first, last, out);
        if (corners != nullptr) splitCorners(out, count, first, last, corners);
        return extent;
    };
    if (count < kSplitFrom || !twoCores()) return range(0, count);
    // Narrowing is memory-bound; two halves run side by side. Each float
    // depends only on its own double, so the split cannot change a value.
    const size_t half = count / 2;
    double firstExtent = 0.0;
    std::thread worker([&] { firstExtent = range(0, half); });
    const double secondExtent = range(half, count);
    worker.join();
    return std::max(firstExtent, secondExtent);
}

// Where model points land on the view, in window pixels (x right, y up from
// the lower left corner) and in depth, worked out in double from the same
// rotation that SetupView asks OpenGL for.
struct Frame {
    // Model to window pixels (x, y) and to the distance from the viewer in
    // model units (smaller is nearer): three factors and an offset each, as
    // the floats the work on several triangles at once takes.
    float xf[4], yf[4], df[4];
    double margin;            // pixels, see VisibleTriangles
    // Whether a nearer triangle surely hides what lies behind it: a depth
    // buffer is there and depth grows with distance. Then depthMargin (model
    // units) lies far above the renderer's rounding and the depth buffer's step.
    bool hides;
    double depthMargin;
    int width, height;
    // The margin rounded up and the depth margin, as floats for the same work.
    float marginf, depthMarginf;
};

// The box of +-10000 that SetupView gives for depth: nearer or farther is cut away.
constexpr double kDepthReach = 10000.0;

// The nearest float at or below, and at or above, a double.
float floatBelow(double v) {
    const float f = NearestFloat(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float floatAbove(double v) {
    const float f = NearestFloat(v);
    return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

bool frameOf(const TViewState& state, int width, int height, double extent, const TRasterRules& rules,
             Frame& frame) {
    // OpenGL refuses glOrtho with Zoom 0 and keeps the identity projection,
    // which maps x and y as a box of +-1 does.
    const double zoom = state.Zoom == 0.0 ? 1.0 : state.Zoom;
    const double kx = width / (2.0 * zoom), ky = height / (2.0 * zoom);
    const double pixelsPerUnit = std::max(std::abs(kx), std::abs(ky));
    if (!std::isfinite(zoom) || !std::isfinite(pixelsPerUnit) || !std::isfinite(extent) || width <= 0 ||
        height <= 0)
        return false;
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double ax = NearestFloat(state.AngleX + static_cast<double>(-150.0f)) * kRadians;
    const double ay = NearestFloat(state.AngleY + static_cast<double>(-110.0f)) * kRadians;
    // An endless angle turns by nothing one can tell.
    if (!std::isfinite(ax) || !std::isfinite(ay)) return false;
    const double sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    // eye = RotX(ax) * RotY(ay) * p, shifted by -8 along z; the viewer looks
    // down -z, so the distance is 8 - eye.z.
    const double eyeX[3] = {cy, 0.0, sy};
    const double eyeY[3] = {sx * sy, cx, -sx * cy};
    const double eyeZ[3] = {-cx * sy, sx, cx * cy};
    // Orthographic box +-zoom, then the viewport: window = (eye / zoom + 1) * size / 2.
    for (int i = 0; i < 3; ++i) {
        frame.xf[i] = NearestFloat(eyeX[i] * kx);
        frame.yf[i] = NearestFloat(eyeY[i] * ky);
        frame.df[i] = NearestFloat(-eyeZ[i]);
    }
    frame.xf[3] = NearestFloat(width / 2.0);
    frame.yf[3] = NearestFloat(height / 2.0);
    frame.df[3] = 8.0f;
    frame.width = width;
    frame.height = height;
    // The renderer computes in floats (relative error a few 1e-7 of the
    // magnitudes involved) and snaps corners to the nearest subpixel step;
    // the margin is several times both.
    const int subpixelBits = std::clamp(rules.SubpixelBits, 4, 16);
    const double largest = (extent + 8.0) * pixelsPerUnit + std::max(width, height);
    frame.margin = std::ldexp(1.0, 1 - subpixelBits) + 4e-6 * largest;
    // Depth: the buffer's step over the 20000 units of the box (a float
    // buffer is as fine as 24 bits there), the renderer's float rounding of
    // depths near 1 and of the turned corners. With the identity projection
    // of Zoom 0 depth grows toward the viewer, so nothing is taken as hidden.
    const int bits = std::min(rules.DepthBits, 24);
    const double step = bits > 0 ? 2.0 * kDepthReach / std::ldexp(1.0, bits) : 0.0;
    frame.hides = bits > 0 && state.Zoom != 0.0 && width * static_cast<double>(height) <= double{1 << 24};
    frame.depthMargin = 8.0 * step + 0.05 + 1e-5 * (extent + 8.0);
    frame.marginf = floatAbove(frame.margin);
    frame.depthMarginf = NearestFloat(frame.depthMargin);
    return std::isfinite(frame.margin) && std::isfinite(frame.depthMargin);
}

// floor and ceil for values well inside the int range, without a library call.
int floorInt(double v) {
    const int i = static_cast<int>(v);
    return i - (static_cast<double>(i) > v);
}
int ceilInt(double v) {
    const int i = static_cast<int>(v);
    return i + (static_cast<double>(i) < v);
}

// How a pixel centre (px, py) lies to a triangle, whatever its winding.
enum class Cover { Out, Near, Inside };
Cover coverOf(const double wx[3], const double wy[3], double px, double py, double margin) {
    bool nearAbove = true, nearBelow = true, inAbove = true, inBelow = true;
    for (int i = 0; i < 3; ++i) {
        const int j = i == 2 ? 0 : i + 1;
        const double dx = wx[j] - wx[i], dy = wy[j] - wy[i];
        // Twice the signed area: the edge's length times the distance to it.
        const double side = dx * (py - wy[i]) - dy * (px - wx[i]);
        const double tolerance = margin * (std::abs(dx) + std::abs(dy));  // length <= |dx| + |dy|
        nearAbove = nearAbove && side >= -tolerance;
        nearBelow = nearBelow && side <= tolerance;
        inAbove = inAbove && side >= tolerance;
        inBelow = inBelow && side <= -tolerance;
    }
    // Inside by the margin: the renderer surely covers the centre.
    if (inAbove || inBelow) return Cover::Inside;
    // Within the margin: it may cover it.
    return nearAbove || nearBelow ? Cover::Near : Cover::Out;
}

// Records that a triangle may put a fragment on a pixel centre, and how near
// it can be there. kEveryPixel marks a triangle kept whatever lies in front.
constexpr uint32_t kEveryPixel = std::numeric_limits<uint32_t>::max();
struct Reach {
    uint32_t triangle;
    uint32_t pixel;  // y * width + x
    float nearest;   // the least depth it can have there
};

// A run of triangles sifted on one thread: first what each can reach and
// the nearest surely drawn depth at each pixel centre, then, once every run
// has done that, which triangles are not hidden.
struct SiftRun {
    std::vector<Reach> reaches;
    TFloatBuffer front;  // per pixel: the greatest depth the front fragment there can have
    void start(const Frame& frame) {
        reaches.clear();
        if (!frame.hides) return;
        front.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
        std::fill(front.begin(), front.end(), std::numeric_limits<float>::infinity());
    }

    // A triangle reaches a pixel centre. Where it is inside by the margin and
    // may hide others (`hides`), the front there comes to `most` at least.
    // The reach is recorded with the least depth the triangle can have; a
    // triangle without depth bounds (`known` false), or one met past the
    // bound on memory, is recorded once as kept whatever, which `settled`
    // then says. Gives false when its other centres need no look.
    bool reachCentre(uint32_t triangle, uint32_t pixel, bool inside, bool hides, float most, bool known, float least,
                     bool& settled);
};

// Reaches recorded per run, beyond which triangles are kept without them
// (a bound on memory for views full of big overlapping triangles).
constexpr size_t kMostReaches = size_t{1} << 22;
// Boxes with more pixel centres than this are kept without a look at each.
constexpr int kLookAtMost = 64;

inline bool SiftRun::reachCentre(uint32_t triangle, uint32_t pixel, bool inside, bool hides, float most, bool known,
                                 float least, bool& settled) {
    if (hides && inside) front[pixel] = std::min(front[pixel], most);
    if (settled) return true;
    if (!known || reaches.size() >= kMostReaches) {
        reaches.push_back({triangle, kEveryPixel, 0.0f});
        settled = true;
        return hides;
    }
    reaches.push_back({triangle, pixel, least});
    return true;
}

// How near and how far a triangle can be wherever the renderer draws it: its
// corners' depths widened for drawing a little outside the triangle (up to
// the margin), for the renderer's own rounding of corners, and by the depth
// margin. Thin triangles, whose depth plane the rounding can tilt at will,
// get no bounds.
struct DepthBounds {
    bool known = false;
    double least = 0.0, most = 0.0;
    bool inReach = false;  // wholly inside the depth box: nothing of it is cut away
};
DepthBounds depthBoundsOf(const double wx[3], const double wy[3], const double d[3], const Frame& frame) {
    DepthBounds bounds;
    const double area = (wx[1] - wx[0]) * (wy[2] - wy[0]) - (wx[2] - wx[0]) * (wy[1] - wy[0]);
    double longest = 0.0;
    for (int i = 0; i < 3; ++i) {
        const int j = i == 2 ? 0 : i + 1;
        longest = std::max(longest, std::abs(wx[j] - wx[i]) + std::abs(wy[j] - wy[i]));
    }
    // The least height of the triangle, in pixels (never above the true one).
    const double height = longest > 0.0 ? std::abs(area) / longest : 0.0;
    const double m = frame.margin;
    const double dMin = std::min(std::min(d[0], d[1]), d[2]), dMax = std::max(std::max(d[0], d[1]), d[2]);
    if (!(height > 4.0 * m) || !std::isfinite(dMin) || !std::isfinite(dMax)) return bounds;
    // A point within 2m of the triangle (outside by up to m, the corners
    // moved by up to m) has barycentric weights of at least -2m / (height - 2m).
    const double weight = 2.0 * m / (height - 2.0 * m);
    const double widen = 3.0 * weight * (dMax - dMin) + frame.depthMargin;
    bounds.known = true;
    bounds.least = dMin - widen;
    bounds.most = dMax + widen;
    bounds.inReach = dMin - frame.depthMargin > -kDepthReach && dMax + frame.depthMargin < kDepthReach;
    return bounds;
}

// Lowers the front depth to `depth` at every pixel centre of rows y0..y1
// that lies inside the triangle by the margin; for big triangles, row by row.
void fillInside(const double wx[3], const double wy[3], int y0, int y1, float depth, const Frame& frame,
                float* front) {
    const double area = (wx[1] - wx[0]) * (wy[2] - wy[0]) - (wx[2] - wx[0]) * (wy[1] - wy[0]);
    if (area == 0.0) return;
    const double sign = area > 0.0 ? 1.0 : -1.0;
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5;
        // Inside: sign * (dx (py - wy) - dy (px - wx)) >= margin (|dx| + |dy|) for
        // each edge, a bound on px per edge.
        double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
        bool none = false;
        for (int i = 0; i < 3; ++i) {
            const int j = i == 2 ? 0 : i + 1;
            const double dx = wx[j] - wx[i], dy = wy[j] - wy[i];
            const double slope = -sign * dy;  // times px
            const double rest = sign * (dx * (py - wy[i]) + dy * wx[i]);
            const double need = frame.margin * (std::abs(dx) + std::abs(dy));
            if (slope > 0.0)
                lo = std::max(lo, (need - rest) / slope);
            else if (slope < 0.0)
                hi = std::min(hi, (need - rest) / slope);
            else if (rest < need)
                none = true;
        }
        // A hair narrower than the bounds, against the rounding of the division.
        lo += 1e-6;
        hi -= 1e-6;
        if (none || !(lo <= hi)) continue;
        const int x0 = std::max(ceilInt(std::max(lo - 0.5, -1.0)), 0);
        const int x1 = std::min(floorInt(std::min(hi - 0.5, static_cast<double>(frame.width))), frame.width - 1);
        float* row = front + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        for (int x = x0; x <= x1; ++x) row[x] = std::min(row[x], depth);
    }
}

// The close look at one triangle that the first look marked: records the
// pixel centres it can reach (or that it is to be kept whatever) and, where
// it surely covers a centre, lowers the front depth there.
void lookAt(uint32_t triangle, const float window[9], const Frame& frame, SiftRun& run) {
    const double wx[3] = {window[0], window[1], window[2]};
    const double wy[3] = {window[3], window[4], window[5]};
    const double m = frame.margin;
    const double xLo = std::min(std::min(wx[0], wx[1]), wx[2]) - m - 0.5;
    const double xHi = std::max(std::max(wx[0], wx[1]), wx[2]) + m - 0.5;
    const double yLo = std::min(std::min(wy[0], wy[1]), wy[2]) - m - 0.5;
    const double yHi = std::max(std::max(wy[0], wy[1]), wy[2]) + m - 0.5;
    // Far outside the int range, or NaN (every comparison false): keep it
    // unless it surely misses the view.
    constexpr double kFar = 1e9;
    if (!(xLo > -kFar && xHi < kFar && yLo > -kFar && yHi < kFar)) {
        if (!(xHi < 0.0 || yHi < 0.0 || xLo > frame.width - 1.0 || yLo > frame.height - 1.0))
            run.reaches.push_back({triangle, kEveryPixel, 0.0f});
        return;
    }
    // The pixel centres i + 0.5 in the box widened by the margin.
    const int x0 = std::max(ceilInt(xLo), 0), x1 = std::min(floorInt(xHi), frame.width - 1);
    const int y0 = std::max(ceilInt(yLo), 0), y1 = std::min(floorInt(yHi), frame.height - 1);
    if (x0 > x1 || y0 > y1) return;

    DepthBounds depth;
    if (frame.hides) {
        const double d[3] = {window[6], window[7], window[8]};
        depth = depthBoundsOf(wx, wy, d, frame);
    }
    const bool hides = depth.known && depth.inReach;  // may hide others where it surely covers a centre
    const float most = hides ? floatAbove(depth.most) : 0.0f;

    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kLookAtMost) {  // big: it surely reaches a centre
        run.reaches.push_back({triangle, kEveryPixel, 0.0f});
        if (hides) fillInside(wx, wy, y0, y1, most, frame, run.front.data());
        return;
    }
    // Without depth bounds one reached centre settles it.
    bool settled = false;
    const float least = depth.known ? floatBelow(depth.least) : 0.0f;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Cover cover = coverOf(wx, wy, x + 0.5, y + 0.5, m);
            if (cover == Cover::Out) continue;
            const uint32_t pixel = static_cast<uint32_t>(y) * static_cast<uint32_t>(frame.width) + static_cast<uint32_t>(x);
            if (!run.reachCentre(triangle, pixel, cover == Cover::Inside, hides, most, depth.known, least, settled)) return;
        }
}

// The corners of triangles [first, last) one array per corner and axis, for
// a part of `count` triangles (see TTriangleCache::m_corners).
void splitCorners(const float* packed, size_t count, size_t first, size_t last, float* corners) {
    for (size_t t = first; t < last; ++t)
        for (size_t c = 0; c < 3; ++c)
            for (size_t axis = 0; axis < 3; ++axis)
                corners[(c * 3 + axis) * count + t] = packed[t * kTriangleFloats + c * kCornerFloats + 3 + axis];
}

// Where a triangle's corners land, as the lanes below work it out (for the
// triangles that the lanes leave to the close look).
void windowOf(const float* corners, size_t count, size_t t, const Frame& frame, float window[9]) {
    for (int c = 0; c < 3; ++c) {
        const float x = corners[(c * 3 + 0) * count + t], y = corners[(c * 3 + 1) * count + t],
                    z = corners[(c * 3 + 2) * count + t];
        window[c] = frame.xf[0] * x + frame.xf[1] * y + frame.xf[2] * z + frame.xf[3];
        window[3 + c] = frame.yf[0] * x + frame.yf[1] * y + frame.yf[2] * z + frame.yf[3];
        window[6 + c] = frame.df[0] * x + frame.df[1] * y + frame.df[2] * z + frame.df[3];
    }
}

// Several triangles at a time, in floats: the processor's vector units do
// the first look at every triangle, and the whole look at the small ones.
// F is a vector of floats: four with the instructions every x86-64 has,
// eight where the processor has AVX2 (see reachRange).
// Every function on lanes is inlined into one of the two: no vector value
// crosses a call, so the calling convention for them never matters (the
// warning about it comes where the templates are instantiated, at the end of
// this file, so it stays off from here on).
#pragma GCC diagnostic ignored "-Wpsabi"
#define MESHARO_LANES [[gnu::always_inline]] inline
template <class F>
using IntLanesOf = decltype(F{} < F{});
template <class F>
constexpr size_t kLanesOf = sizeof(F) / sizeof(float);

// OR of all lanes, by halving: a few shuffles instead of a look at each lane.
template <class F>
MESHARO_LANES int32_t orOfLanes(IntLanesOf<F> v) {
    using IntLanes = IntLanesOf<F>;
    if constexpr (kLanesOf<F> == 8) {
        v |= __builtin_shuffle(v, IntLanes{4, 5, 6, 7, 0, 1, 2, 3});
        v |= __builtin_shuffle(v, IntLanes{2, 3, 0, 1, 6, 7, 4, 5});
        v |= __builtin_shuffle(v, IntLanes{1, 0, 3, 2, 5, 4, 7, 6});
    } else {
        static_assert(kLanesOf<F> == 4);
        v |= __builtin_shuffle(v, IntLanes{2, 3, 0, 1});
        v |= __builtin_shuffle(v, IntLanes{1, 0, 3, 2});
    }
    return v[0];
}
template <class F>
MESHARO_LANES bool anyLane(IntLanesOf<F> mask) {
    return orOfLanes<F>(mask) != 0;
}
// One bit per lane: the lanes set in the mask.
template <class F>
MESHARO_LANES unsigned laneBits(IntLanesOf<F> mask) {
    IntLanesOf<F> weights;
    for (size_t lane = 0; lane < kLanesOf<F>; ++lane) weights[lane] = 1 << lane;
    return static_cast<unsigned>(orOfLanes<F>(mask & weights));
}
template <class F>
MESHARO_LANES F loadLanes(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class F>
MESHARO_LANES F minLanes(F a, F b) { return a < b ? a : b; }
template <class F>
MESHARO_LANES F maxLanes(F a, F b) { return a > b ? a : b; }
template <class F>
MESHARO_LANES F absLanes(F a) { return a < F{} ? -a : a; }
// The first and last pixel centre i + 0.5 in [lo, hi], both within +-kFar.
template <class F>
MESHARO_LANES IntLanesOf<F> firstCentre(F lo) {
    const auto t = __builtin_convertvector(lo - 0.5f, IntLanesOf<F>);
    return t - (__builtin_convertvector(t, F) < lo - 0.5f);  // true is -1
}
template <class F>
MESHARO_LANES IntLanesOf<F> lastCentre(F hi) {
    const auto t = __builtin_convertvector(hi - 0.5f, IntLanesOf<F>);
    return t + (__builtin_convertvector(t, F) > hi - 0.5f);
}

// The box of pixel centres that lanes of triangles can reach: the first
// centre, how many columns and rows (none: 0 or less), and which triangles
// need the close look (a far or NaN corner, or more than 2 x 2 centres).
template <class F>
struct LaneBox {
    IntLanesOf<F> column, row, columns, rows, some, close;
};
template <class F>
MESHARO_LANES LaneBox<F> boxOf(const F x[3], const F y[3], F m, const Frame& frame) {
    using IntLanes = IntLanesOf<F>;
    F xLo = minLanes<F>(minLanes<F>(x[0], x[1]), x[2]) - m, xHi = maxLanes<F>(maxLanes<F>(x[0], x[1]), x[2]) + m;
    F yLo = minLanes<F>(minLanes<F>(y[0], y[1]), y[2]) - m, yHi = maxLanes<F>(maxLanes<F>(y[0], y[1]), y[2]) + m;
    // Beyond this the box lies far outside the view, or a corner is NaN
    // (every comparison false): the close look decides.
    constexpr float kFar = 1e8f;
    const IntLanes near = (xLo > -kFar) & (xHi < kFar) & (yLo > -kFar) & (yHi < kFar);
    xLo = near ? xLo : F{};
    xHi = near ? xHi : F{};
    yLo = near ? yLo : F{};
    yHi = near ? yHi : F{};
    LaneBox<F> box;
    box.column = firstCentre<F>(xLo);
    box.row = firstCentre<F>(yLo);
    IntLanes lastColumn = lastCentre<F>(xHi), lastRow = lastCentre<F>(yHi);
    box.column = box.column < 0 ? IntLanes{} : box.column;
    box.row = box.row < 0 ? IntLanes{} : box.row;
    lastColumn = lastColumn > frame.width - 1 ? IntLanes{} + (frame.width - 1) : lastColumn;
    lastRow = lastRow > frame.height - 1 ? IntLanes{} + (frame.height - 1) : lastRow;
    box.columns = lastColumn - box.column + 1;
    box.rows = lastRow - box.row + 1;
    box.some = (box.columns > 0) & (box.rows > 0);
    box.close = ~near | (box.some & ((box.columns > 2) | (box.rows > 2)));
    return box;
}

// Window positions of lanes of triangles: x, y and, where `depth` is given,
// the distance, of corners A, B, C. `corners` holds one array per corner and
// axis, `stride` apart.
template <class F>
MESHARO_LANES void windowLanes(const float* corners, size_t stride, size_t t0, const Frame& frame, F x[3], F y[3],
                               F* depth) {
    for (int c = 0; c < 3; ++c) {
        const F px = loadLanes<F>(corners + (c * 3 + 0) * stride + t0);
        const F py = loadLanes<F>(corners + (c * 3 + 1) * stride + t0);
        const F pz = loadLanes<F>(corners + (c * 3 + 2) * stride + t0);
        x[c] = frame.xf[0] * px + frame.xf[1] * py + frame.xf[2] * pz + frame.xf[3];
        y[c] = frame.yf[0] * px + frame.yf[1] * py + frame.yf[2] * pz + frame.yf[3];
        if (depth != nullptr) depth[c] = frame.df[0] * px + frame.df[1] * py + frame.df[2] * pz + frame.df[3];
    }
}

// Which of the lanes of triangles t0... can reach a pixel centre or need the
// close look, one bit per lane: the cheap first look that spares most
// triangles of a fine mesh the rest.
template <class F>
MESHARO_LANES unsigned candidateLanes(const float* corners, size_t count, size_t t0, const Frame& frame) {
    F x[3], y[3];
    windowLanes<F>(corners, count, t0, frame, x, y, nullptr);
    const LaneBox<F> box = boxOf<F>(x, y, F{} + frame.marginf, frame);
    return laneBits<F>(box.some | box.close);
}

// Lanes of gathered triangles (`corners` one array per corner and axis,
// `stride` apart, from t0; `ids` their indices in the part; lanes from
// `valid` on are empty). A triangle whose box, widened by the margin, holds
// no pixel centre is done with here. One whose box holds at most 2 x 2
// centres is looked at whole here: each centre inside it by the margin or
// near it, and its depth bounds (the rounding of floats lies far inside both
// margins, see frameOf). The others get the close look.
template <class F>
MESHARO_LANES void lookAtLanes(const float* corners, size_t stride, size_t t0, const uint32_t* ids, size_t valid,
                               const Frame& frame, SiftRun& run) {
    using FloatLanes = F;
    using IntLanes = IntLanesOf<F>;
    constexpr size_t kLanes = kLanesOf<F>;
    FloatLanes x[3], y[3], d[3];
    windowLanes<F>(corners, stride, t0, frame, x, y, d);
    const FloatLanes m = FloatLanes{} + frame.marginf;
    LaneBox<F> box = boxOf<F>(x, y, m, frame);
    IntLanes inUse{};
    for (size_t lane = 0; lane < kLanes; ++lane) inUse[lane] = lane < valid ? -1 : 0;
    const IntLanes column = box.column, row = box.row, columns = box.columns, rows = box.rows;
    const IntLanes some = box.some & inUse, close = box.close & inUse;
    if (!anyLane<F>(some | close)) return;

    // The four centres (column + i, row + j): near the triangle (within the
    // margin), or inside it by the margin.
    const FloatLanes px = __builtin_convertvector(column, FloatLanes) + 0.5f;
    const FloatLanes py = __builtin_convertvector(row, FloatLanes) + 0.5f;
    IntLanes nearAbove[4], nearBelow[4], inAbove[4], inBelow[4];
    for (int k = 0; k < 4; ++k) nearAbove[k] = nearBelow[k] = inAbove[k] = inBelow[k] = IntLanes{} - 1;
    FloatLanes longest{};
    for (int i = 0; i < 3; ++i) {
        const int j = i == 2 ? 0 : i + 1;
        const FloatLanes dx = x[j] - x[i], dy = y[j] - y[i];
        const FloatLanes reach = absLanes<F>(dx) + absLanes<F>(dy);
        longest = maxLanes<F>(longest, reach);
        const FloatLanes tolerance = m * reach;
        const FloatLanes side00 = dx * (py - y[i]) - dy * (px - x[i]);
        const FloatLanes sides[4] = {side00, side00 - dy, side00 + dx, side00 + dx - dy};
        for (int k = 0; k < 4; ++k) {
            nearAbove[k] &= sides[k] >= -tolerance;
            nearBelow[k] &= sides[k] <= tolerance;
            inAbove[k] &= sides[k] >= tolerance;
            inBelow[k] &= sides[k] <= -tolerance;
        }
    }
    // Bit k of a lane: centre k reached, or inside.
    IntLanes reached{}, inside{};
    for (int k = 0; k < 4; ++k) {
        const IntLanes inBox = inUse & ~close & ((k & 1) < columns) & ((k >> 1) < rows);
        inside |= inBox & (inAbove[k] | inBelow[k]) & (1 << k);
        reached |= inBox & (nearAbove[k] | nearBelow[k]) & (1 << k);
    }
    const unsigned work = laneBits<F>(close | (reached != 0));
    if (work == 0) return;

    // Depth bounds as depthBoundsOf gives them.
    FloatLanes least{}, most{};
    IntLanes known{}, hides{};
    if (frame.hides) {
        const FloatLanes area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        const FloatLanes height = absLanes<F>(area) / maxLanes<F>(longest, FloatLanes{} + 1e-30f);
        const FloatLanes dMin = minLanes<F>(minLanes<F>(d[0], d[1]), d[2]), dMax = maxLanes<F>(maxLanes<F>(d[0], d[1]), d[2]);
        const FloatLanes reachOfDepth = FloatLanes{} + static_cast<float>(kDepthReach);
        known = (height > 4.0f * m) & (dMin >= -reachOfDepth * 2.0f) & (dMax <= reachOfDepth * 2.0f);
        const FloatLanes weight = 2.0f * m / maxLanes<F>(height - 2.0f * m, m);
        const FloatLanes depthMargin = FloatLanes{} + frame.depthMarginf;
        const FloatLanes widen = 3.0f * weight * (dMax - dMin) + depthMargin;
        least = dMin - widen;
        most = dMax + widen;
        hides = known & (dMin - depthMargin > -reachOfDepth) & (dMax + depthMargin < reachOfDepth);
    }

    static_assert(kLanes <= 32);
    for (unsigned lanes = work; lanes != 0; lanes &= lanes - 1) {
        const size_t lane = static_cast<size_t>(__builtin_ctz(lanes));
        const uint32_t triangle = ids[lane];
        if (close[lane]) {
            float window[9];
            windowOf(corners, stride, t0 + lane, frame, window);
            lookAt(triangle, window, frame, run);
            continue;
        }
        bool settled = false;
        const unsigned insideHere = static_cast<unsigned>(inside[lane]);
        for (unsigned centres = static_cast<unsigned>(reached[lane]); centres != 0; centres &= centres - 1) {
            const int k = __builtin_ctz(centres);
            const uint32_t pixel = static_cast<uint32_t>(row[lane] + (k >> 1)) * static_cast<uint32_t>(frame.width) +
                                   static_cast<uint32_t>(column[lane] + (k & 1));
            if (!run.reachCentre(triangle, pixel, ((insideHere >> k) & 1u) != 0, hides[lane] != 0, most[lane],
                                 known[lane] != 0, least[lane], settled))
                break;
        }
    }
}

template <class F>
MESHARO_LANES void reachRangeIn(const float* corners, size_t count, size_t first, size_t last, const Frame& frame,
                                SiftRun& run) {
    // Blocks of triangles: the first look picks the candidates, whose
    // corners are gathered (while still in the cache) so that the whole look
    // works on lanes full of them.
    constexpr size_t kLanes = kLanesOf<F>, kBlock = 512;
    alignas(64) float gathered[9][kBlock + kLanes];
    uint32_t ids[kBlock + kLanes];
    size_t t = first;
    while (t + kLanes <= last) {
        const size_t blockEnd = t + std::min(kBlock, (last - t) / kLanes * kLanes);
        size_t n = 0;
        for (; t < blockEnd; t += kLanes) {
            // Without a branch per candidate: which lanes are candidates is
            // as good as random, and a mispredicted branch costs more than
            // a store.
            const unsigned bits = candidateLanes<F>(corners, count, t, frame);
            for (size_t lane = 0; lane < kLanes; ++lane) {
                ids[n] = static_cast<uint32_t>(t + lane);
                n += (bits >> lane) & 1u;
            }
        }
        for (size_t axis = 0; axis < 9; ++axis) {
            const float* from = corners + axis * count;
            float* to = gathered[axis];
            for (size_t i = 0; i < n; ++i) to[i] = from[ids[i]];
            for (size_t i = n; i < n + kLanes; ++i) to[i] = 0.0f;
        }
        for (size_t i = 0; i < n; i += kLanes)
            lookAtLanes<F>(&gathered[0][0], kBlock + kLanes, i, ids + i, n - i, frame, run);
    }
    for (; t < last; ++t) {
        float window[9];
        windowOf(corners, count, t, frame, window);
        lookAt(static_cast<uint32_t>(t), window, frame, run);
    }
}

using FourFloats = float __attribute__((vector_size(16)));

void reachRangeByFour(const float* corners, size_t count, size_t first, size_t last, const Frame& frame,
                      SiftRun& run) {
    reachRangeIn<FourFloats>(corners, count, first, last, frame, run);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight lanes take AVX2; this code is built for it whatever the compiler's
// target, and used only where the processor has it.
using EightFloats = float __attribute__((vector_size(32)));

[[gnu::target("avx2,fma")]] void reachRangeByEight(const float* corners, size_t count, size_t first,
                                                    size_t last, const Frame& frame, SiftRun& run) {
    reachRangeIn<EightFloats>(corners, count, first, last, frame, run);
}

bool hasEightLanes() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

std::atomic<bool> fourLanesOnly{false};

// The look at triangles [first, last) of a part of `count` (corners as
// splitCorners gives them).
void reachRange(const float* corners, size_t count, size_t first, size_t last, const Frame& frame,
                SiftRun& run) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasEightLanes() && !fourLanesOnly.load(std::memory_order_relaxed))
        return reachRangeByEight(corners, count, first, last, frame, run);
#endif
    reachRangeByFour(corners, count, first, last, frame, run);
}
#undef MESHARO_LANES

// Takes the nearer front of two runs into the first.
void mergeFronts(SiftRun& into, const SiftRun& from) {
    float* a = into.front.data();
    const float* b = from.front.data();
    const size_t n = std::min(into.front.size(), from.front.size());
    for (size_t i = 0; i < n; ++i) a[i] = a[i] < b[i] ? a[i] : b[i];
}

// Copies to `out`, in order, the triangles of a run that reach a pixel
// centre where nothing surely drawn lies in front of them; gives how many.
// A triangle that is dropped lies behind a surely drawn fragment at every
// centre it can reach, so it never shows and the picture stays the same.
size_t keepReached(const float* packed, const Reach* reaches, const Reach* end, const float* front, float* out) {
    size_t kept = 0;
    const size_t n = static_cast<size_t>(end - reaches);
    // The kept triangles lie scattered over the packing: asking for the
    // floats of those a little ahead hides most of the wait for memory.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n;) {
        const uint32_t triangle = reaches[i].triangle;
        if (i + kAhead < n) {
            const float* ahead = packed + static_cast<size_t>(reaches[i + kAhead].triangle) * kTriangleFloats;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + kTriangleFloats - 1);
        }
        bool keep = false;
        for (; i < n && reaches[i].triangle == triangle; ++i)
            keep = keep || reaches[i].pixel == kEveryPixel || reaches[i].nearest <= front[reaches[i].pixel];
        if (keep) {
            std::memcpy(out + kept * kTriangleFloats, packed + static_cast<size_t>(triangle) * kTriangleFloats,
                        kTriangleFloats * sizeof(float));
            ++kept;
        }
    }
    return kept;
}

size_t keepReached(const float* packed, const std::vector<Reach>& reaches, const float* front, float* out) {
    return keepReached(packed, reaches.data(), reaches.data() + reaches.size(), front, out);
}

}  // namespace

template <class T>
T* TBigAllocator<T>::allocate(size_t n) {
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t bytes = n * sizeof(T);
    if (bytes < 4 * kHugePage) return static_cast<T*>(::operator new(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
    // A hint only: where huge pages are not to be had, nothing changes.
    madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(p);
}

template <class T>
void TBigAllocator<T>::deallocate(T* p, size_t n) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (n * sizeof(T) < 4 * kHugePage)
        ::operator delete(p);
    else
        std::free(p);
}

template struct TBigAllocator<float>;

void LimitSiftingToFourLanes(bool limit) { fourLanesOnly.store(limit, std::memory_order_relaxed); }

void UnpackColor(int32_t value, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& top) {
    constexpr int32_t k24 = 1 << 24;
    constexpr int32_t k16 = 1 << 16;
    constexpr int32_t k8 = 1 << 8;
    // C++ division truncates toward zero, as the packed colour's rule wants.
    top = lowByte(value / k24);
    const int32_t withoutTop = wrapSub(value, wrapMul(top, k24));
    blue = lowByte(withoutTop / k16);
    const int32_t withoutBlue = wrapSub(withoutTop, wrapMul(blue, k16));
    green = lowByte(withoutBlue / k8);
    red = lowByte(value);
}

void InitGL() {
    glClearColor(0.7f, 0.7f, 0.7f, 1.0f);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
}

void SetupView(const TViewState& state, int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With Zoom 0 OpenGL refuses the box and the identity projection stays.
    glOrtho(-state.Zoom, state.Zoom, -state.Zoom, state.Zoom, -10000.0, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0.0f, 0.0f, -8.0f);
    // The angle is formed in double from the double angle and the single
    // constant, then passed as a single.
    glRotatef(NearestFloat(state.AngleX + static_cast<double>(-150.0f)), 1.0f, 0.0f, 0.0f);
    glRotatef(NearestFloat(state.AngleY + static_cast<double>(-110.0f)), 0.0f, 1.0f, 0.0f);
}

size_t DrawableTriangles(const TDetail& part) {
    if (part.TriangleCount <= 0) return 0;
    return std::min({static_cast<size_t>(part.TriangleCount), part.Normals.size(),
                     part.VertexA.size(), part.VertexB.size(), part.VertexC.size()});
}

bool NamesPart(const TModel& model, int32_t index) {
    return index >= 0 && index < model.DetailCount &&
           static_cast<size_t>(index) < model.Details.size();
}

double PackTriangles(const TDetail& part, size_t count, std::vector<float>& out) {
    out.resize(count * kTriangleFloats);
    return packInto(part, count, out.data(), nullptr);
}

bool VisibleTriangles(const float* packed, size_t count, double extent, const TViewState& state,
                      int width, int height, const TRasterRules& rules, std::vector<float>& out) {
    Frame frame{};
    if (!frameOf(state, width, height, extent, rules, frame)) return false;
    TFloatBuffer corners;
    corners.resize(count * 9);
    splitCorners(packed, count, 0, count, corners.data());
    SiftRun run;
    run.start(frame);
    reachRange(corners.data(), count, 0, count, frame, run);
    // Room for all, touched only as far as it is written.
    TFloatBuffer room;
    room.resize(count * kTriangleFloats);
    const size_t kept = keepReached(packed, run.reaches, run.front.data(), room.data());
    out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(kept * kTriangleFloats));
    return true;
}

// The work space of the sifting, kept between drawings so that its memory
// is taken once.
struct TTriangleCache::SiftState {
    SiftRun runs[2];
};

TTriangleCache::TTriangleCache() : m_sift(std::make_unique<SiftState>()) {}
TTriangleCache::~TTriangleCache() = default;

void TTriangleCache::Invalidate() { m_valid = false; }

// Triangles checked for a changed model: spread evenly, first and last included.
constexpr size_t kSampledTriangles = 257;

// The i-th of the checked triangles of a part of `count`.
size_t sampledTriangle(size_t i, size_t count) {
    const size_t samples = std::min(count, kSampledTriangles);
    return samples == 1 ? 0 : i * (count - 1) / (samples - 1);
}

void TTriangleCache::TakeSamples(const TDetail& part, size_t count, std::vector<TVec3>& out) {
    out.clear();
    for (size_t i = 0; i < std::min(count, kSampledTriangles); ++i) {
        const size_t t = sampledTriangle(i, count);
        out.insert(out.end(), {part.Normals[t], part.VertexA[t], part.VertexB[t], part.VertexC[t]});
    }
}

bool TTriangleCache::IsPackedFor(const TDetail& part, size_t count) const {
    if (!(m_valid && m_part == &part && m_count == count && m_lists[0] == part.Normals.data() &&
          m_lists[1] == part.VertexA.data() && m_lists[2] == part.VertexB.data() &&
          m_lists[3] == part.VertexC.data()))
        return false;
    // Bit for bit, so that a NaN compares equal to itself.
    const TVec3* kept = m_samples.data();
    for (size_t i = 0; i < std::min(count, kSampledTriangles); ++i, kept += 4) {
        const size_t t = sampledTriangle(i, count);
        const TVec3 now[4] = {part.Normals[t], part.VertexA[t], part.VertexB[t], part.VertexC[t]};
        if (std::memcmp(now, kept, sizeof now) != 0) return false;
    }
    return true;
}

void TTriangleCache::Pack(const TDetail& part, size_t count) {
    // Give the old packing back before taking room for the new one.
    TFloatBuffer().swap(m_packed);
    TFloatBuffer().swap(m_corners);
    m_packed.resize(count * kTriangleFloats);
    m_corners.resize(count * 9);
    m_extent = packInto(part, count, m_packed.data(), m_corners.data());
    TakeSamples(part, count, m_samples);
    m_part = &part;
    m_count = count;
    m_lists[0] = part.Normals.data();
    m_lists[1] = part.VertexA.data();
    m_lists[2] = part.VertexB.data();
    m_lists[3] = part.VertexC.data();
    m_valid = true;
    ++m_packCount;
    // Room for the kept triangles, untouched until a drawing writes to it.
    const size_t half = count < kSplitFrom || !twoCores() ? count : count / 2;
    const size_t rooms[2] = {half, count - half};
    for (int i = 0; i < 2; ++i) {
        if (m_kept[i].room < rooms[i] || m_kept[i].room > 2 * rooms[i]) {
            m_kept[i].floats.reset(rooms[i] == 0 ? nullptr : new float[rooms[i] * kTriangleFloats]);
            m_kept[i].room = rooms[i];
        }
    }
}

void TTriangleCache::Send(const float* floats, size_t triangles) {
    if (triangles == 0) return;
    const GLsizei stride = static_cast<GLsizei>(kCornerFloats * sizeof(float));
    glNormalPointer(GL_FLOAT, stride, floats);
    glVertexPointer(3, GL_FLOAT, stride, floats + 3);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
}

namespace {

// What the current context's renderer promises: its subpixel bits, and the
// bits of a depth buffer that hides what lies behind (0 where the depth test
// cannot be relied on for that: no buffer, the test off, depth not written,
// or a test other than "less" or "less or equal").
TRasterRules CurrentRasterRules() {
    TRasterRules rules;
    GLint subpixelBits = 0, depthBits = 0, func = 0;
    GLboolean writes = GL_FALSE;
    glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    rules.SubpixelBits = subpixelBits;
    const bool hides = glIsEnabled(GL_DEPTH_TEST) && writes == GL_TRUE && (func == GL_LESS || func == GL_LEQUAL);
    rules.DepthBits = hides ? depthBits : 0;
    return rules;
}

// Several samples per pixel make fragments away from pixel centres: then
// the sifting cannot tell which triangles show.
bool SamplesAtPixelCentres() {
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    return sampleBuffers == 0;
}

}  // namespace

void TTriangleCache::Draw(const TDetail& part, const TViewState& state, int width, int height) {
    m_sent = 0;
    const size_t count = DrawableTriangles(part);
    if (count == 0) return;
    if (!IsPackedFor(part, count)) Pack(part, count);

    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    Frame frame{};
    if (!SamplesAtPixelCentres() || !frameOf(state, width, height, m_extent, CurrentRasterRules(), frame)) {
        Send(m_packed.data(), count);
        m_sent = count;
    } else {
        // Each half sifted on its own core: first what each triangle can
        // reach and where the front lies, then, with the fronts of both
        // halves joined, which triangles show. The second half is sent after
        // the first, so the triangles keep their order.
        const size_t half = m_kept[1].room == 0 ? count : m_kept[0].room;
        const float* packed = m_packed.data();
        const float* corners = m_corners.data();
        SiftRun* runs = m_sift->runs;
        runs[0].start(frame);
        if (half == count) {
            reachRange(corners, count, 0, count, frame, runs[0]);
            m_sent = keepReached(packed, runs[0].reaches, runs[0].front.data(), m_kept[0].floats.get());
            Send(m_kept[0].floats.get(), m_sent);
        } else {
            runs[1].start(frame);
            std::thread worker([&] { reachRange(corners, count, half, count, frame, runs[1]); });
            reachRange(corners, count, 0, half, frame, runs[0]);
            worker.join();
            if (frame.hides) mergeFronts(runs[0], runs[1]);
            const float* front = runs[0].front.data();
            size_t keptSecond = 0;
            std::thread second([&] { keptSecond = keepReached(packed, runs[1].reaches, front, m_kept[1].floats.get()); });
            // The first half goes to the renderer piece by piece as it is
            // sifted, each piece flushed: the renderer's own threads draw it
            // while this one sifts and sends the next.
            const std::vector<Reach>& reaches = runs[0].reaches;
            constexpr size_t kPieces = 4;
            size_t from = 0;
            for (size_t piece = 1; piece <= kPieces; ++piece) {
                size_t to = reaches.size() * piece / kPieces;
                while (to > from && to < reaches.size() && reaches[to].triangle == reaches[to - 1].triangle) ++to;
                float* out = m_kept[0].floats.get() + m_sent * kTriangleFloats;
                const size_t kept = keepReached(packed, reaches.data() + from, reaches.data() + to, front, out);
                Send(out, kept);
                glFlush();
                m_sent += kept;
                from = to;
            }
            second.join();
            // The second half, sifted meanwhile, likewise in flushed pieces.
            for (size_t piece = 0; piece < kPieces; ++piece) {
                const size_t first = keptSecond * piece / kPieces, last = keptSecond * (piece + 1) / kPieces;
                Send(m_kept[1].floats.get() + first * kTriangleFloats, last - first);
                glFlush();
            }
            m_sent += keptSecond;
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void DrawPart(const TDetail& part, const TViewState& state, int width, int height,
              TTriangleCache& cache) {
    SetupView(state, width, height);
    uint8_t red = 0, green = 0, blue = 0, top = 0;
    UnpackColor(part.Color, red, green, blue, top);
    // Each quotient is formed in double and passed as the nearest single.
    glColor3f(static_cast<float>(red / 255.0), static_cast<float>(green / 255.0),
              static_cast<float>(blue / 255.0));
    cache.Draw(part, state, width, height);
}

}  // namespace mesharo
