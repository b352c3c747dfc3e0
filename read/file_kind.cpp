/*
 * Tells a file's kind from its first bytes and size, and looks at the lines only when those leave
 * it as text. SniffFileKind answers Vrml97 for any such text; WhatBytesAre and WhatFileIs then
 * replace that provisional answer with the layout probe's. RefuseUnreadable turns a kind no reader
 * takes into an exception.
 */
#include "read/file_kind.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "io/file_io.h"
#include "layout/layout_probe.h"
#include "model/errors.h"
#include "vrml97/gzip_inflate.h"

namespace mesharo {
namespace {

bool startsWith(std::string_view bytes, std::string_view signature) { return bytes.starts_with(signature); }

// The caller makes sure that four bytes exist from at onwards. The cast through unsigned char
// keeps bytes from 0x80 up from being sign-extended; 02 01 00 00 gives 258.
std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return value;
}

// A binary STL is an 80-byte header, the triangle count and 50 bytes per
// triangle, nothing more: the size alone tells it, whatever its header says
// (many begin with "solid", as text STL files do).
bool isBinaryStl(std::string_view head, std::uint64_t size) {
    // The head can be shorter than the file, so both lengths are checked before bytes 80 to 83 are
    // read.
    if (size < 84 || head.size() < 84) return false;
    // Multiplied in 64 bits, since 50 times a count above 85899345 no longer fits in 32. Two
    // triangles make 184 bytes.
    return size == 84 + std::uint64_t{50} * littleEndian32(head, 80);
}

FileKind fileKindOf(TextKind kind) {
    switch (kind) {
        case TextKind::ExporterLayout:
            return FileKind::ExporterLayout;
        case TextKind::Vrml97:
            return FileKind::Vrml97;
        case TextKind::NoVrmlText:
            break;
    }
    return FileKind::NoVrmlText;
}

}  // namespace

FileKind SniffFileKind(std::string_view head, std::uint64_t size) {
    if (size == 0) return FileKind::Empty;
    using namespace std::string_view_literals;
    if (startsWith(head, "\x89PNG\r\n\x1A\n"sv)) return FileKind::Png;
    if (startsWith(head, "\xFF\xD8\xFF"sv)) return FileKind::Jpeg;
    if (startsWith(head, "glTF"sv)) return FileKind::GltfBinary;
    if (startsWith(head, "PK\x03\x04"sv) || startsWith(head, "PK\x05\x06"sv)) return FileKind::Zip;
    if (IsGzip(head)) return FileKind::Gzip;
    if (startsWith(head, "ISO-10303-21;"sv)) return FileKind::Step;
    // Must come before the NUL test, which would call an STL with zero bytes in it Binary.
    if (isBinaryStl(head, size)) return FileKind::BinaryStl;
    if (std::memchr(head.data(), '\0', std::min(head.size(), kSniffBytes)) != nullptr) return FileKind::Binary;
    return FileKind::Vrml97;
}

FileKind WhatBytesAre(std::string_view bytes) {
    // The head is cut but the size is the whole one, which the STL test needs.
    const FileKind kind = SniffFileKind(bytes.substr(0, kSniffBytes), bytes.size());
    return kind == FileKind::Vrml97 ? fileKindOf(TextKindOf(bytes)) : kind;
}

FileKind WhatFileIs(InputFile& file, std::string* first_bytes) {
    std::string head(kSniffBytes, '\0');
    std::size_t got = 0;
    // A read may give fewer bytes than asked for, so it is repeated until the head is full or
    // nothing more comes.
    while (got < head.size()) {
        const std::size_t n = file.readAt(got, head.data() + got, head.size() - got);
        if (n == 0) break;
        got += n;
    }
    // Drops the unused NUL padding; with it, a 100-byte text file would be taken for Binary.
    head.resize(got);
    // A file that was empty when opened but has given 20 bytes since would otherwise count as
    // Empty.
    const std::uint64_t size = std::max<std::uint64_t>(file.size(), got);  // it grew since it was opened
    const FileKind kind = SniffFileKind(head, size);
    // Moved out only after the sniffing, which still needs head.
    if (first_bytes != nullptr) *first_bytes = std::move(head);
    return kind == FileKind::Vrml97 ? fileKindOf(TextFileKindOf(file)) : kind;
}

FileKind WhatFileIs(const std::string& path) {
    InputFile file(path);
    return WhatFileIs(file);
}

// A kind added to the enum is refused until it is listed here, and needs its own text in
// RefusalText.
bool IsReadable(FileKind kind) {
    return kind == FileKind::ExporterLayout || kind == FileKind::Vrml97 || kind == FileKind::Gzip;
}

std::string RefusalText(FileKind kind) {
    switch (kind) {
        case FileKind::Empty:
            return "the file is empty";
        case FileKind::NoVrmlText:
            return "not a VRML97 file (no #VRML header)";
        case FileKind::Png:
            return "not a VRML97 file (a PNG image)";
        case FileKind::Jpeg:
            return "not a VRML97 file (a JPEG image)";
        case FileKind::GltfBinary:
            return "not a VRML97 file (a glTF binary)";
        case FileKind::Zip:
            return "not a VRML97 file (a ZIP archive)";
        case FileKind::Step:
            return "not a VRML97 file (a STEP file)";
        case FileKind::BinaryStl:
            return "not a VRML97 file (a binary STL)";
        case FileKind::Binary:
            return "not a VRML97 file (it holds NUL bytes)";
        case FileKind::ExporterLayout:
        case FileKind::Vrml97:
        case FileKind::Gzip:
            break;
    }
    return {};
}

void RefuseUnreadable(FileKind kind) {
    if (!IsReadable(kind)) throw NotAModelError(RefusalText(kind));
}

}  // namespace mesharo
