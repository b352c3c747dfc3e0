#pragma once
// A part as an indexed triangle mesh for formats and programs that draw with
// index lists (glTF, the indexed C source): each corner becomes a vertex of
// its position and its triangle's normal, corners equal in both (as floats)
// are welded into one vertex, and meshoptimizer then orders the triangles for
// the GPU's vertex cache and for little overdraw, and the vertices in the
// order the triangles fetch them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/detail.h"

namespace mesharo {

struct IndexedMeshOptions {
    double scale = 1.0;  // every position is multiplied by it first
    // Positions relative to the middle of the part's box (which then goes to
    // `middle`), so that floats keep their precision far from the origin;
    // otherwise the positions themselves, narrowed as the view narrows them.
    bool relative = false;
    // Normals scaled to length 1 (a zero or non-finite one is replaced by the
    // triangle's own, or by +Z for a triangle without area); otherwise the
    // normals as read, narrowed to floats, as the view draws them.
    bool unit_normals = false;
};

struct IndexedMesh {
    double middle[3] = {0, 0, 0};        // with `relative`: the middle of the scaled box
    std::vector<float> positions;        // 3 per vertex
    std::vector<float> normals;          // 3 per vertex
    std::vector<std::uint32_t> indices;  // 3 per triangle, in the optimised order
    float min[3] = {0, 0, 0};            // the box of `positions` (0 without vertices)
    float max[3] = {0, 0, 0};

    std::size_t VertexCount() const { return positions.size() / 3; }
};

// A triangle's normal of length 1: `n` scaled, or where that has no length
// (or is not finite) the normal of the corners a, b, c by the right-hand
// rule, or +Z for a triangle without area.
TVec3 UnitTriangleNormal(const TVec3& n, const TVec3& a, const TVec3& b, const TVec3& c);

// The part's CompleteTriangles as an indexed mesh. Throws std::bad_alloc only.
IndexedMesh MakeIndexedMesh(const TDetail& part, const IndexedMeshOptions& options);

}  // namespace mesharo
