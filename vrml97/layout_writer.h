#pragma once
// Writes shapes in the one exporter layout that ImportVrml reads by fixed
// columns: per shape an "appearance DEF"/"appearance USE" line at column 2, a
// six-line material block, then a point list, a vector list (one normal per
// point) and a coordIndex list of one triangle per row. Every indentation is
// one tab per level, so each line keeps the columns the importer cuts at.
//
// Shapes of equal material (and equal Appearance DEF name) share one part:
// the first writes "appearance DEF id Appearance {" with the material, the
// others "appearance USE id". Numbers are written as the shortest text that
// reads back to the same double.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vrml97/mesh_shape.h"

namespace mesharo {

struct LayoutSummary {
    size_t parts = 0;
    size_t shapes = 0;
    size_t triangles = 0;
};

// Which part each shape goes to, as the writer groups them: shapes of equal
// material and equal Appearance DEF name share a part; parts are numbered in
// the order their first shape comes. A shape without triangles goes to none.
struct LayoutParts {
    std::vector<std::string> ids;      // the part identifiers, in part order
    std::vector<std::size_t> first;    // the shape that opens each part (its material is the part's)
    std::vector<std::size_t> part_of;  // per shape: its part, or kNoPart
    static constexpr std::size_t kNoPart = SIZE_MAX;
};
LayoutParts AssignLayoutParts(const std::vector<MeshShape>& shapes);

// Throws VrmlError (at the shape's line) when a point or normal of the shape
// is not finite, which the layout cannot hold: the writer's refusal, asked
// of every shape it writes (and by vrml97/model_from_shapes.h).
void RefuseUnwritable(const MeshShape& shape);

// Appends the whole file (header line included) to out. Shapes without
// triangles are left out. Throws VrmlError (at the shape's line) when a point
// or normal is not finite, which the layout cannot hold.
LayoutSummary WriteExporterLayout(const std::vector<MeshShape>& shapes, std::string& out);

// A DEF name made fit for a part identifier: letters, digits and "_" only
// (anything else becomes "_"), not starting with a digit, at most 64
// characters, not a VRML keyword, and never holding the words the importer
// looks for anywhere in a line ("diffuse", "point", "vector", "coordIndex").
// Empty when nothing usable is left.
std::string SafeLayoutName(std::string_view name);

// The shortest decimal text that reads back to exactly d.
std::string ShortestNumber(double d);

}  // namespace mesharo
