#pragma once
// The OGL file: every part's name, material and triangles in a little-endian
// binary layout that other programs read. Byte 0 is 1, bytes 1-4 the part
// count N, then section by section: N name lengths (16 bits), the name bytes,
// N material records of 14 ten-byte slots, N triangle counts (32 bits) and
// the triangle records of 12 ten-byte slots. A slot holds a double in its
// first 8 bytes (or a float, for shininess and transparency, in its first 4)
// and zeros after it, so one model always gives the same bytes.
//
// Parts are written as the listing shows them: a part without a material
// block gets a material record of zeros, and a part whose per-triangle lists
// are shorter than its TriangleCount (left by an import that stopped early)
// stores only its complete triangles, with the count that matches them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/file_io.h"
#include "model/detail.h"

namespace mesharo {

// A part stores CompleteTriangles(part) triangles (model/detail.h); the
// listing, the view and the C source take as many.

// The names as the file stores them, in Windows-1251. Throws CodePageError,
// naming the part, for a name with a character Windows-1251 has no byte for
// (the character and its code point named too), and OglNameError for a name
// longer than the 65,535 bytes its length field can hold. Every writer below checks the
// names so before it writes anything.
std::vector<std::string> OglNames(const TModel& model);

// The file length for `model`: 5 + 146·N + ΣL + 120·ΣT. Throws as OglNames.
std::uint64_t OglSize(const TModel& model);

// The whole file in memory. Throws as OglNames.
std::string OglBytes(const TModel& model);

// Passes the file to `sink` in order, in blocks of at most `block_size` bytes
// (140 at the least, one material record), without holding the whole file in
// memory. Throws as OglNames before `sink` is called at all; exceptions from
// `sink` pass through.
void WriteOgl(const TModel& model, const ByteSink& sink, std::size_t block_size = std::size_t{1} << 20);

// Saves `model` at `path` through SaveFile (io/file_io.h): on any
// failure the file saved over stays as it was and no temporary file remains.
// Throws as OglNames, before anything is written, and IoError with the
// user-facing text of a failed save.
void WriteOglFile(const TModel& model, const std::string& path);
void WriteOglFile(const TModel& model, const std::string& path, const SaveCalls& calls);
// WriteOglFile in two steps (see StartSave): the file is written, and
// finish() puts it in place.
PendingSave StartOglFile(const TModel& model, const std::string& path);

}  // namespace mesharo
