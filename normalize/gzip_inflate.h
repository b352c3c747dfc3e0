#pragma once
// Unpacking of gzip-compressed files (RFC 1952 around RFC 1951 deflate data).
// VRML97 viewers read .wrl files that are gzip-compressed as they read plain
// ones, and many exporters write them so; the normaliser does the same, with
// zlib, which refuses what gzip(1) refuses.

#include <cstddef>
#include <string>
#include <string_view>

namespace mesharo {

// Whether bytes start with the gzip magic number.
bool IsGzip(std::string_view bytes);

// The unpacked content of every member of a gzip file, one after the other.
// Throws VrmlError (line 0) for damaged or truncated data, a checksum that
// does not match (the header's included), a header flag that gzip does not
// define, a Huffman code that leaves codes unused, or content beyond max_size
// bytes. Bytes after the last member that start no new member are ignored.
std::string Gunzip(std::string_view bytes, size_t max_size = size_t{1} << 30);

}  // namespace mesharo
