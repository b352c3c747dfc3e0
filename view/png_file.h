#pragma once
// Pictures as PNG files, written without any toolkit: 8-bit RGB, rows
// unfiltered, one zlib stream. Enough for the view's pictures, which any
// program reads.

#include <cstdint>
#include <string>
#include <vector>

namespace mesharo {

// The bytes of a PNG file of a width x height picture given as RGBA rows from
// the top (alpha is left out: the view's pictures are opaque).
std::string PngBytes(int width, int height, const std::vector<uint8_t>& rgba);

// Saves those bytes at `path` as SaveFile does; throws IoError as it does.
void WritePngFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace mesharo
