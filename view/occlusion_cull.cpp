#include "view/occlusion_cull.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "model/nearest_float.h"
#include "view/triangle_pack.h"
#include "view/view_geometry.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MESHARO_CULL_X86 1
#include <immintrin.h>
#else
#define MESHARO_CULL_X86 0
#endif

namespace mesharo {

namespace {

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

// Coverage recorded per run, beyond which triangles are kept without it (a
// bound on memory for views full of big overlapping triangles).
constexpr size_t kMostCoverage = size_t{1} << 22;
// Boxes with more pixel centres than this are kept without a test of each.
constexpr int kTestCentresUpTo = 64;

// A triangle covers a pixel centre. Where it is inside by the margin and may
// hide others (`hides`), the depth bound there comes to `most` at least. The
// coverage is recorded with the least depth the triangle can have; a
// triangle without depth bounds (`known` false), or one met past the bound on
// memory, is recorded once as kept whatever, which `settled` then says.
// Gives false when its other centres need no test.
inline bool recordCentre(CullRun& run, uint32_t triangle, uint32_t pixel, bool inside, bool hides, float most,
                         bool known, float least, bool& settled) {
    if (hides && inside) run.depthBound[pixel] = std::min(run.depthBound[pixel], most);
    if (settled) return true;
    if (!known || run.coverage.size() >= kMostCoverage) {
        run.coverage.push_back({triangle, kAnyPixel, 0.0f});
        settled = true;
        return hides;
    }
    run.coverage.push_back({triangle, pixel, least});
    return true;
}

// How near and how far a triangle can be wherever the renderer draws it: its
// corners' depths widened for drawing a little outside the triangle (up to
// the margin), for the renderer's own rounding of corners, and by the depth
// margin. Thin triangles, whose depth plane the rounding can tilt at will,
// get no bounds.
struct DepthRange {
    bool known = false;
    double least = 0.0, most = 0.0;
    bool inBox = false;  // wholly inside the depth box: nothing of it is cut away
};
DepthRange depthRangeOf(const double wx[3], const double wy[3], const double d[3], const CullFrame& frame) {
    DepthRange range;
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
    if (!(height > 4.0 * m) || !std::isfinite(dMin) || !std::isfinite(dMax)) return range;
    // A point within 2m of the triangle (outside by up to m, the corners
    // moved by up to m) has barycentric weights of at least -2m / (height - 2m).
    const double weight = 2.0 * m / (height - 2.0 * m);
    const double widen = 3.0 * weight * (dMax - dMin) + frame.depthMargin;
    range.known = true;
    range.least = dMin - widen;
    range.most = dMax + widen;
    range.inBox = dMin - frame.depthMargin > -kDepthReach && dMax + frame.depthMargin < kDepthReach;
    return range;
}

// Lowers the depth bound to `depth` at every pixel centre of rows y0..y1
// that lies inside the triangle by the margin; for big triangles, row by row.
void fillInside(const double wx[3], const double wy[3], int y0, int y1, float depth, const CullFrame& frame,
                float* depthBound) {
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
        float* row = depthBound + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        for (int x = x0; x <= x1; ++x) row[x] = std::min(row[x], depth);
    }
}

// The fine pass over one triangle in double, for those the lanes leave to
// it (a far or NaN corner, or a box of more than 2 x 2 centres): records the
// pixel centres it can cover (or that it is to be kept whatever) and, where
// it surely covers a centre, lowers the depth bound there.
void finePass(uint32_t triangle, const float window[9], const CullFrame& frame, CullRun& run) {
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
            run.coverage.push_back({triangle, kAnyPixel, 0.0f});
        return;
    }
    // The pixel centres i + 0.5 in the box widened by the margin.
    const int x0 = std::max(ceilInt(xLo), 0), x1 = std::min(floorInt(xHi), frame.width - 1);
    const int y0 = std::max(ceilInt(yLo), 0), y1 = std::min(floorInt(yHi), frame.height - 1);
    if (x0 > x1 || y0 > y1) return;

    DepthRange depth;
    if (frame.hides) {
        const double d[3] = {window[6], window[7], window[8]};
        depth = depthRangeOf(wx, wy, d, frame);
    }
    const bool hides = depth.known && depth.inBox;  // may hide others where it surely covers a centre
    const float most = hides ? floatAbove(depth.most) : 0.0f;

    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kTestCentresUpTo) {  // big: it surely covers a centre
        run.coverage.push_back({triangle, kAnyPixel, 0.0f});
        if (hides) fillInside(wx, wy, y0, y1, most, frame, run.depthBound.data());
        return;
    }
    // Without depth bounds one covered centre settles it.
    bool settled = false;
    const float least = depth.known ? floatBelow(depth.least) : 0.0f;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Cover cover = coverOf(wx, wy, x + 0.5, y + 0.5, m);
            if (cover == Cover::Out) continue;
            const uint32_t pixel =
                static_cast<uint32_t>(y) * static_cast<uint32_t>(frame.width) + static_cast<uint32_t>(x);
            if (!recordCentre(run, triangle, pixel, cover == Cover::Inside, hides, most, depth.known, least, settled))
                return;
        }
}

// Where a triangle's corners land, in floats exactly as the lanes work it
// out (for the triangles that the lanes leave to the fine pass).
void windowOf(const float* corners, size_t count, size_t t, const CullFrame& frame, float window[9]) {
    for (size_t c = 0; c < 3; ++c) {
        const float x = corners[(c * 3 + 0) * count + t], y = corners[(c * 3 + 1) * count + t],
                    z = corners[(c * 3 + 2) * count + t];
        window[c] = frame.xf[0] * x + frame.xf[1] * y + frame.xf[2] * z + frame.xf[3];
        window[3 + c] = frame.yf[0] * x + frame.yf[1] * y + frame.yf[2] * z + frame.yf[3];
        window[6 + c] = frame.df[0] * x + frame.df[1] * y + frame.df[2] * z + frame.df[3];
    }
}

// Lanes of floats and of 32-bit masks or integers, one type pair per width.
// Every operation is the IEEE single operation of each lane (no fused
// multiply-add, which is why the file is built with -ffp-contract=off), so
// every width gives the same bits. Comparisons give -1 (true) or 0 per lane;
// min(a, b) is a < b ? a : b and max(a, b) is a > b ? a : b, NaN included.

// One lane: the path for every processor.
namespace one {
struct Ints {
    int32_t v = 0;
    Ints() = default;
    Ints(int32_t x) : v(x) {}
};
struct Floats {
    float v = 0.0f;
    Floats() = default;
    Floats(float x) : v(x) {}
};
inline Ints mask(bool b) { return Ints(b ? -1 : 0); }
inline Floats operator+(Floats a, Floats b) { return a.v + b.v; }
inline Floats operator-(Floats a, Floats b) { return a.v - b.v; }
inline Floats operator*(Floats a, Floats b) { return a.v * b.v; }
inline Floats operator/(Floats a, Floats b) { return a.v / b.v; }
inline Floats operator-(Floats a) { return -a.v; }
inline Ints operator<(Floats a, Floats b) { return mask(a.v < b.v); }
inline Ints operator>(Floats a, Floats b) { return mask(a.v > b.v); }
inline Ints operator<=(Floats a, Floats b) { return mask(a.v <= b.v); }
inline Ints operator>=(Floats a, Floats b) { return mask(a.v >= b.v); }
inline Ints operator+(Ints a, Ints b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a.v) + static_cast<uint32_t>(b.v));
}
inline Ints operator-(Ints a, Ints b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a.v) - static_cast<uint32_t>(b.v));
}
inline Ints operator&(Ints a, Ints b) { return a.v & b.v; }
inline Ints operator|(Ints a, Ints b) { return a.v | b.v; }
inline Ints operator~(Ints a) { return ~a.v; }
inline Ints operator<(Ints a, Ints b) { return mask(a.v < b.v); }
inline Ints operator>(Ints a, Ints b) { return mask(a.v > b.v); }
inline Ints operator==(Ints a, Ints b) { return mask(a.v == b.v); }
inline Floats min(Floats a, Floats b) { return a.v < b.v ? a : b; }
inline Floats max(Floats a, Floats b) { return a.v > b.v ? a : b; }
inline Floats abs(Floats a) { return std::fabs(a.v); }
inline Floats select(Ints m, Floats a, Floats b) { return m.v != 0 ? a : b; }
inline Ints select(Ints m, Ints a, Ints b) { return m.v != 0 ? a : b; }
inline Ints truncate(Floats a) { return static_cast<int32_t>(a.v); }  // |a| < 2^31
inline Floats toFloat(Ints a) { return static_cast<float>(a.v); }
inline unsigned bits(Ints m) { return m.v != 0 ? 1u : 0u; }
inline void store(Floats a, float* p) { *p = a.v; }
inline void store(Ints a, int32_t* p) { *p = a.v; }
struct Lanes {
    static constexpr size_t kLanes = 1;
    using Float = Floats;
    using Int = Ints;
    static Floats load(const float* p) { return *p; }
    static Ints laneIndex() { return Ints(0); }
};
}  // namespace one

#if MESHARO_CULL_X86
// Four lanes: SSE2, which every x86-64 processor has.
namespace four {
struct Ints {
    __m128i v;
    Ints() : v(_mm_setzero_si128()) {}
    Ints(__m128i x) : v(x) {}
    Ints(int32_t x) : v(_mm_set1_epi32(x)) {}
};
struct Floats {
    __m128 v;
    Floats() : v(_mm_setzero_ps()) {}
    Floats(__m128 x) : v(x) {}
    Floats(float x) : v(_mm_set1_ps(x)) {}
};
inline Ints mask(__m128 m) { return _mm_castps_si128(m); }
inline Floats operator+(Floats a, Floats b) { return _mm_add_ps(a.v, b.v); }
inline Floats operator-(Floats a, Floats b) { return _mm_sub_ps(a.v, b.v); }
inline Floats operator*(Floats a, Floats b) { return _mm_mul_ps(a.v, b.v); }
inline Floats operator/(Floats a, Floats b) { return _mm_div_ps(a.v, b.v); }
inline Floats operator-(Floats a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
inline Ints operator<(Floats a, Floats b) { return mask(_mm_cmplt_ps(a.v, b.v)); }
inline Ints operator>(Floats a, Floats b) { return mask(_mm_cmpgt_ps(a.v, b.v)); }
inline Ints operator<=(Floats a, Floats b) { return mask(_mm_cmple_ps(a.v, b.v)); }
inline Ints operator>=(Floats a, Floats b) { return mask(_mm_cmpge_ps(a.v, b.v)); }
inline Ints operator+(Ints a, Ints b) { return _mm_add_epi32(a.v, b.v); }
inline Ints operator-(Ints a, Ints b) { return _mm_sub_epi32(a.v, b.v); }
inline Ints operator&(Ints a, Ints b) { return _mm_and_si128(a.v, b.v); }
inline Ints operator|(Ints a, Ints b) { return _mm_or_si128(a.v, b.v); }
inline Ints operator~(Ints a) { return _mm_xor_si128(a.v, _mm_set1_epi32(-1)); }
inline Ints operator<(Ints a, Ints b) { return _mm_cmplt_epi32(a.v, b.v); }
inline Ints operator>(Ints a, Ints b) { return _mm_cmpgt_epi32(a.v, b.v); }
inline Ints operator==(Ints a, Ints b) { return _mm_cmpeq_epi32(a.v, b.v); }
inline Floats min(Floats a, Floats b) { return _mm_min_ps(a.v, b.v); }
inline Floats max(Floats a, Floats b) { return _mm_max_ps(a.v, b.v); }
inline Floats abs(Floats a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v); }
inline Floats select(Ints m, Floats a, Floats b) {
    const __m128 mf = _mm_castsi128_ps(m.v);
    return _mm_or_ps(_mm_and_ps(mf, a.v), _mm_andnot_ps(mf, b.v));
}
inline Ints select(Ints m, Ints a, Ints b) { return _mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v)); }
inline Ints truncate(Floats a) { return _mm_cvttps_epi32(a.v); }  // |a| < 2^31
inline Floats toFloat(Ints a) { return _mm_cvtepi32_ps(a.v); }
inline unsigned bits(Ints m) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(m.v))); }
inline void store(Floats a, float* p) { _mm_storeu_ps(p, a.v); }
inline void store(Ints a, int32_t* p) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
struct Lanes {
    static constexpr size_t kLanes = 4;
    using Float = Floats;
    using Int = Ints;
    static Floats load(const float* p) { return _mm_loadu_ps(p); }
    static Ints laneIndex() { return _mm_setr_epi32(0, 1, 2, 3); }
};
}  // namespace four
#endif

// The passes on lanes, for the one- and four-lane types.
namespace baseline {
#include "view/cull_passes.inc"
}  // namespace baseline

#if MESHARO_CULL_X86
// Eight lanes: AVX2. Everything from here to the matching pop is built for
// AVX2 and FMA whatever the compiler's target, and is called only where the
// processor has them (hasEightLanes). No vector value crosses into code
// built for the baseline, so the calling conventions never meet.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace eight {
struct Ints {
    __m256i v;
    Ints() : v(_mm256_setzero_si256()) {}
    Ints(__m256i x) : v(x) {}
    Ints(int32_t x) : v(_mm256_set1_epi32(x)) {}
};
struct Floats {
    __m256 v;
    Floats() : v(_mm256_setzero_ps()) {}
    Floats(__m256 x) : v(x) {}
    Floats(float x) : v(_mm256_set1_ps(x)) {}
};
inline Ints mask(__m256 m) { return _mm256_castps_si256(m); }
inline Floats operator+(Floats a, Floats b) { return _mm256_add_ps(a.v, b.v); }
inline Floats operator-(Floats a, Floats b) { return _mm256_sub_ps(a.v, b.v); }
inline Floats operator*(Floats a, Floats b) { return _mm256_mul_ps(a.v, b.v); }
inline Floats operator/(Floats a, Floats b) { return _mm256_div_ps(a.v, b.v); }
inline Floats operator-(Floats a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }
inline Ints operator<(Floats a, Floats b) { return mask(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)); }
inline Ints operator>(Floats a, Floats b) { return mask(_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)); }
inline Ints operator<=(Floats a, Floats b) { return mask(_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)); }
inline Ints operator>=(Floats a, Floats b) { return mask(_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)); }
inline Ints operator+(Ints a, Ints b) { return _mm256_add_epi32(a.v, b.v); }
inline Ints operator-(Ints a, Ints b) { return _mm256_sub_epi32(a.v, b.v); }
inline Ints operator&(Ints a, Ints b) { return _mm256_and_si256(a.v, b.v); }
inline Ints operator|(Ints a, Ints b) { return _mm256_or_si256(a.v, b.v); }
inline Ints operator~(Ints a) { return _mm256_xor_si256(a.v, _mm256_set1_epi32(-1)); }
inline Ints operator<(Ints a, Ints b) { return _mm256_cmpgt_epi32(b.v, a.v); }
inline Ints operator>(Ints a, Ints b) { return _mm256_cmpgt_epi32(a.v, b.v); }
inline Ints operator==(Ints a, Ints b) { return _mm256_cmpeq_epi32(a.v, b.v); }
inline Floats min(Floats a, Floats b) { return _mm256_min_ps(a.v, b.v); }
inline Floats max(Floats a, Floats b) { return _mm256_max_ps(a.v, b.v); }
inline Floats abs(Floats a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v); }
inline Floats select(Ints m, Floats a, Floats b) { return _mm256_blendv_ps(b.v, a.v, _mm256_castsi256_ps(m.v)); }
inline Ints select(Ints m, Ints a, Ints b) { return _mm256_blendv_epi8(b.v, a.v, m.v); }
inline Ints truncate(Floats a) { return _mm256_cvttps_epi32(a.v); }  // |a| < 2^31
inline Floats toFloat(Ints a) { return _mm256_cvtepi32_ps(a.v); }
inline unsigned bits(Ints m) { return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m.v))); }
inline void store(Floats a, float* p) { _mm256_storeu_ps(p, a.v); }
inline void store(Ints a, int32_t* p) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
struct Lanes {
    static constexpr size_t kLanes = 8;
    using Float = Floats;
    using Int = Ints;
    static Floats load(const float* p) { return _mm256_loadu_ps(p); }
    static Ints laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
};

#include "view/cull_passes.inc"

void coverByEight(const float* corners, size_t count, size_t first, size_t last, const CullFrame& frame, CullRun& run) {
    coverRange<Lanes>(corners, count, first, last, frame, run);
}
}  // namespace eight
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool hasEightLanes() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

std::atomic<CullWidth> chosenWidth{CullWidth::Widest};

}  // namespace

void SetCullWidth(CullWidth width) { chosenWidth.store(width, std::memory_order_relaxed); }

bool MakeCullFrame(const TViewState& state, int width, int height, double extent, const TRasterRules& rules,
                   CullFrame& frame) {
    // The box is the one SetupView gives OpenGL. OpenGL refuses glOrtho with
    // Zoom 0 and keeps the identity projection, which maps x and y as a box
    // of +-1 does.
    double zoomX = 1.0, zoomY = 1.0;
    if (state.Zoom != 0.0) ViewBox(state, width, height, zoomX, zoomY);
    const double kx = width / (2.0 * zoomX), ky = height / (2.0 * zoomY);
    const double pixelsPerUnit = std::max(std::abs(kx), std::abs(ky));
    const TVec3& c = state.Center;
    // The renderer's arithmetic works on corners moved by the centre: the
    // margins grow with both.
    const double reach = extent + std::abs(c.x) + std::abs(c.y) + std::abs(c.z);
    if (!std::isfinite(zoomX) || !std::isfinite(zoomY) || !std::isfinite(pixelsPerUnit) || !std::isfinite(reach) ||
        width <= 0 || height <= 0)
        return false;
    // An endless angle turns by nothing one can tell (its sine is NaN).
    const ViewTurn turn(state);
    if (!std::isfinite(turn.sx) || !std::isfinite(turn.sy)) return false;
    const double sx = turn.sx, cx = turn.cx, sy = turn.sy, cy = turn.cy;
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
    // eye = R * (p - centre): the centre moves the offsets only.
    auto dot = [&c](const double(&row)[3]) { return row[0] * c.x + row[1] * c.y + row[2] * c.z; };
    frame.xf[3] = NearestFloat(width / 2.0 - dot(eyeX) * kx);
    frame.yf[3] = NearestFloat(height / 2.0 - dot(eyeY) * ky);
    frame.df[3] = NearestFloat(8.0 + dot(eyeZ));
    frame.width = width;
    frame.height = height;
    // The renderer computes in floats (relative error a few 1e-7 of the
    // magnitudes involved) and snaps corners to the nearest subpixel step;
    // the margin is several times both.
    const int subpixelBits = std::clamp(rules.SubpixelBits, 4, 16);
    const double largest = (reach + 8.0) * pixelsPerUnit + std::max(width, height);
    frame.margin = std::ldexp(1.0, 1 - subpixelBits) + 4e-6 * largest;
    // Depth: the buffer's step over the 20000 units of the box (a float
    // buffer is as fine as 24 bits there), the renderer's float rounding of
    // depths near 1 and of the turned corners. With the identity projection
    // of Zoom 0 depth grows toward the viewer, so nothing is taken as hidden.
    const int bits = std::min(rules.DepthBits, 24);
    const double step = bits > 0 ? 2.0 * kDepthReach / std::ldexp(1.0, bits) : 0.0;
    frame.hides = bits > 0 && state.Zoom != 0.0 && width * static_cast<double>(height) <= double{1 << 24};
    frame.depthMargin = 8.0 * step + 0.05 + 1e-5 * (reach + 8.0);
    frame.marginf = floatAbove(frame.margin);
    frame.depthMarginf = NearestFloat(frame.depthMargin);
    return std::isfinite(frame.margin) && std::isfinite(frame.depthMargin);
}

void CullRun::Start(const CullFrame& frame) {
    coverage.clear();
    if (!frame.hides) return;
    depthBound.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    std::fill(depthBound.begin(), depthBound.end(), std::numeric_limits<float>::infinity());
}

void CoverTriangles(const float* corners, size_t count, size_t first, size_t last, const CullFrame& frame,
                    CullRun& run) {
    const CullWidth width = chosenWidth.load(std::memory_order_relaxed);
#if MESHARO_CULL_X86
    if (width == CullWidth::Widest && hasEightLanes())
        return eight::coverByEight(corners, count, first, last, frame, run);
    if (width != CullWidth::One) return baseline::coverRange<four::Lanes>(corners, count, first, last, frame, run);
#else
    (void)width;
#endif
    baseline::coverRange<one::Lanes>(corners, count, first, last, frame, run);
}

void MergeDepthBounds(CullRun& into, const CullRun& from) {
    float* a = into.depthBound.data();
    const float* b = from.depthBound.data();
    const size_t n = std::min(into.depthBound.size(), from.depthBound.size());
    for (size_t i = 0; i < n; ++i) a[i] = a[i] < b[i] ? a[i] : b[i];
}

size_t KeepVisibleIndices(const Coverage* from, const Coverage* to, const float* depthBound, uint32_t* out) {
    size_t kept = 0;
    const size_t n = static_cast<size_t>(to - from);
    for (size_t i = 0; i < n;) {
        const uint32_t triangle = from[i].triangle;
        bool keep = false;
        for (; i < n && from[i].triangle == triangle; ++i)
            keep = keep || from[i].pixel == kAnyPixel || from[i].nearest <= depthBound[from[i].pixel];
        if (keep) out[kept++] = triangle;
    }
    return kept;
}

bool VisibleTriangles(const float* packed, size_t count, double extent, const TViewState& state, int width, int height,
                      const TRasterRules& rules, std::vector<float>& out) {
    CullFrame frame{};
    if (!MakeCullFrame(state, width, height, extent, rules, frame)) return false;
    TFloatBuffer corners;
    corners.resize(count * 9);
    SplitCorners(packed, count, 0, count, corners.data());
    CullRun run;
    run.Start(frame);
    CoverTriangles(corners.data(), count, 0, count, frame, run);
    std::vector<uint32_t> kept(count);
    const std::vector<Coverage>& coverage = run.coverage;
    kept.resize(
        KeepVisibleIndices(coverage.data(), coverage.data() + coverage.size(), run.depthBound.data(), kept.data()));
    out.reserve(out.size() + kept.size() * kTriangleFloats);
    for (const uint32_t triangle : kept) {
        const float* floats = packed + static_cast<size_t>(triangle) * kTriangleFloats;
        out.insert(out.end(), floats, floats + kTriangleFloats);
    }
    return true;
}

size_t CullSplit(size_t count) { return count < kSplitFrom || !TwoCores() ? count : count / 2; }

// The schedule's helper: one thread that runs one job at a time and sleeps
// in between, from the first part that is cut until the schedule goes.
class CullSchedule::Helper {
public:
    // Throws std::system_error where no thread can be started.
    Helper() : m_thread([this] { loop(); }) {}
    ~Helper() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Starts `job` on the helper; it must stay alive until wait returns.
    template <class Job>
    void post(Job& job) {
        {
            const std::lock_guard lock(m_mutex);
            m_job = [](void* posted) { (*static_cast<Job*>(posted))(); };
            m_argument = &job;
            m_done = false;
        }
        m_wake.notify_one();
    }

    // Waits until the job posted last is done; gives what it threw.
    std::exception_ptr wait() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_done; });
        return std::exchange(m_error, nullptr);
    }

private:
    void loop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_job != nullptr || m_stop; });
            if (m_job == nullptr) return;  // stopped, with no job left
            void (*job)(void*) = std::exchange(m_job, nullptr);
            void* argument = m_argument;
            lock.unlock();
            std::exception_ptr error;
            try {
                job(argument);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_done = true;
            m_idle.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    void (*m_job)(void*) = nullptr;
    void* m_argument = nullptr;
    bool m_done = true, m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread;  // last: it starts once the rest is made
};

CullSchedule::CullSchedule() = default;
CullSchedule::~CullSchedule() = default;

template <class Helped, class Own>
void CullSchedule::beside(Helped& helped, Own& own) {
    if (!m_helper) {
        try {
            m_helper = std::make_unique<Helper>();
        } catch (const std::system_error&) {
            // No thread to be had now: this one does both, and the next part
            // tries again.
        }
    }
    if (!m_helper) {
        own();
        helped();
        return;
    }
    m_helper->post(helped);
    // Whatever happens here, the helper's job reads what this frame holds:
    // it is waited for before anything leaves.
    std::exception_ptr ownError;
    try {
        own();
    } catch (...) {
        ownError = std::current_exception();
    }
    const std::exception_ptr helperError = m_helper->wait();
    if (ownError) std::rethrow_exception(ownError);
    if (helperError) std::rethrow_exception(helperError);
}

size_t CullSchedule::cull(const CullPart& part, const CullFrame& frame, KeptSink& sink) {
    const size_t count = part.count, split = std::min(part.split, part.count);
    CullRun& first = m_runs[0];
    CullRun& second = m_runs[1];
    first.Start(frame);
    if (split == count) {
        CoverTriangles(part.corners, count, 0, count, frame, first);
        const std::vector<Coverage>& coverage = first.coverage;
        const size_t kept = KeepVisibleIndices(coverage.data(), coverage.data() + coverage.size(),
                                               first.depthBound.data(), part.keptFirst);
        sink.send(part.keptFirst, kept);
        return kept;
    }

    // Each half on its own core: first what each triangle can cover and the
    // depth bound of every pixel, then, with the depth bounds of both halves
    // merged, which triangles show. The second half is sent after the
    // first, so the triangles keep their order.
    second.Start(frame);
    auto coverSecond = [&] { CoverTriangles(part.corners, count, split, count, frame, second); };
    auto coverFirst = [&] { CoverTriangles(part.corners, count, 0, split, frame, first); };
    beside(coverSecond, coverFirst);
    if (frame.hides) MergeDepthBounds(first, second);
    const float* depthBound = first.depthBound.data();

    size_t keptSecond = 0, laidOut = 0;
    auto pickSecond = [&] {
        const std::vector<Coverage>& coverage = second.coverage;
        keptSecond =
            KeepVisibleIndices(coverage.data(), coverage.data() + coverage.size(), depthBound, part.keptSecond);
        // Laid out on the helper too, up to a bounded room: the culled view
        // keeps few triangles, and that core is free.
        laidOut = std::min(keptSecond, kSecondRoom);
        if (m_second.size() < laidOut * kTriangleFloats) m_second.resize(laidOut * kTriangleFloats);
        GatherTriangles(part.normals, part.corners, count, part.keptSecond, laidOut, m_second.data());
    };
    // The first half goes to the renderer piece by piece as it is picked,
    // each piece flushed: the renderer's own threads draw it while this one
    // picks and sends the next.
    constexpr size_t kPieces = 4;
    size_t sent = 0;
    auto sendFirst = [&] {
        const std::vector<Coverage>& coverage = first.coverage;
        size_t from = 0;
        for (size_t piece = 1; piece <= kPieces; ++piece) {
            size_t to = coverage.size() * piece / kPieces;
            while (to > from && to < coverage.size() && coverage[to].triangle == coverage[to - 1].triangle) ++to;
            uint32_t* out = part.keptFirst + sent;
            const size_t kept = KeepVisibleIndices(coverage.data() + from, coverage.data() + to, depthBound, out);
            sink.send(out, kept);
            sink.flush();
            sent += kept;
            from = to;
        }
    };
    beside(pickSecond, sendFirst);
    // The second half, picked meanwhile, likewise in flushed pieces; what did
    // not fit the room the sink lays out.
    for (size_t piece = 0; piece < kPieces; ++piece) {
        const size_t from = laidOut * piece / kPieces, to = laidOut * (piece + 1) / kPieces;
        sink.sendLaidOut(m_second.data() + from * kTriangleFloats, to - from);
        sink.flush();
    }
    sink.send(part.keptSecond + laidOut, keptSecond - laidOut);
    return sent + keptSecond;
}

size_t CullSchedule::heldBytes() const {
    size_t bytes = m_second.capacity() * sizeof(float);
    for (const CullRun& run : m_runs)
        bytes += run.coverage.capacity() * sizeof(Coverage) + run.depthBound.capacity() * sizeof(float);
    return bytes;
}

}  // namespace mesharo
