#pragma once
// A torus tessellated into about `triangles` flat triangles, as a CAD export
// of a curved surface: tiny facets, each with its own normal, filling much
// of the view, most of them hidden behind others.

#include <cmath>
#include <numbers>
#include <tuple>

#include "model/detail.h"

namespace viewtest {

inline mesharo::TDetail Torus(size_t triangles, double big = 110.0, double small = 55.0) {
    using mesharo::TVec3;
    const size_t side = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(triangles) / 2.0)));
    auto point = [&](size_t i, size_t j) {
        const double u = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(side);
        const double v = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(side);
        return TVec3{(big + small * std::cos(v)) * std::cos(u), (big + small * std::cos(v)) * std::sin(u),
                     small * std::sin(v)};
    };
    auto normal = [](const TVec3& a, const TVec3& b, const TVec3& c) {
        const TVec3 e{b.x - a.x, b.y - a.y, b.z - a.z}, f{c.x - a.x, c.y - a.y, c.z - a.z};
        return TVec3{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
    };
    mesharo::TDetail part;
    part.Color = 0x3080D0;
    for (size_t i = 0; i < side && part.Normals.size() < triangles; ++i)
        for (size_t j = 0; j < side && part.Normals.size() < triangles; ++j) {
            const TVec3 p = point(i, j), q = point(i + 1, j), r = point(i + 1, j + 1), s = point(i, j + 1);
            for (const auto& [a, b, c] : {std::tuple{p, q, r}, std::tuple{p, r, s}}) {
                part.Normals.push_back(normal(a, b, c));
                part.VertexA.push_back(a);
                part.VertexB.push_back(b);
                part.VertexC.push_back(c);
            }
        }
    part.TriangleCount = static_cast<int32_t>(part.Normals.size());
    return part;
}

}  // namespace viewtest
