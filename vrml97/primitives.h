#pragma once
// The geometry nodes that are not face sets but still bound solids or
// surfaces (Box, Sphere, Cone, Cylinder, ElevationGrid, Extrusion), rewritten
// as an IndexedFaceSet node so that the face-set path places, triangulates
// and writes them like any other.
//
// Round shapes are cut into kRoundSegments slices around their axis (and a
// sphere into kRoundSegments / 2 stacks); the slices start on the +z axis and
// a quarter of them lies between two axes, so the shape's extent along x, y
// and z is exactly that of the true shape. Their normals are the true
// surface normals at the corners.

#include <string_view>

#include "vrml97/vrml_nodes.h"

namespace mesharo {

inline constexpr int kRoundSegments = 24;

bool IsPrimitiveType(std::string_view type);

// The face set that stands for a primitive node (of a type IsPrimitiveType
// takes). Throws VrmlError for a field of the wrong shape or an
// ElevationGrid whose heights are fewer than its grid.
VrmlNodePtr PrimitiveAsFaceSet(const VrmlNode& primitive);

// The most triangles the face set of primitive gives, from its fields alone:
// a 2500 by 2500 Extrusion is counted without building a point of it. Throws
// VrmlError for a field of the wrong shape.
double PrimitiveTriangleCount(const VrmlNode& primitive);

}  // namespace mesharo
