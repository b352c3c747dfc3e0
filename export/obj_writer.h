#pragma once
// The model as Wavefront OBJ with its material library, and as binary STL.
//
// OBJ: one object and one `usemtl` group per part, named by the part's C
// identifier (export/c_source.h PartIdentifiers: ASCII and unique; the
// part's own name is in a comment before it). Positions are the model's
// doubles times the scale, written as the shortest text that reads back to
// them, each distinct position once; normals have length 1, each distinct
// one once. The .mtl holds per part Kd (diffuse), Ks (specular), Ke
// (emissive), Ns (the Phong exponent 128 × shininess) and d (1 −
// transparency).
//
// STL: one solid of every part's triangles, the corners as floats, the normal
// of length 1, in part order.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/file_io.h"
#include "model/detail.h"

namespace mesharo {

// The OBJ text naming `mtl_name` in its mtllib line, and the MTL text. Throw
// MesharoError for a position that is not finite (OBJ has no text for it).
std::string ObjText(const TModel& model, double scale, std::string_view mtl_name);
std::string MtlText(const TModel& model);

// The path of the .mtl beside an .obj: ".obj" replaced by ".mtl", or ".mtl" added.
std::string ObjMtlPath(const std::string& obj_path);

// The .obj at `path` and the .mtl beside it (ObjMtlPath), passed to `sink`:
// the .mtl first. Throws as ObjText, before `sink` is called.
void PutObjFiles(const TModel& model, const std::string& path, double scale, const FileSink& sink);

// Saves the .obj and the .mtl beside it through SaveFile.
void WriteObjFiles(const TModel& model, const std::string& path, double scale);

// The binary STL file's length: 84 + 50 × triangles.
std::uint64_t StlSize(const TModel& model);

// Passes the binary STL file to `sink` in blocks. Throws MesharoError, before
// `sink` is called, when the model has more triangles than the file's 32-bit
// count holds.
void WriteStl(const TModel& model, double scale, const ByteSink& sink);
void WriteStlFile(const TModel& model, const std::string& path, double scale);

}  // namespace mesharo
