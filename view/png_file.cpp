/*
 * Builds a whole PNG file in memory from RGBA pixels and saves it. PngBytes copies the colours
 * into filtered-row form, packs them with zlib and wraps the result in chunks through putChunk,
 * which writes its length and checksum with putBig32. The order of the chunks matters: header,
 * pixels, end.
 */
#include "view/png_file.h"

#include <zlib.h>

#include <stdexcept>

#include "io/file_io.h"

namespace mesharo {

namespace {

// Most significant byte first, as PNG wants on any machine: 800 (0x320) becomes 00 00 03 20.
void putBig32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

// The length counts the data alone, while the checksum covers type and data, so `start` is taken
// after the length is written. Empty data gives length 0 and a checksum over the four type
// letters.
void putChunk(std::string& out, const char type[4], const std::string& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    putBig32(out, static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string PngBytes(int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)
        throw std::invalid_argument("PngBytes: the pixels do not match the size");
    // Each row: filter type 0 (none), then its RGB bytes.
    const size_t rowBytes = 1 + static_cast<size_t>(width) * 3;
    // The zero fill already sets each row's filter byte, and the loop writes only after it. A
    // picture 2 pixels wide has rows of 7 bytes.
    std::string raw(rowBytes * static_cast<size_t>(height), '\0');
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        char* row = raw.data() + y * rowBytes + 1;
        const uint8_t* from = rgba.data() + y * static_cast<size_t>(width) * 4;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            row[3 * x] = static_cast<char>(from[4 * x]);
            row[3 * x + 1] = static_cast<char>(from[4 * x + 1]);
            row[3 * x + 2] = static_cast<char>(from[4 * x + 2]);
        }
    }
    // Starts as the upper bound that zlib may need; compress2 replaces it with the size used, to
    // which the string is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("PngBytes: zlib could not pack the picture");
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", {});
    return out;
}

// The bytes are complete before SaveBytes is called, so a size mismatch or a packing failure
// throws before anything is saved.
void WritePngFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    SaveBytes(path, PngBytes(width, height, rgba));
}

}  // namespace mesharo
