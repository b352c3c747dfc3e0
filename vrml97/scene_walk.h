#pragma once
// Walks a parsed scene the way a VRML97 viewer draws it and collects every
// Shape whose geometry has faces, in the order the viewer meets them.
//
// Grouping nodes: Transform (its placement applied), Group, Anchor, Billboard,
// Collision, Switch (the chosen child only), LOD (the first level only); a
// node reached several times through USE is drawn each time. An Inline node
// is drawn from the scene an InlineSource gives for it, under the transforms
// of the place where it stands; without a source it is skipped. Box,
// Sphere, Cone, Cylinder, ElevationGrid and Extrusion are cut into faces
// (vrml97/primitives.h); Text and the geometry that bounds no surface
// (IndexedLineSet, PointSet, ...) are skipped with one warning per kind.
// Nodes that draw nothing (lights, sensors, viewpoints, ...) are passed over
// in silence; node types the program does not know are skipped with a
// warning.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vrml97/mesh_shape.h"
#include "vrml97/scene_budget.h"
#include "vrml97/vrml_nodes.h"

namespace mesharo {

// Where the scenes of Inline nodes come from (vrml97/inline_files.h reads
// them from files, confined to one folder). The walk asks for a scene each
// time it reaches an Inline, and says when it has left it, so that a source
// can follow how deep it is and which files it is inside.
class InlineSource {
public:
    struct Scene {
        const VrmlScene* scene = nullptr;                   // nullptr: refused or unreadable, and `refusal` says why
        std::string label;                                  // how warnings and errors from inside it name the file
        std::string refusal;                                // one warning, naming the url
        std::vector<std::pair<std::string, int>> warnings;  // the reader's, with lines in that file
    };
    virtual ~InlineSource() = default;
    // The scene the Inline node names. When scene is set, leave() follows
    // once the walk is done with it.
    virtual Scene enter(const VrmlNode& inline_node) = 0;
    virtual void leave() = 0;
    // What the model's own file holds (VrmlScene::numbers), told before the
    // walk: the files it inlines may hold what the numbers limit leaves.
    virtual void holdNumbers(int64_t numbers) { (void)numbers; }
};

// Before it builds anything the walk counts the shapes and triangles the
// scene expands to, every DEF/USE and prototype instance included
// (vrml97/scene_budget.h); a scene past limits is refused.
//
// Material values are clamped into their VRML97 range
// (vrml97/material_range.h). Geometry placed outside a Shape is skipped with
// one warning per node type, and a scene that gives no triangle at all says so
// in a warning (line 0). What goes wrong inside an inlined scene is told at
// the line of the Inline node in this scene, with the inlined file and its own
// line in the text.
//
// Throws VrmlError when the walk reaches a prototype instance that could not
// be expanded (an EXTERNPROTO), a field of the wrong shape, or when the scene
// expands past limits (at the line where the count passed them); nothing is
// built then.
std::vector<MeshShape> CollectShapes(const VrmlScene& scene, const VrmlWarningSink& warn = {},
                                     const SceneLimits& limits = {}, InlineSource* inlines = nullptr);

}  // namespace mesharo
