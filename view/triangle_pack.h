#pragma once
// A part's triangles as OpenGL receives them, packed once and kept between
// drawings. No OpenGL here: the packing is plain arithmetic on the model.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/detail.h"
#include "model/huge_pages.h"

namespace mesharo {

// Floats per corner (normal + position) and per triangle.
constexpr size_t kCornerFloats = 6;
constexpr size_t kTriangleFloats = 3 * kCornerFloats;

// Parts from this many triangles on are packed and culled by two threads,
// where the machine has two cores (TwoCores).
constexpr size_t kSplitFrom = size_t{1} << 16;
bool TwoCores();

// The first `count` triangles of a part as OpenGL receives them: per triangle
// three corners of six floats, the triangle's normal then the corner (A, B,
// C), every double narrowed to the nearest float. That is exactly what one
// glBegin / glNormal3f / glVertex3f x 3 / glEnd per triangle sends, in the
// same order, so drawing these floats as GL_TRIANGLES gives the same picture.
// count must not exceed CompleteTriangles(part). Gives the extent of the
// corners: the largest |x| + |y| + |z| of any packed corner (infinite when a
// corner is not finite), which the occlusion culler needs. Big parts are
// packed by two threads.
double PackTriangles(const TDetail& part, size_t count, std::vector<float>& out);

// The part once, as the view keeps it: per triangle its normal (three
// floats, normals[3 * t + axis]) and its corners as SplitCorners lays them
// out (count * 9 floats), every double narrowed to the nearest float, the
// very values PackTriangles gives. Gives the same extent. Big parts are
// packed by two threads.
double PackSplit(const TDetail& part, size_t count, float* normals, float* corners);

// Triangles `which[0..n)` of a part of `count` kept as PackSplit keeps it,
// laid out into `out` (n * kTriangleFloats floats) as PackTriangles lays
// them out: what OpenGL receives.
void GatherTriangles(const float* normals, const float* corners, size_t count, const uint32_t* which, size_t n,
                     float* out);
// The same for triangles [first, last).
void GatherRange(const float* normals, const float* corners, size_t count, size_t first, size_t last, float* out);

// The positions of packed triangles [first, last) of a part of `count`, one
// array per corner and axis (A.x of every triangle, then A.y, ... C.z): the
// layout in which the culler works on several triangles at once.
void SplitCorners(const float* packed, size_t count, size_t first, size_t last, float* corners);

}  // namespace mesharo
