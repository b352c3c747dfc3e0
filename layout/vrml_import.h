#pragma once
// The VRML importer: fills a model from a VRML97 file in the fixed exporter
// layout. It reads line by line and cuts values at fixed columns; it does not
// parse the VRML grammar.
//
// Each pass of the import loop reads one line and runs six independent tests
// on it, in this order, each on the line as the test before left it:
// shape header ("appearance DEF" in columns 2-15), reuse ("appearance USE"),
// material block (the line holds "diffuse"), point list ("point"),
// normal list ("vector"), index list ("coordIndex").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/detail.h"

namespace mesharo {

class InputFile;

// Empties `model`, then reads the file at `path` into it.
//
// Throws, and stops at the first problem:
//   - IoError: the file cannot be opened or read ("File not found",
//     "Invalid filename", "Too many open files", "File access denied",
//     "I/O error N"); line() is 0 when the file could not be opened;
//   - ConvertError: a text breaks the number or integer rule
//     (layout/number_rules.h);
//   - LayoutError: a material block or a list with rows before the first
//     shape header, a corner index outside its point or vector list, or a
//     coordIndex list whose point or vector list belongs to another part
//     (layout/layout_messages.h).
// Every error raised while reading carries the 1-based number of the input
// line it was raised on (MesharoError::line()); a read past the end of the
// file counts as the line after the last one.
//
// What remains after an error: the parts created so far, filled as far as
// they got, with DetailCount == Details.size(). A material block that failed
// stored none of its values (its part has one zero entry in each material
// list if it had no material before). The triangles of a coordIndex list that
// failed are not appended, and every part's TriangleCount equals the length
// of its four per-triangle lists.
void ImportVrml(TModel& model, const std::string& path);

// The same import with the file read in blocks of `block_size` bytes. Every
// block size gives the same model and the same error; the fuzzer and the
// tests of the block edges use small ones.
void ImportVrml(TModel& model, const std::string& path, std::size_t block_size);

// The same with lines refused from `longest_line` bytes on instead of
// LineReader::kLongestLine (tests of the refusal use small limits).
void ImportVrml(TModel& model, const std::string& path, std::size_t block_size, std::size_t longest_line);

// The same import, calling `on_block` with the bytes read so far and the
// size of the file after each block it reads (a megabyte at a time). What
// on_block throws ends the import as an error does, with the same state left.
using ImportProgress = std::function<void(std::uint64_t bytes_read, std::uint64_t file_size)>;
void ImportVrml(TModel& model, const std::string& path, const ImportProgress& on_block);

// The same import from a file already open (by the door, read/read_model.h,
// which has looked at it first), read from its start.
void ImportVrml(TModel& model, InputFile& file, const ImportProgress& on_block);

// The same import from bytes in memory (tests, the fuzzer).
void ImportVrmlText(TModel& model, std::string_view bytes);

}  // namespace mesharo
