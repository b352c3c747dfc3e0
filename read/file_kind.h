#pragma once
// What a file is, and so which reader reads it. This is the one rule every
// Open and every conversion follows (read/read_model.h asks here first),
// applied top to bottom; the first that holds decides:
//
//   1. no byte at all                          refused: "the file is empty"
//   2. a signature of another format at its start:
//        89 "PNG" 0D 0A 1A 0A                  refused as a PNG image
//        FF D8 FF                              refused as a JPEG image
//        "glTF"                                the mesh reader (a GLB; refused under --strict)
//        "PK" 03 04 or "PK" 05 06              refused as a ZIP archive
//   3. 1F 8B (gzip)                            the VRML97 reader, which unpacks it
//   4. "ISO-10303-21;" at its start            the STEP reader (step/step_reader.h;
//                                              refused under --strict)
//   5. 84 + 50 n bytes long, n being the 32-bit little-endian number at
//      byte 80                                 the mesh reader (refused under --strict)
//   6. a NUL byte in its first 64 KiB          refused: no VRML text holds one; but
//                                              a mesh format's binary (by its name or
//                                              first bytes: mesh/mesh_reader.h) goes to
//                                              the mesh reader
//   7. the rest is text, and the layout rule (layout/layout_probe.h) decides:
//        in the exporter layout: no byte-order
//        mark, the first shape header before
//        any line that needs a part, and the
//        first material block as the exporter
//        writes it                             the exact importer (layout/vrml_import.h)
//        else a first line that starts with
//        "#VRML" or "#X3D" (after a UTF-8
//        byte-order mark, which is dropped)    the VRML97 reader
//        else a mesh format's text, by its name
//        or first bytes (OBJ, STL, PLY, glTF,
//        COLLADA, OFF: mesh/mesh_reader.h)     the mesh reader
//        else                                  refused: "no #VRML header"
//
// A refusal is a NotAModelError (model/errors.h): nothing is read, so the
// window keeps the model it had. Readers of other formats take over a kind
// when they can read it: the door hands such a kind to its reader in place
// of refusing it (a STEP or STL reader, say), and says so in this table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mesharo {

class InputFile;

enum class FileKind {
    Empty,
    ExporterLayout,  // text the exact importer reads
    Vrml97,          // text for the VRML97 reader
    Gzip,            // compressed: the VRML97 reader unpacks it
    NoVrmlText,      // text with no #VRML header and no part
    Png,
    Jpeg,
    GltfBinary,
    Zip,
    Step,
    BinaryStl,
    Binary,  // a NUL byte, no signature this program knows
};

// The bytes SniffFileKind looks at: NUL bytes are looked for this far.
constexpr std::size_t kSniffBytes = std::size_t{64} << 10;

// Steps 1 to 6 on the first bytes of a file (up to kSniffBytes of them) and
// its whole size. Text (step 7) comes back as Vrml97: telling the exporter
// layout from the rest needs the lines, which WhatFileIs reads.
FileKind SniffFileKind(std::string_view head, std::uint64_t size);

// The whole rule on bytes in memory.
FileKind WhatBytesAre(std::string_view bytes);

// The whole rule on a file, read only as far as the answer needs. Throws
// IoError as reading the file would (io/file_io.h: a folder is refused there).
FileKind WhatFileIs(const std::string& path);

// The same on a file already open, read from its start; `first_bytes`, when
// given, receives the bytes steps 1 to 6 looked at (up to kSniffBytes).
FileKind WhatFileIs(InputFile& file, std::string* first_bytes = nullptr);

// Whether a reader of this program reads the kind (ExporterLayout, Vrml97, Gzip).
bool IsReadable(FileKind kind);

// The user's text for a kind that is refused: "the file is empty",
// "not a VRML97 file (a PNG image)", ... Empty for a readable kind.
std::string RefusalText(FileKind kind);

// Throws NotAModelError with RefusalText for a kind that is refused; returns
// for a readable one.
void RefuseUnreadable(FileKind kind);

}  // namespace mesharo
