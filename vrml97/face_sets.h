#pragma once
// Turns the face-set geometry nodes (IndexedFaceSet, IndexedTriangleSet,
// TriangleSet) into triangles in world coordinates.
//
// Every polygon is cut into corners.size() - 2 triangles keeping its winding;
// clockwise polygons (ccw FALSE) and polygons under a mirroring transform are
// turned round so that all triangles run counter-clockwise seen from their
// front. Normals come from the node's Normal (per vertex or per face, with or
// without normalIndex); where it has none, or an index misses the list, the
// polygon's own normal is computed. Each triangle's first corner carries the
// triangle's normal; corners with a different normal get a point of their own.
// Faces coloured by a Color node are split by colour: each colour becomes a
// shape of its own whose diffuse colour is that colour (the triangle takes the
// colour of its first corner).

#include <string_view>
#include <vector>

#include "vrml97/affine.h"
#include "vrml97/diagnostics.h"
#include "vrml97/mesh_shape.h"
#include "vrml97/vrml_nodes.h"

namespace mesharo {

bool IsFaceSetType(std::string_view type);

// Appends to out the shapes made from geometry, each a copy of base (its
// material, names and line) with the triangles filled in; nothing when the
// geometry has no triangle. Faults that leave faces out (corner indices
// outside the point list, faces of fewer than three corners) are noted in
// diag. Throws VrmlError for a field of the wrong shape.
void AppendFaceSet(const VrmlNode& geometry, const Affine& to_world, const MeshShape& base, std::vector<MeshShape>& out,
                   Diagnostics& diag);

// The most triangles AppendFaceSet makes of geometry (faces left out for a
// fault still count), read off its index lists without building anything.
// Throws VrmlError for a field of the wrong shape.
double FaceSetTriangleCount(const VrmlNode& geometry);

// Above this many colours a Color node is ignored and the shape keeps its
// material: each colour would otherwise become a part of its own.
inline constexpr size_t kMaxColoursPerShape = 256;

}  // namespace mesharo
