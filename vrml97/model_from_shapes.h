#pragma once
// The model of a general VRML97 file, made straight from its shapes. The
// window and the converter want the model, not the rewritten text: writing
// hundreds of megabytes of layout text only to cut it up again would cost as
// much as reading the file.
//
// The model is the one the exact importer makes of the text the layout writer
// writes for the same shapes, bit for bit: the same parts in the same order
// with the same identifiers, materials, packed colours, counts and corners,
// and the same error where that text would give one. The numbers need no
// rounding: the writer puts each double as the shortest text that reads back
// to it, and the importer reads that text to the nearest double, which is the
// same one.

#include <vector>

#include "model/detail.h"
#include "vrml97/layout_writer.h"
#include "vrml97/mesh_shape.h"

namespace mesharo {

// Empties `model` and fills it from `shapes` (CollectShapes' output), as
// ImportVrmlText(model, text) does after WriteExporterLayout(shapes, text).
// The shapes' lists are released as they are taken over, so that the shapes
// and the model are not held whole at once; `shapes` is empty afterwards.
// Throws what the writer or the importer would throw on those shapes, with
// the same message and line; the model is left as the importer leaves it.
LayoutSummary ModelFromShapes(TModel& model, std::vector<MeshShape>& shapes);

}  // namespace mesharo
