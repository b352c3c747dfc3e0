#include "view/triangle_pack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "model/nearest_float.h"

namespace mesharo {

namespace {

// The halves [0, count / 2) and [count / 2, count) of a big part, each
// packed by `range` (which gives its extent), side by side: the first on a
// thread of its own, or here too where no thread can be started (each float
// depends only on its own double, so the order changes nothing). Gives the
// larger extent.
template <class Range>
double bothHalves(size_t count, const Range& range) {
    const size_t half = count / 2;
    double firstExtent = 0.0;
    std::thread worker;
    try {
        worker = std::thread([&] { firstExtent = range(0, half); });
    } catch (const std::system_error&) {
        firstExtent = range(0, half);
    }
    const double secondExtent = range(half, count);
    if (worker.joinable()) worker.join();
    return std::max(firstExtent, secondExtent);
}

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
            // Both comparisons are false for a NaN size, so infinity is chosen; once infinite, the
            // extent stays so.
            extent = size <= extent ? extent : (size > extent ? size : std::numeric_limits<float>::infinity());
        }
    }
    return extent;
}

}  // namespace

// hardware_concurrency() may return 0 when the count is unknown, which then means one thread.
bool TwoCores() { return std::thread::hardware_concurrency() >= 2; }

// With count 10, triangle 4, corner B (c = 1) and z (axis = 2), packed[83] goes to corners[54].
void SplitCorners(const float* packed, size_t count, size_t first, size_t last, float* corners) {
    for (size_t t = first; t < last; ++t)
        for (size_t c = 0; c < 3; ++c)
            for (size_t axis = 0; axis < 3; ++axis)
                corners[(c * 3 + axis) * count + t] = packed[t * kTriangleFloats + c * kCornerFloats + 3 + axis];
}

namespace {

// Triangles [first, last) into normals and split corners; their extent.
double packSplitRange(const TDetail& part, size_t count, size_t first, size_t last, float* normals, float* corners) {
    const TVec3* n = part.Normals.data();
    const TVec3* lists[3] = {part.VertexA.data(), part.VertexB.data(), part.VertexC.data()};
    float extent = 0.0f;
    for (size_t t = first; t < last; ++t) {
        normals[3 * t] = NearestFloat(n[t].x);
        normals[3 * t + 1] = NearestFloat(n[t].y);
        normals[3 * t + 2] = NearestFloat(n[t].z);
        for (size_t c = 0; c < 3; ++c) {
            const float x = NearestFloat(lists[c][t].x);
            const float y = NearestFloat(lists[c][t].y);
            const float z = NearestFloat(lists[c][t].z);
            corners[(c * 3 + 0) * count + t] = x;
            corners[(c * 3 + 1) * count + t] = y;
            corners[(c * 3 + 2) * count + t] = z;
            // A NaN must not hide in max(): it makes the extent infinite.
            const float size = std::abs(x) + std::abs(y) + std::abs(z);
            extent = size <= extent ? extent : (size > extent ? size : std::numeric_limits<float>::infinity());
        }
    }
    return extent;
}

inline void gatherOne(const float* normals, const float* corners, size_t count, size_t t, float* o) {
    for (size_t c = 0; c < 3; ++c) {
        o[0] = normals[3 * t];
        o[1] = normals[3 * t + 1];
        o[2] = normals[3 * t + 2];
        o[3] = corners[(c * 3 + 0) * count + t];
        o[4] = corners[(c * 3 + 1) * count + t];
        o[5] = corners[(c * 3 + 2) * count + t];
        o += kCornerFloats;
    }
}

}  // namespace

double PackSplit(const TDetail& part, size_t count, float* normals, float* corners) {
    if (count < kSplitFrom || !TwoCores()) return packSplitRange(part, count, 0, count, normals, corners);
    return bothHalves(
        count, [&](size_t first, size_t last) { return packSplitRange(part, count, first, last, normals, corners); });
}

void GatherTriangles(const float* normals, const float* corners, size_t count, const uint32_t* which, size_t n,
                     float* out) {
    for (size_t i = 0; i < n; ++i) gatherOne(normals, corners, count, which[i], out + i * kTriangleFloats);
}

void GatherRange(const float* normals, const float* corners, size_t count, size_t first, size_t last, float* out) {
    for (size_t t = first; t < last; ++t) gatherOne(normals, corners, count, t, out + (t - first) * kTriangleFloats);
}

double PackTriangles(const TDetail& part, size_t count, std::vector<float>& out) {
    out.resize(count * kTriangleFloats);
    float* packed = out.data();
    auto range = [&](size_t first, size_t last) { return packRange(part, first, last, packed); };
    if (count < kSplitFrom || !TwoCores()) return range(0, count);
    // Narrowing is memory-bound; two halves run side by side. Each float
    // depends only on its own double, so the split cannot change a value.
    return bothHalves(count, range);
}

}  // namespace mesharo
