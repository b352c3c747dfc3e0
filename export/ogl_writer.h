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
#include <functional>
#include <string>

#include "model/detail.h"

namespace mesharo {

// The file length for `model`: 5 + 146·N + ΣL + 120·ΣT.
std::uint64_t OglSize(const TModel& model);

// The whole file in memory. Throws MesharoError when a name is longer than
// the 65,535 bytes its length field can hold.
std::string OglBytes(const TModel& model);

// Passes the file to `sink` in order, in blocks of at most `block_size` bytes,
// without holding the whole file in memory. Throws MesharoError for a name
// that is too long before `sink` is called at all; exceptions from `sink`
// pass through.
void WriteOgl(const TModel& model, const std::function<void(const char* data, std::size_t size)>& sink,
              std::size_t block_size = std::size_t{1} << 20);

// The system calls the file writer makes for the data, replaceable so tests
// can make a disk run full or a flush fail. They follow the POSIX calls'
// contract: a result below 0 with errno set is a failure.
struct OglFileCalls {
    std::function<long(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
};

// Saves `model` at `path` without ever leaving a half-written file there: the
// bytes go to a new temporary file in the target's folder, which is flushed
// to disk, closed, given the old file's permission bits (and owner, where
// allowed) and then renamed over the target in one step. A symbolic link as
// target is followed: the file it points to is replaced and the link stays.
// A device or pipe as target is written in place.
//
// Throws MesharoError for a name that is too long, and IoError with the
// user-facing text for the rest: "Invalid filename" when the folder does not
// exist; "File access denied" when the target is a folder, is read-only (no
// write permission bit set, whoever runs the program) or may not be written,
// or the folder may not be written; "Disk full" when the disk or quota runs
// out; "I/O error N" otherwise. After any failure the target is as it was (or
// still absent) and no temporary file remains.
void WriteOglFile(const TModel& model, const std::string& path);
void WriteOglFile(const TModel& model, const std::string& path, const OglFileCalls& calls);

}  // namespace mesharo
