#pragma once
// STEP files (AP203, AP214, AP242) read through OpenCASCADE into the shapes
// the model is made from (vrml97/model_from_shapes.h): the XCAF document
// with its names, colours and the assembly's placements, each face meshed,
// and one shape for each distinct colour. No Qt, no GL.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vrml97/mesh_shape.h"

namespace mesharo {

// Whether `bytes` (the file's start is enough) is STEP text: "ISO-10303-21;"
// after any byte-order mark and white space.
bool IsStepText(std::string_view bytes);

struct StepReadOptions {
    // The largest distance of the mesh from the surface, as a share of the
    // model's box diagonal (--step-deflection).
    double relativeDeflection = 0.001;
    // The largest angle between the normals of neighbouring mesh triangles.
    double angularDeflection = 0.5;
    // The mesh may have at most this many triangles, placed instances
    // counted each time (--max-triangles).
    std::int64_t maxTriangles = 10'000'000;
    // Called before the first face is meshed and after each one: faces
    // meshed so far and in all. It may throw (a Cancel) to stop the reading
    // between faces; the exception goes through as it is. May be empty.
    std::function<void(std::uint64_t faces_done, std::uint64_t faces)> progress;
};

// The shapes of a STEP file's text, in its own length unit (millimetres for
// KiCad's models): one shape for each distinct colour, in the order the
// colours are first met in the assembly. A face's own colour wins over its
// solid's, and the solid's over its product's (or over the placed instance's);
// a face with none is grey (0.8). Colours are the file's own sRGB numbers.
// Each shape is named by its colour's name in the file, else by the product
// the face first met with that colour belongs to. Every triangle has three
// corners of its own with its normal, which follows the face's orientation.
//
// Throws FormatReadError (model/errors.h), whose text is "the STEP file cannot be read: REASON",
// for text that OpenCASCADE cannot parse (damaged, cut short), that has no
// shape, or whose mesh is over the triangle limit; and whatever `progress`
// throws.
std::vector<MeshShape> ReadStepShapes(std::string_view text, const StepReadOptions& options = {});

}  // namespace mesharo
