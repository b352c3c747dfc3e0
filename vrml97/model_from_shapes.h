#pragma once
// The model of a general VRML97 file, made straight from its shapes. The
// window and the converter want the model, not the rewritten text: writing
// hundreds of megabytes of layout text only to cut it up again would cost as
// much as reading the file.
//
// The model is the one the exact importer makes of the text the layout writer
// writes for the same shapes, bit for bit: the same parts in the same order
// with the same identifiers, materials, packed colours, counts and corners,
// and the same error where the writer refuses the shapes. No text is written:
// the tests hold the model against the text's own way. The numbers need no
// rounding: the writer puts each double as the shortest text that reads back
// to it, and the importer reads that text to the nearest double, which is the
// same one.

#include <vector>

#include "model/detail.h"
#include "vrml97/layout_writer.h"
#include "vrml97/mesh_shape.h"

namespace mesharo {

// Empties `model` and fills it from `shapes` (what a reader collects: the
// walk's CollectShapes, the STEP and the mesh readers), as
// ImportVrmlText(model, text) does after WriteExporterLayout(shapes, text).
// The shapes' lists are released as they are taken over, so that the shapes
// and the model are not held whole at once; `shapes` is empty afterwards.
// Throws, with the model as it was: the writer's VrmlError, with its message
// and line, for a point or normal that is not finite; the importer's
// LayoutError (line 0) for a part with more than 2^31 - 1 points or
// triangles, or more parts than that. The shapes are every reader's: one
// normal for each point and every corner among the points (std::logic_error
// otherwise, a reader's fault, never a file's).
LayoutSummary ModelFromShapes(TModel& model, std::vector<MeshShape>& shapes);

}  // namespace mesharo
