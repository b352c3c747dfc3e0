// What a file is, told from its first bytes: the signatures of other formats,
// the size of a binary STL, NUL bytes, and what each refusal says.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "model/errors.h"
#include "read/file_kind.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace mesharo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A binary STL of `triangles` triangles whose header begins with `header`.
std::string BinaryStl(std::uint32_t triangles, const std::string& header = "solid part") {
    // The header is padded with spaces, or cut, to exactly 80 bytes. The default header leaves no
    // NUL byte there, so the NULs come from the count and the triangle records.
    std::string bytes = header;
    bytes.resize(80, ' ');
    // The count goes out low byte first, whatever the machine's byte order: 2 becomes 02 00 00 00.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((triangles >> (8 * k)) & 0xFF));
    // Each triangle takes 50 bytes, so one triangle gives 80 + 4 + 50 = 134 bytes. The case one
    // byte short relies on this when it keeps 133. The size_t factor makes the product as wide as
    // the string's own sizes.
    bytes.append(std::size_t{50} * triangles, '\0');
    return bytes;
}

TEST(FileKind, SignaturesAndBytesTellWhatAFileIs) {
    struct Case {
        const char* what;
        // A std::string, since several cases hold NUL bytes. Their literals need the s suffix:
        // without it the text would end at the first NUL.
        std::string bytes;
        FileKind kind;
    };
    const std::string vrml = "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
    // Some rows check which rule wins. The STL whose header reads #VRML is 80 + 4 + 2 * 50 = 184
    // bytes long, and the size its count calls for outweighs the text it begins with.
    const Case cases[] = {
        {"nothing at all", "", FileKind::Empty},
        {"a PNG image", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, FileKind::Png},
        {"a PNG signature cut short is text", "\x89PNG\r\n", FileKind::NoVrmlText},
        {"a JPEG image", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, FileKind::Jpeg},
        {"a glTF binary", "glTF\x02\0\0\0\x0C\0\0\0"s, FileKind::GltfBinary},
        {"a ZIP archive", "PK\x03\x04\x14\0\0\0"s, FileKind::Zip},
        {"an empty ZIP archive", "PK\x05\x06"s + std::string(18, '\0'), FileKind::Zip},
        {"gzip-compressed", "\x1F\x8B\x08\0"s, FileKind::Gzip},
        {"a STEP file", "ISO-10303-21;\nHEADER;\n", FileKind::Step},
        {"STEP's header later in a text is no signature", "#VRML V2.0 utf8\n# ISO-10303-21;\n", FileKind::Vrml97},
        {"a binary STL of one triangle", BinaryStl(1), FileKind::BinaryStl},
        {"a binary STL of no triangle", BinaryStl(0), FileKind::BinaryStl},
        {"a binary STL whose header reads #VRML", BinaryStl(2, "#VRML V2.0 utf8"), FileKind::BinaryStl},
        {"a binary STL one byte short holds NUL bytes", BinaryStl(1).substr(0, 133), FileKind::Binary},
        {"a text STL", "solid part\nfacet normal 0 0 1\nendfacet\nendsolid part\n", FileKind::NoVrmlText},
        {"a NUL byte in a VRML text", "#VRML V2.0 utf8\nShape {\0}\n"s, FileKind::Binary},
        {"a NUL byte past the first 64 KiB is not looked for", vrml + std::string(kSniffBytes, ' ') + "\0"s,
         FileKind::Vrml97},
        {"a VRML97 text", vrml, FileKind::Vrml97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WhatBytesAre(c.bytes), c.kind);
        const test::ScratchFolder dir;
        // Every case is written under the same .wrl name, so only the bytes can tell the kinds
        // apart.
        const fs::path file = dir / "kind.wrl";
        test::WriteFile(file, c.bytes);
        EXPECT_EQ(WhatFileIs(file.string()), c.kind);
    }
}

TEST(FileKind, EveryKindNoReaderTakesIsRefusedWithItsName) {
    struct Case {
        FileKind kind;
        const char* text;  // empty: read
    };
    const Case cases[] = {
        {FileKind::Empty, "the file is empty"},
        {FileKind::ExporterLayout, ""},
        {FileKind::Vrml97, ""},
        {FileKind::Gzip, ""},
        {FileKind::NoVrmlText, "not a VRML97 file (no #VRML header)"},
        {FileKind::Png, "not a VRML97 file (a PNG image)"},
        {FileKind::Jpeg, "not a VRML97 file (a JPEG image)"},
        {FileKind::GltfBinary, "not a VRML97 file (a glTF binary)"},
        {FileKind::Zip, "not a VRML97 file (a ZIP archive)"},
        {FileKind::Step, "not a VRML97 file (a STEP file)"},
        {FileKind::BinaryStl, "not a VRML97 file (a binary STL)"},
        {FileKind::Binary, "not a VRML97 file (it holds NUL bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RefusalText(c.kind), c.text);
        // An empty refusal text and being readable must go together, so a kind cannot be refused
        // without a reason.
        EXPECT_EQ(IsReadable(c.kind), std::string(c.text).empty());
        if (IsReadable(c.kind)) {
            EXPECT_NO_THROW(RefuseUnreadable(c.kind));
            continue;
        }
        try {
            RefuseUnreadable(c.kind);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test through GoogleTest.
            ADD_FAILURE() << "not refused";
        } catch (const NotAModelError& error) {
            EXPECT_STREQ(error.what(), c.text);
            EXPECT_EQ(error.line(), 0);
        }
    }
}

TEST(FileKind, AFolderIsNamedAsOne) {
    const test::ScratchFolder dir;
    try {
        WhatFileIs(dir.string());
        ADD_FAILURE() << "a folder was read";
    } catch (const IoError& error) {
        // One side is a std::string, so EXPECT_EQ compares the characters and not the pointers.
        EXPECT_EQ(error.what(), dir.string() + " is a folder, not a model file");
    }
}

}  // namespace
}  // namespace mesharo
