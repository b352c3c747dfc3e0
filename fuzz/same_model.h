#pragma once
// Whether two models hold the same parts, bit for bit (a NaN equals itself,
// -0 differs from 0): what two ways of reading the same input must give.

#include <cstddef>
#include <cstring>
#include <vector>

#include "model/detail.h"

namespace mesharo::fuzz {

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

inline bool SameModel(const TModel& a, const TModel& b) {
    if (a.DetailCount != b.DetailCount || a.CurrentDetail != b.CurrentDetail || a.Details.size() != b.Details.size())
        return false;
    for (std::size_t i = 0; i < a.Details.size(); ++i) {
        const TDetail& x = a.Details[i];
        const TDetail& y = b.Details[i];
        if (x.DefName != y.DefName || x.Name != y.Name || x.Color != y.Color || x.PointCount != y.PointCount ||
            x.NormalCount != y.NormalCount || x.TriangleCount != y.TriangleCount || !SameBits(x.Diffuse, y.Diffuse) ||
            !SameBits(x.Specular, y.Specular) || !SameBits(x.Emission, y.Emission) || !SameBits(x.Ambient, y.Ambient) ||
            !SameBits(x.Shininess, y.Shininess) || !SameBits(x.Transparency, y.Transparency) ||
            !SameBits(x.Normals, y.Normals) || !SameBits(x.VertexA, y.VertexA) || !SameBits(x.VertexB, y.VertexB) ||
            !SameBits(x.VertexC, y.VertexC))
            return false;
    }
    return true;
}

}  // namespace mesharo::fuzz
