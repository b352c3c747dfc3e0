#pragma once
// Material values in the ranges VRML97 gives them. Every field of a Material
// (colours, ambientIntensity, shininess, transparency) and every colour of a
// Color node lies in [0, 1]; the rewritten file holds only such values, so
// that no reader meets an infinite shininess or a negative transparency. A
// value outside is clamped into the range and a NaN takes the field's
// default. The first such value of a file is told in one warning naming its
// field and line; the others only count.

#include "model/detail.h"
#include "vrml97/diagnostics.h"
#include "vrml97/mesh_shape.h"
#include "vrml97/vrml_nodes.h"

namespace mesharo {

// The six fields of material, each given or its default, in range. Throws
// VrmlError for a field of the wrong shape.
ShapeMaterial ReadMaterial(const VrmlNode& material, Diagnostics& diag);

// One colour of the Color node color_node, in range; a NaN part takes the
// part of fallback.
TVec3 ColourInRange(const TVec3& colour, const TVec3& fallback, const VrmlNode& color_node, Diagnostics& diag);

}  // namespace mesharo
