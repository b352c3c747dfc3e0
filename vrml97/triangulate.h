#pragma once
// Cutting one polygon of a face set into triangles that keep its winding.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/detail.h"

namespace mesharo {

// The polygon's normal by Newell's method: points to the side from which the
// corners run counter-clockwise; its length is twice the area for a planar
// polygon. Zero for a degenerate polygon.
TVec3 NewellNormal(std::span<const TVec3> corners);

// Scales v to unit length; a zero (or non-finite) vector stays as it is.
TVec3 Normalized(const TVec3& v);

// Appends corners.size() - 2 triangles (indices into corners) to out, each in
// the polygon's winding. A convex polygon becomes a fan from its first corner,
// so a triangle stays exactly as written; a concave one is cut by ear clipping
// in the plane across its Newell normal. A polygon that no ear can be cut from
// (self-intersecting or degenerate) is finished as a fan. Fewer than three
// corners give nothing.
void TriangulatePolygon(std::span<const TVec3> corners, std::vector<std::array<uint32_t, 3>>& out);

}  // namespace mesharo
