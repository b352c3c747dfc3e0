#pragma once
// Unpacking of gzip-compressed files (RFC 1952 around RFC 1951 deflate data).
// VRML97 viewers read .wrl files that are gzip-compressed as they read plain
// ones, and many exporters write them so; the normaliser does the same, with
// zlib, which refuses what gzip(1) refuses.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/huge_pages.h"

namespace mesharo {

// Whether bytes start with the gzip magic number.
bool IsGzip(std::string_view bytes);

// Unpacked text: it grows without being zero-filled first, and big ones come
// as huge pages.
using UnpackedText = std::vector<char, TBigAllocator<char>>;

// The unpacked content of every member of a gzip file, one after the other.
// Throws VrmlError (line 0) for damaged or truncated data, a checksum that
// does not match (the header's included), a header flag that gzip does not
// define, a Huffman code that leaves codes unused, or content beyond max_size
// bytes. Bytes after the last member that start no new member are ignored.
//
// The text is unpacked into one buffer of the length the last member's
// trailer gives (the text's length when there is one member; never more than
// deflate can unpack from the bytes there are). A text that turns out longer
// is counted to its end and unpacked again into a buffer of that length: the
// memory held is the text's length, however many members it comes in, and
// content beyond the limit is refused holding no more than the first buffer.
UnpackedText GunzipText(std::string_view bytes, size_t max_size = size_t{1} << 30);

// The same as a string.
std::string Gunzip(std::string_view bytes, size_t max_size = size_t{1} << 30);

}  // namespace mesharo
