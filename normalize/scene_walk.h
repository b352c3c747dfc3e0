#pragma once
// Walks a parsed scene the way a VRML97 viewer draws it and collects every
// Shape whose geometry has faces, in the order the viewer meets them.
//
// Grouping nodes: Transform (its placement applied), Group, Anchor, Billboard,
// Collision, Switch (the chosen child only), LOD (the first level only); a
// node reached several times through USE is drawn each time. Inline nodes are
// skipped (a model file never makes the converter open another file). Box,
// Sphere, Cone, Cylinder, ElevationGrid and Extrusion are cut into faces
// (normalize/primitives.h); Text and the geometry that bounds no surface
// (IndexedLineSet, PointSet, ...) are skipped with one warning per kind.
// Nodes that draw nothing (lights, sensors, viewpoints, ...) are passed over
// in silence; node types the program does not know are skipped with a
// warning.

#include <vector>

#include "normalize/mesh_shape.h"
#include "normalize/vrml_nodes.h"

namespace mesharo {

// Throws VrmlError when the walk reaches a prototype instance that could not
// be expanded (an EXTERNPROTO), or a field of the wrong shape.
std::vector<MeshShape> CollectShapes(const VrmlScene& scene, const VrmlWarningSink& warn = {});

}  // namespace mesharo
