// Files from anywhere: binary junk, NUL bytes, blocks cut off by the end of
// the file, numbers and indices out of every range. Each import ends with a
// clear message naming its line (or imports what it can), leaves a model
// that every reader can take, and the next import of a good file works.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_support.h"
#include "layout/layout_messages.h"
#include "layout/number_rules.h"

namespace mesharo::hostile {
namespace {

using namespace std::string_literals;

const std::string kHeader = "\tappearance DEF Red Appearance {\n";
const std::string kMaterial =
    "\t\t\tdiffuseColor 0.8 0.4 0\n"
    "\t\t\tspecularColor 0.5 0.5 0.5\n"
    "\t\t\temissiveColor 0 0 0\n"
    "\t\t\tambientIntensity 0.2\n"
    "\t\t\tshininess 0.1\n"
    "\t\t\ttransparency 0\n";
// Lines 2 to 13 after kHeader: four points and four normals.
const std::string kSquareLists =
    "\t\t\tpoint [\n\t\t\t\t0 0 0,\n\t\t\t\t1 0 0,\n\t\t\t\t1 1 0,\n\t\t\t\t0 1 0\n\t\t\t]\n"
    "\t\t\tvector [\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1\n\t\t\t]\n";

// A part with the square's lists and one index row (its line is 15).
std::string WithIndexRow(const std::string& row) {
    return kHeader + kSquareLists + "\t\tcoordIndex [\n\t\t\t" + row + "\n\t\t]\n";
}

// A part whose first point row (line 3) is `row`.
std::string WithPointRow(const std::string& row) { return kHeader + "\t\t\tpoint [\n\t\t\t\t" + row + "\n\t\t\t]\n"; }

// Bytes of a fixed pseudo-random sequence without line feeds and blanks, so
// they form one line and one piece of text.
std::string Junk(std::size_t count) {
    std::string bytes;
    std::uint32_t state = 2463534242u;
    while (bytes.size() < count) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const char c = static_cast<char>(state & 0xFF);
        if (c != '\n' && c != ' ') bytes += c;
    }
    return bytes;
}

std::string CarriageReturnsOnly(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = '\r';
    }
    return text;
}

std::string AllByteValues(int times) {
    std::string bytes;
    for (int t = 0; t < times; ++t) {
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    }
    return bytes;
}

Outcome Float(std::string_view piece, int line) { return {"ConvertError", NotAFloatText(piece), line}; }
Outcome Integer(std::string_view piece, int line) { return {"ConvertError", NotAnIntegerText(piece), line}; }
Outcome Layout(std::string message, int line) { return {"LayoutError", std::move(message), line}; }
const Outcome kNone{"none", "", 0};

struct Case {
    const char* what;
    std::string bytes;
    Outcome expected;
    int parts;  // parts in the model afterwards
};

void RunCases(const std::vector<Case>& cases) {
    const test::ScratchFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "hostile.wrl";
        test::WriteFile(file, c.bytes);
        TModel model;
        EXPECT_EQ(ImportOutcome(model, file.string()), c.expected);
        EXPECT_EQ(model.DetailCount, c.parts);
        ExpectUsable(model);
        ExpectNextImportWorks(model, dir);
    }
}

TEST(HostileFiles, BinaryJunkAndNulBytes) {
    const std::string junk = Junk(4096);
    RunCases({
        {"every byte value: no line is in the layout", AllByteValues(64), kNone, 0},
        {"junk lines around a part", junk + "\n" + kHeader + junk + "\n" + kSquareLists + junk, kNone, 1},
        // The junk has no blank, so the first of the three numbers is empty.
        {"junk after diffuseColor", junk + "\n" + kHeader + "\t\t\tdiffuseColor " + junk + "\n", Float("", 3), 1},
        {"junk as a point row", kHeader + "\t\t\tpoint [\n" + junk + "\n", Float("", 3), 1},
        // The message travels as a C string: a NUL in it is written out.
        {"NUL inside a colour",
         kHeader + "\t\t\tdiffuseColor 0.8\0 0.4 0\n"s,
         {"ConvertError", "'0.8\\0' is not a valid floating point value", 2},
         1},
        {"NUL inside a point row",
         WithPointRow("0 0\0 0"s),
         {"ConvertError", "'0\\0' is not a valid floating point value", 3},
         1},
        {"NUL inside an index row",
         WithIndexRow("0, 1\0, 2, -1"s),
         {"ConvertError", "'1\\0' is not a valid integer value", 15},
         1},
        {"a piece of 5000 bytes is quoted by its first 256",
         WithPointRow("0 0 " + std::string(5000, 'z')),
         {"ConvertError", "'" + std::string(256, 'z') + "...' is not a valid floating point value", 3},
         1},
        {"NUL lines and a NUL in a keyword", "\0\0\0\n\0\n"s + kHeader + "\t\t\tpoi\0nt [\n\t\t\t\t0 0 0\n"s, kNone, 1},
        {"NUL bytes in a name", "\tappearance DEF R\0d Appearance {\n\tappearance USE R\0d\n"s, kNone, 1},
        {"a Ctrl-Z line ends the file before a bad line", kHeader + "\x1a\n\t\t\tdiffuseColor x\n", kNone, 1},
        {"a Ctrl-Z inside a line is a byte like any other", kHeader + "\t\t\tdiffuseColor \x1a 0 0\n", Float("\x1a", 2),
         1},
        // The header test takes the one line, and so does the material test,
        // which then reads the identifier as the first colour value.
        {"lone carriage returns only: one long line", CarriageReturnsOnly(kHeader + kMaterial), Float("Red", 1), 1},
    });
}

TEST(HostileFiles, TheFileEndsInsideEveryKindOfBlock) {
    RunCases({
        {"after the diffuse line", kHeader + "\t\t\tdiffuseColor 0.8 0.4 0\n", Float("", 3), 1},
        {"after the specular line", kHeader + kMaterial.substr(0, kMaterial.find("emissive") - 3), Float("", 4), 1},
        {"after the shininess line", kHeader + kMaterial.substr(0, kMaterial.find("transparency") - 3), Float("", 7),
         1},
        {"inside the diffuse line itself", kHeader + "\t\t\tdiffuseColor 0.8 0.4", Float("", 2), 1},
        {"inside a point list", kHeader + "\t\t\tpoint [\n\t\t\t\t0 0 0,\n", Float("", 4), 1},
        {"right after the point list opens", kHeader + "\t\t\tpoint [", Float("", 3), 1},
        {"inside a vector list", kHeader + "\t\t\tpoint [\n\t\t\t\t0 0 0\n\t\t\tvector [\n\t\t\t\t0 0 1,", Float("", 6),
         1},
        {"inside an index list", kHeader + kSquareLists + "\t\tcoordIndex [\n\t\t\t0, 1, 2, -1,\n", Integer("", 16), 1},
        {"inside an index row", kHeader + kSquareLists + "\t\tcoordIndex [\n\t\t\t0, 1, 2, -", Integer("", 15), 1},
        {"inside a header line", "\tappearance DEF Red Appear", kNone, 1},
        {"inside a reuse line", kHeader + "\tappearance USE Re", kNone, 1},
    });
}

TEST(HostileFiles, IndicesOutOfEveryRange) {
    RunCases({
        {"largest 32-bit index", WithIndexRow("0, 1, 2147483647, -1"), Layout(CornerOutOfRangeText(INT32_MAX, 4), 15),
         1},
        {"smallest 32-bit index", WithIndexRow("-2147483648, 1, 2, -1"), Layout(CornerOutOfRangeText(INT32_MIN, 4), 15),
         1},
        {"a -1 as a corner", WithIndexRow("0, -1, 2, -1"), Layout(CornerOutOfRangeText(-1, 4), 15), 1},
        {"hexadecimal -1", WithIndexRow("0, 1, $FFFFFFFF, -1"), Layout(CornerOutOfRangeText(-1, 4), 15), 1},
        {"one past the 32-bit range", WithIndexRow("0, 1, 2147483648, -1"), Integer("2147483648", 15), 1},
        {"one below the 32-bit range", WithIndexRow("-2147483649, 1, 2, -1"), Integer("-2147483649", 15), 1},
        {"2^32", WithIndexRow("4294967296, 1, 2, -1"), Integer("4294967296", 15), 1},
        {"twenty digits", WithIndexRow("0, 99999999999999999999, 2, -1"), Integer("99999999999999999999", 15), 1},
        {"33-bit hexadecimal", WithIndexRow("0, 1, $100000000, -1"), Integer("$100000000", 15), 1},
        {"a thousand leading zeros", WithIndexRow("0, " + std::string(1000, '0') + "1, 2, -1"), kNone, 1},
        {"a first corner without its normal",
         kHeader + "\t\t\tpoint [\n\t\t\t\t0 0 0,\n\t\t\t\t1 0 0,\n\t\t\t\t1 1 0\n\t\t\t]\n"
                   "\t\t\tvector [\n\t\t\t\t0 0 1\n\t\t\t]\n\t\tcoordIndex [\n\t\t\t2, 1, 0, -1\n\t\t]\n",
         Layout(NormalOutOfRangeText(2, 1), 11), 1},
    });
}

TEST(HostileFiles, NumbersOutOfEveryRange) {
    RunCases({
        // Past the double range is no error: an infinity, as IEEE rounding gives it.
        {"1e400", WithPointRow("1e400 0 0"), kNone, 1},
        {"-1e309 in a colour", kHeader + "\t\t\tdiffuseColor 0 -1e309 0\n", Float("", 3), 1},
        {"a 400-digit integer part", WithPointRow("0 1" + std::string(400, '0') + " 0"), kNone, 1},
        {"an exponent of many digits", WithPointRow("0 0 1e99999999999999999999"), kNone, 1},
        {"1e-400 is zero", WithPointRow("1e-400 -1e-400 0"), kNone, 1},
        {"ten thousand digits that make 1", WithPointRow("1" + std::string(10000, '0') + "e-10000 0 0"), kNone, 1},
        {"inf and nan are text", WithPointRow("inf nan 0"), Float("inf", 3), 1},
        {"shininess past the largest float",
         kHeader + kMaterial.substr(0, kMaterial.find("shininess") + 10) + "1e300\n\t\t\ttransparency 0\n", kNone, 1},
    });
}

}  // namespace
}  // namespace mesharo::hostile
