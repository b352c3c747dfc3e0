#pragma once
// The common mesh formats (OBJ with its MTL, STL text and binary, PLY, glTF
// and GLB, 3DS, COLLADA, OFF) read through assimp into the shapes the model
// is made from (vrml97/model_from_shapes.h). VRML stays with the
// program's own reader. No Qt, no GL.

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "vrml97/mesh_shape.h"

namespace mesharo {

// The format a file's name or its first bytes say it is in: its name in
// messages ("OBJ", "STL", "PLY", "glTF", "3DS", "COLLADA", "OFF"), or empty
// for a file that is none of them. The bytes win: a GLB, a PLY or an OFF file
// is known by its start whatever its name; the others by their suffix.
std::string MeshFormatOf(std::string_view path, std::string_view head);

// Every suffix MeshFormatOf knows, with the dot: ".obj", ".stl", ...
const std::vector<std::string>& MeshSuffixes();

struct MeshReadOptions {
    // The shapes may have at most this many triangles (--max-triangles).
    std::int64_t maxTriangles = 10'000'000;
};

// Whether ReadMeshShapes reads the file at `path`, of `format`, from its
// bytes rather than by its name: assimp picks its reader by the name's
// suffix, so a file whose format its bytes told (a GLB, a binary STL, a PLY
// or an OFF file under another name) is handed over as bytes with the
// format's suffix. Only a file read by its name brings the files it names
// (an OBJ's MTL).
bool MeshReadsBytes(const std::string& path, const std::string& format);

// The shapes of the mesh file at `path` (files it names, such as an OBJ's
// MTL or a glTF's buffers, are read from beside it), or of `bytes` when it
// is not empty (then no other file is read, and `path` only tells the
// format). A file that MeshReadsBytes is read here from its bytes when none
// are given (IoError when it cannot be opened). triangulated, each placed by its node's transform, with normals
// made where the file has none; one shape for each material, named by it,
// with the material's diffuse, specular and emissive colours, its shininess
// (the exponent over 128) and its opacity. Points and lines are left out.
//
// Throws FormatReadError (model/errors.h), "the FORMAT file cannot be read:
// REASON", with assimp's reason when it refuses the file, or when the file
// has no triangles or more than the limit.
std::vector<MeshShape> ReadMeshShapes(const std::string& path, std::string_view bytes, const std::string& format,
                                      const MeshReadOptions& options = {});

}  // namespace mesharo
