// libFuzzer target: the occlusion culler on arbitrary triangles and views.
// Whatever the floats (NaN, infinities, huge or tiny values), every SIMD
// width must keep the same triangles, and what is kept must be whole packed
// triangles in their order.
//
// Input: a view state and renderer rules (zoom, two angles as doubles, one
// byte of subpixel bits, one of depth bits, one each of the view's width and
// height, the centre as three doubles), then triangles of nine floats each
// (the corners; the normal does not matter).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "view/occlusion_cull.h"
#include "view/triangle_pack.h"

namespace {

template <class T>
T take(const uint8_t*& data, size_t& size) {
    T value{};
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mesharo::TViewState state;
    state.Zoom = take<double>(data, size);
    state.AngleX = take<double>(data, size);
    state.AngleY = take<double>(data, size);
    mesharo::TRasterRules rules;
    rules.SubpixelBits = take<uint8_t>(data, size) % 20;
    rules.DepthBits = take<uint8_t>(data, size) % 33;
    const int width = 1 + take<uint8_t>(data, size);
    const int height = 1 + take<uint8_t>(data, size);
    state.Center.x = take<double>(data, size);
    state.Center.y = take<double>(data, size);
    state.Center.z = take<double>(data, size);

    const size_t count = size / (9 * sizeof(float));
    std::vector<float> packed(count * mesharo::kTriangleFloats, 0.0f);
    // The extent as PackTriangles gives it: infinite where a corner is NaN.
    float extent = 0.0f;
    for (size_t t = 0; t < count; ++t)
        for (size_t c = 0; c < 3; ++c) {
            float corner = 0.0f;
            for (size_t axis = 0; axis < 3; ++axis) {
                const float v = take<float>(data, size);
                packed[t * mesharo::kTriangleFloats + c * mesharo::kCornerFloats + 3 + axis] = v;
                corner += v < 0 ? -v : v;
            }
            extent = corner <= extent ? extent : (corner > extent ? corner : std::numeric_limits<float>::infinity());
        }

    std::vector<float> kept[3];
    bool told[3];
    const mesharo::CullWidth widths[3] = {mesharo::CullWidth::Widest, mesharo::CullWidth::Four,
                                          mesharo::CullWidth::One};
    for (int w = 0; w < 3; ++w) {
        mesharo::SetCullWidth(widths[w]);
        told[w] = mesharo::VisibleTriangles(packed.data(), count, extent, state, width, height, rules, kept[w]);
    }
    mesharo::SetCullWidth(mesharo::CullWidth::Widest);
    for (int w = 1; w < 3; ++w)
        if (told[w] != told[0] || kept[w] != kept[0]) std::abort();
    // Whole packed triangles, in their order.
    size_t next = 0;
    for (size_t at = 0; at < kept[0].size(); at += mesharo::kTriangleFloats) {
        while (next < count && std::memcmp(&kept[0][at], &packed[next * mesharo::kTriangleFloats],
                                           mesharo::kTriangleFloats * sizeof(float)) != 0)
            ++next;
        if (next == count) std::abort();
        ++next;
    }
    return 0;
}
