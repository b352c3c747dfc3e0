#include "vrml97/vrml_parser.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vrml97/scene_walk.h"
#include "vrml97/vrml_fields.h"

using namespace mesharo;

namespace {

const std::string kHeader = "#VRML V2.0 utf8\n";

VrmlScene parse(const std::string& body, std::vector<std::string>* warnings = nullptr) {
    return ParseVrml(kHeader + body, [&](const std::string& m, int line) {
        if (warnings) warnings->push_back(std::to_string(line) + ": " + m);
    });
}

struct HeaderCase {
    const char* text;
    bool ok;
    const char* message;
};

TEST(VrmlHeader, AcceptsVrml97AndClassicX3dAndRefusesTheRestOnLineOne) {
    const HeaderCase cases[] = {
        {"#VRML V2.0 utf8\n", true, ""},
        {"#VRML V2.0 utf8 CosmoWorlds V1.0\r\n", true, ""},
        {"\xEF\xBB\xBF#VRML V2.0 utf8\n", true, ""},
        {"#X3D V3.2 utf8\nPROFILE Interchange\n", true, ""},
        {"#VRML V1.0 ascii\nSeparator {}\n", false,
         "VRML 1.0 file: only VRML97 files (first line \"#VRML V2.0 utf8\") can be normalised"},
        {"#Inventor V2.1 ascii\n", false,
         "Open Inventor file: only VRML97 files (first line \"#VRML V2.0 utf8\") can be normalised"},
        {"", false, "the file is empty: not a VRML97 file"},
        {"\x1f\x8b\x08\x00", false, "the file is gzip-compressed: unpack it first (for example with gunzip)"},
        {"solid cube\nfacet normal 0 0 1\n", false, "not a VRML97 file: the first line is not \"#VRML V2.0 utf8\""},
        {"Shape {}\n#VRML V2.0 utf8\n", false, "not a VRML97 file: the first line is not \"#VRML V2.0 utf8\""},
    };
    for (const HeaderCase& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(ParseVrml(c.text)) << c.text;
            continue;
        }
        try {
            ParseVrml(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const VrmlError& e) {
            EXPECT_EQ(e.line(), 1);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(VrmlParser, KeepsFieldsByTheSyntaxOfTheirValues) {
    VrmlScene s = parse(
        "Unknown { a 1 2 3 b \"s\" c TRUE d [ FALSE TRUE ] e NULL f [ ] g [ 1, 2, 3 ] "
        "h Child { x 1 } i [ Child {} USE K ] j [\"p\" \"q\"] }\n");
    ASSERT_EQ(s.roots.size(), 1u);
    const VrmlNode& n = *s.roots[0];
    EXPECT_EQ(n.type, "Unknown");
    EXPECT_EQ(n.field("a")->numbers, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(n.field("b")->strings, (std::vector<std::string>{"s"}));
    EXPECT_EQ(n.field("c")->bools, (std::vector<bool>{true}));
    EXPECT_EQ(n.field("d")->bools, (std::vector<bool>{false, true}));
    ASSERT_EQ(n.field("e")->nodes.size(), 1u);
    EXPECT_EQ(n.field("e")->nodes[0], nullptr);
    EXPECT_TRUE(n.field("f")->numbers.empty() && n.field("f")->nodes.empty());
    EXPECT_EQ(n.field("g")->numbers.size(), 3u);
    EXPECT_EQ(n.field("h")->nodes[0]->type, "Child");
    ASSERT_EQ(n.field("i")->nodes.size(), 2u);
    EXPECT_EQ(n.field("i")->nodes[1], nullptr);  // USE K names nothing: taken as NULL, with a warning
    EXPECT_EQ(n.field("j")->strings.size(), 2u);
    EXPECT_EQ(n.field("missing"), nullptr);
}

// Runs of numbers are read straight from the text: each run must end on the
// first other token, whatever stands around the numbers.
TEST(VrmlParser, RunsOfNumbersEndOnTheFirstOtherToken) {
    VrmlScene s = parse(
        "Unknown { a [ 1 # ] in a comment\n 2 3 4 ] b [ 1 2 Child { c [ 5 ] } 3 0x1F, -.5 ]\r"
        "d -1 +2 0x10 .5e1 e 7\r\n f [ 8 TRUE 9 ] g [\n] h 1e-999 }\n");
    ASSERT_EQ(s.roots.size(), 1u);
    const VrmlNode& n = *s.roots[0];
    EXPECT_EQ(n.field("a")->numbers, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(n.field("b")->numbers, (std::vector<double>{1, 2, 3, 31, -0.5}));
    ASSERT_EQ(n.field("b")->nodes.size(), 1u);
    EXPECT_EQ(n.field("b")->nodes[0]->field("c")->numbers, (std::vector<double>{5}));
    EXPECT_EQ(n.field("d")->numbers, (std::vector<double>{-1, 2, 16, 5}));
    EXPECT_EQ(n.field("d")->line, 4);
    EXPECT_EQ(n.field("e")->numbers, (std::vector<double>{7}));
    EXPECT_EQ(n.field("f")->numbers, (std::vector<double>{8, 9}));
    EXPECT_EQ(n.field("f")->bools, (std::vector<bool>{true}));
    EXPECT_EQ(n.field("f")->line, 5);
    EXPECT_TRUE(n.field("g")->numbers.empty());
    EXPECT_EQ(n.field("h")->numbers, (std::vector<double>{0}));
}

// A list read in one pass gives every number the value, bit for bit, that
// the word on its own gives.
TEST(VrmlParser, NumbersInARunReadAsTheirWordsAlone) {
    const std::vector<std::string> words = {"0",
                                            "-0",
                                            "+.5",
                                            "1.e2",
                                            "00012.500",
                                            "-0.000",
                                            "0x1F",
                                            "-0X10",
                                            "1e+3",
                                            "2E-2",
                                            "3e022",
                                            "3e023",
                                            "1e0300",
                                            "1e-999",
                                            "9007199254740993",
                                            "12345678901234567890",
                                            "0.1234567890123456789",
                                            "1234567890123456789.5",
                                            "4.35",
                                            "-50",
                                            "1e22",
                                            "1e-22",
                                            "5e-324",
                                            "1.7976931348623157e308"};
    std::string list;
    for (const std::string& w : words) list += w + (list.size() % 3 ? ",\t" : " ");
    VrmlScene s = parse("Unknown { a [ " + list + "] b " + list + "}\n");
    for (const char* field : {"a", "b"}) {
        const std::vector<double>& got = s.roots.at(0)->field(field)->numbers;
        ASSERT_EQ(got.size(), words.size()) << field;
        for (size_t i = 0; i < words.size(); ++i) {
            double alone = 0;
            ASSERT_TRUE(ParseVrmlNumber(words[i], alone)) << words[i];
            EXPECT_EQ(std::bit_cast<uint64_t>(got[i]), std::bit_cast<uint64_t>(alone)) << field << " " << words[i];
        }
    }
    // In any list, and in an index list, whose integers are read their own way.
    for (const char* opening : {"Unknown { a [ 1 2 ", "IndexedFaceSet { coordIndex [ 1 2 "}) {
        for (const char* bad : {"1e", "1e+", "1.2.3", "1e5x", "-", "+-1", "0x", "1_"}) {
            try {
                parse(opening + std::string(bad) + " ] }");
                ADD_FAILURE() << "accepted " << bad << " in " << opening;
            } catch (const VrmlError& e) {
                EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a number")
                    << bad << " in " << opening;
            }
        }
    }
}

// Index lists written as plain integers are kept as 32-bit integers. Read
// through the typed readers, every list gives what the same text gives in a
// field kept as doubles: the same doubles bit for bit, the same integers,
// the same error. (A word that is no number in an index list: with the
// other words above.)
TEST(VrmlParser, IndexListsOfPlainIntegersAreKeptAsIntegersAndReadLikeDoubles) {
    struct Case {
        const char* list;
        bool integers;  // kept as integers
    };
    const Case cases[] = {
        {"0, 1, 2, -1, 2, 3, 0, -1", true},
        {"0 1 2 -1 # a comment ] with a bracket\r\n 3 4\r5 -1,\t6,7,8", true},
        {"2147483647 -2147483648 007 -0012", true},
        {"", false},
        {"-0 1 2", false},      // -0 keeps its sign as a double
        {"1 2 -0", false},      // ... also after a run of integers
        {"+3 1 2", false},      // a sign the plain form has not
        {"1 2 0x10 3", false},  // hexadecimal: read as a double, an integer all the same
        {"1 2 3.0 4", false},   // an integer written as a decimal
        {"1 2 1e2", false},
        {"1 2 2147483648", false},  // past 32 bits: refused by the reader
        {"1 -2147483649", false},
        {"12345678901 1", false},
        {"1 2 3.5", false},      // no integer at all
        {"1 2 \"a\" 3", false},  // mixed with other items
        {"1 2 TRUE", true},      // a run of integers, then another item: refused as ever
        {"0 1 2 -1 0x0 1 2 -1 3 4 5", false},
    };
    for (const Case& c : cases) {
        const std::string list = std::string("[ ") + c.list + " ]";
        VrmlScene s = parse("IndexedFaceSet {\n coordIndex " + list + "\n a " + list + " }\n");
        const VrmlNode& n = *s.roots.at(0);
        const VrmlValue& kept = *n.field("coordIndex");
        const VrmlValue& doubles = *n.field("a");
        EXPECT_EQ(!kept.integers.empty(), c.integers) << c.list;
        EXPECT_TRUE(kept.integers.empty() || kept.numbers.empty()) << c.list;
        EXPECT_TRUE(doubles.integers.empty()) << c.list;
        EXPECT_EQ(kept.line, 3) << c.list;
        EXPECT_EQ(kept.strings, doubles.strings) << c.list;
        EXPECT_EQ(kept.bools, doubles.bools) << c.list;

        std::vector<double> scratch;
        auto numbersOf = [&](const char* field) -> std::vector<double> {
            try {
                return MfNumbers(n, field, 1, scratch);
            } catch (const VrmlError&) {
                return {-99};  // both refuse it: the messages name the field, so only the refusal is compared
            }
        };
        const std::vector<double> a = numbersOf("coordIndex"), b = numbersOf("a");
        ASSERT_EQ(a.size(), b.size()) << c.list;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(a[i]), std::bit_cast<uint64_t>(b[i])) << c.list << " #" << i;

        auto integersOf = [&](const char* field) -> std::string {
            std::vector<int32_t> held;
            try {
                std::string out;
                for (int32_t i : MfInt32(n, field, held)) out += std::to_string(i) + " ";
                return out;
            } catch (const VrmlError& e) {
                // On the line of the value: the two values stand on lines of their own.
                return std::string(e.what()).substr(std::string(e.what()).find(" of the")) + " line " +
                       std::to_string(e.line() - n.field(field)->line);
            }
        };
        EXPECT_EQ(integersOf("coordIndex"), integersOf("a")) << c.list;
    }
}

TEST(VrmlParser, NamesMayStartWithADigitAsSomeExportersWriteThem) {
    VrmlScene s = parse("DEF 3D_Part Transform { }\nGroup { children USE 3D_Part }\n");
    ASSERT_EQ(s.roots.size(), 2u);
    EXPECT_EQ(s.roots[0]->defName, "3D_Part");
    EXPECT_EQ(s.roots[1]->field("children")->nodes[0], s.roots[0]);
}

TEST(VrmlParser, UseSharesTheDefinedNodeAndAnUnknownNameIsAWarning) {
    std::vector<std::string> warnings;
    VrmlScene s = parse("DEF A Coordinate { point [ 0 0 0 ] }\nGroup { children [ USE A USE B ] }\n", &warnings);
    ASSERT_EQ(s.roots.size(), 2u);
    const auto& kids = s.roots[1]->field("children")->nodes;
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0], s.roots[0]);
    EXPECT_EQ(kids[0]->defName, "A");
    EXPECT_EQ(kids[1], nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "3: USE B names no node defined before it; ignored");
}

TEST(VrmlParser, SkipsRoutesScriptDeclarationsAndX3dHeaderStatements) {
    VrmlScene s = ParseVrml(
        "#X3D V3.0 utf8\nPROFILE Immersive\nCOMPONENT Geometry3D:2\nMETA \"a\" \"b\"\nUNIT length metre 1\n"
        "DEF S Script { eventIn SFTime touch field SFNode target USE T exposedField SFFloat k 2 "
        "url \"javascript: function touch() {}\" }\n"
        "DEF T TimeSensor {}\n"
        "ROUTE T.touchTime TO S.touch\n"
        "Group { ROUTE a.b TO c.d children [] }\n"
        "IMPORT inl.x AS y\nEXPORT S AS z\n");
    ASSERT_EQ(s.roots.size(), 3u);
    EXPECT_EQ(s.roots[0]->field("k")->numbers, (std::vector<double>{2}));
    EXPECT_EQ(s.roots[0]->field("touch"), nullptr);
    EXPECT_EQ(s.roots[2]->type, "Group");
}

struct SyntaxCase {
    const char* body;  // after the header line
    int line;
    const char* message;
};

TEST(VrmlParser, SyntaxErrorsNameTheLineAndTheReason) {
    const SyntaxCase cases[] = {
        {"Shape {\n  geometry IndexedFaceSet {\n", 4,
         "the file ends inside the IndexedFaceSet node that starts on line 3"},
        {"Group { children [\n Shape {}\n", 4,
         "the file ends inside the list of the field children that starts on line 2"},
        {"Shape\n[ ]", 3, "expected '{' after the node type Shape, found '['"},
        {"}\n", 2, "unexpected '}' at the top level of the file"},
        {"Shape { 12 }", 2, "expected a field name in the Shape node, found the number 12"},
        {"Shape {\n appearance }", 3, "expected a value for the field appearance of the Shape node, found '}'"},
        {"Group { children [ 1 { ] }", 2, "unexpected '{' in the list of the field children of the Group node"},
        {"DEF 12 Shape {}", 2, "expected a node name after DEF, found the number 12"},
        {"ROUTE a.b c.d", 2, "expected TO in a ROUTE, found 'c.d'"},
        {"Shape { geometry IS g }", 2, "IS outside a PROTO body"},
        {"PROTO P [ field SFFloat a 1 ] { Transform { scale IS b } }", 2, "IS b names nothing that PROTO P declares"},
        {"PROTO P [ bogus SFFloat a 1 ] { Group {} }", 2,
         "expected field, exposedField, eventIn or eventOut in the interface of PROTO P, found 'bogus'"},
        {"PROTO P [ ] { Group {}\n", 3, "the file ends inside the body of PROTO P that starts on line 2"},
        {"Transform {\n translation 1 1.2.3 0 }", 3, "'1.2.3' is not a number"},
        {"Coordinate { point [ 0 0 0,\n 1e999 0 0 ] }", 3, "'1e999' is not a number"},
        {"\n12abc { }", 3, "'12abc' is not a number"},
        {"Coordinate { point [ 1 # ]\n 2,\r 3 0x1F\n ] x [ 1 2\n\"s\" { ] }", 6,
         "unexpected '{' in the list of the field x of the Coordinate node"},
        {"Coordinate { point [ 1 2\r\n 3 4 5 1.2.3 ] }", 3, "'1.2.3' is not a number"},
    };
    for (const SyntaxCase& c : cases) {
        try {
            parse(c.body);
            ADD_FAILURE() << "accepted " << c.body;
        } catch (const VrmlError& e) {
            EXPECT_EQ(e.line(), c.line) << c.body;
            EXPECT_STREQ(e.what(), c.message) << c.body;
        }
    }
}

TEST(VrmlParser, RefusesNestingDeeperThanItCanWalk) {
    std::string deep;
    for (int i = 0; i < 1100; ++i) deep += "Group { children ";
    deep += "Group {}";
    for (int i = 0; i < 1100; ++i) deep += " }";
    EXPECT_THROW(parse(deep), VrmlError);
    // USE can chain groups deeper than any one of them is written.
    // (Defined inside a Switch that draws none of them, then drawn once.)
    std::string chain = "Switch { choice [ DEF A0 Transform { children Shape { geometry Box {} } }\n";
    for (int i = 1; i < 1100; ++i)
        chain += "DEF A" + std::to_string(i) + " Transform { children USE A" + std::to_string(i - 1) + " }\n";
    chain += "] }\nGroup { children USE A1099 }\n";
    try {
        CollectShapes(parse(chain));
        ADD_FAILURE() << "a chain of 1100 groups was walked";
    } catch (const VrmlError& e) {
        EXPECT_STREQ(e.what(), "the scene nests or reuses its nodes too deeply to be drawn");
        EXPECT_EQ(e.line(), 1000);  // refused as it is read, where it passes the depth a walk draws
    }
}

// VRML97 writes integers in hexadecimal, never floats: an integer field
// reads "0x1F", a float field refuses it as it refuses any word that is no
// number, at the line of the word.
TEST(VrmlFields, HexadecimalIsAnIntegerAndFloatFieldsRefuseIt) {
    const char* const shape_with = "Shape { appearance Appearance { material Material { %s } } geometry %s }";
    const auto text = [&](const std::string& material, const std::string& geometry) {
        std::string out = shape_with;
        out.replace(out.find("%s"), 2, material);
        out.replace(out.find("%s"), 2, geometry);
        return out;
    };
    const std::string box = "Box { }";
    const std::string faces =
        "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0,\n0 1 0 ] } coordIndex [ %s ] }";
    const auto with_index = [&](const std::string& index) {
        std::string out = faces;
        return out.replace(out.find("%s"), 2, index);
    };
    // Read: index lists and SFInt32, also past a first run of plain integers.
    for (const std::string& good :
         {text("", with_index("0x0 0x1 0X2 -1")), text("", with_index("0 1 2 -1 0x2 0x1 0 -1")),
          "Switch { whichChoice 0x0 choice " + text("", box) + " }"}) {
        const std::vector<MeshShape> shapes = CollectShapes(parse(good));
        ASSERT_EQ(shapes.size(), 1u) << good;
        EXPECT_FALSE(shapes[0].triangles.empty()) << good;
    }
    struct Case {
        std::string text;
        int line;
        std::string word;
    };
    const Case refused[] = {
        {text("transparency 0xFFFFFFFFFFFFFFFF", box), 2, "0xFFFFFFFFFFFFFFFF"},
        {text("diffuseColor 1 0x0 0", box), 2, "0x0"},
        {"Transform {\n translation 0 0 0x10 children " + text("", box) + " }", 3, "0x10"},
        {text("", "Sphere { radius -0x1 }"), 2, "-0x1"},
        {text("", "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0,\n0 0x1 0 ] } coordIndex [ 0 1 2 ] }"), 3,
         "0x1"},
    };
    for (const Case& c : refused) {
        try {
            CollectShapes(parse(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const VrmlError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_EQ(std::string(e.what()), "'" + c.word + "' is not a number: hexadecimal is for integer fields only")
                << c.text;
        }
    }
}

// What a file holds is counted as it is read, numbers and what holds them,
// and a file past the limit is refused at the line where the count passed it,
// before the rest is read. The least limit, for a limit of one triangle, is
// 10,000,000 numbers.
TEST(VrmlParser, AFileHoldsNoMoreNumbersThanTheLimitAllows) {
    const SceneLimits limits{1};
    ASSERT_EQ(limits.maxNumbers(), 10'000'000);
    std::string row;
    for (int k = 0; k < 1'000'000; ++k) row += k % 2 ? "1 " : "0 ";
    const auto points = [&](int rows, const std::string& more) {
        std::string text = kHeader + "Coordinate { point [\n";
        for (int r = 0; r < rows; ++r) text += row + "\n";
        return text + more + "] }\n";
    };
    // The scene itself (its node and field) counts too: 60 less than the rows.
    std::string last_row;
    for (int k = 0; k < 1'000'000 - kNodeNumbers - kFieldNumbers; ++k) last_row += "0 ";
    const std::string most = points(9, last_row);
    EXPECT_EQ(ParseVrml(most, {}, limits).numbers, 10'000'000);
    struct Case {
        std::string text;
        int line;
    };
    std::string nodes = kHeader + "Group { children [\n";
    for (int k = 0; k < 10'000'000 / (kNodeNumbers + kEntryNumbers) + 1; ++k)
        nodes += k % 1000 ? "Group { } " : "Group { }\n";
    std::string strings = kHeader + "WorldInfo { info [\n";
    for (int k = 0; k < 10'000'000 / kStringNumbers + 1; ++k) strings += "\"\"\n";
    const Case refused[] = {
        {points(11, ""), 12},  // with the node and its field, the 9,999,941st number passes it
        {nodes, 388},          // the outer Group, then 26 a Group in the list: the 384,615th, on line 388
        {strings, 2 + (10'000'000 - kNodeNumbers) / kStringNumbers + 1},
    };
    for (const Case& c : refused) {
        try {
            ParseVrml(c.text, {}, limits);
            ADD_FAILURE() << "accepted";
        } catch (const VrmlError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_STREQ(e.what(),
                         "the file holds more than 10000000 numbers; the limit is 14 for every triangle of "
                         "the triangle limit, a node counting as 24 and a field as 36 (--max-triangles N "
                         "raises it)");
        }
    }
    // A file read after others (an inlined one) has what they left.
    try {
        ParseVrml(kHeader + "Coordinate { point [ 0 0 0 ] }", {}, limits, 10'000'000 - 10);
        ADD_FAILURE() << "accepted";
    } catch (const VrmlError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("the files read hold more than 10000000 numbers;", 0), 0u) << e.what();
    }
}

TEST(VrmlProto, AnInstanceBecomesTheBodyWithItsFieldsBound) {
    VrmlScene s = parse(
        "PROTO Joint [\n"
        "  exposedField SFVec3f translation 0 0 0\n"
        "  exposedField MFNode children []\n"
        "  exposedField SFString name \"\"\n"
        "  eventIn MFNode addChildren\n"
        "]\n"
        "{\n"
        "  Transform { translation IS translation children IS children addChildren IS addChildren }\n"
        "  Script { }\n"
        "}\n"
        "DEF WAIST Joint { translation 1 2 3 children [ Shape {} ] name \"w\" }\n"
        "Joint { }\n");
    ASSERT_EQ(s.roots.size(), 2u);
    const VrmlNode& a = *s.roots[0];
    EXPECT_EQ(a.type, "Transform");
    EXPECT_EQ(a.protoName, "Joint");
    EXPECT_EQ(a.defName, "WAIST");
    EXPECT_EQ(a.line, 12);
    EXPECT_EQ(a.field("translation")->numbers, (std::vector<double>{1, 2, 3}));
    ASSERT_EQ(a.field("children")->nodes.size(), 1u);
    EXPECT_EQ(a.field("children")->nodes[0]->type, "Shape");
    EXPECT_EQ(a.field("addChildren"), nullptr);  // an event carries no value
    const VrmlNode& b = *s.roots[1];
    EXPECT_EQ(b.field("translation")->numbers, (std::vector<double>{0, 0, 0}));  // the declared default
    EXPECT_TRUE(b.field("children")->nodes.empty());
}

TEST(VrmlProto, NestedPrototypesBindThroughBothLevelsAndKeepTheirOwnNames) {
    std::vector<std::string> warnings;
    VrmlScene s = parse(
        "PROTO Inner [ field SFVec3f s 1 1 1 field MFNode kids [] ] {\n"
        "  DEF Shared Transform { scale IS s children IS kids }\n"
        "}\n"
        "PROTO Outer [ field SFVec3f size 2 2 2 field SFNode look NULL ] {\n"
        "  Group { children [\n"
        "    Inner { s IS size kids [ Shape { appearance IS look } ] }\n"
        "    Inner { }\n"
        "  ] }\n"
        "}\n"
        "DEF Shared Material {}\n"
        "Outer { size 3 3 3 look Appearance { material USE Shared } }\n"
        "Outer { bogus 1 }\n",
        &warnings);
    ASSERT_EQ(s.roots.size(), 3u);
    const VrmlNode& g = *s.roots[1];
    EXPECT_EQ(g.type, "Group");
    const auto& kids = g.field("children")->nodes;
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->defName, "Shared");  // the body's DEF, apart from the file's
    EXPECT_EQ(kids[0]->field("scale")->numbers, (std::vector<double>{3, 3, 3}));
    const VrmlNode& shape = *kids[0]->field("children")->nodes[0];
    const VrmlNode& look = *shape.field("appearance")->nodes[0];
    EXPECT_EQ(look.field("material")->nodes[0], s.roots[0]);
    EXPECT_EQ(kids[1]->field("scale")->numbers, (std::vector<double>{1, 1, 1}));
    // The second instance: defaults of the outer prototype reach the inner one.
    const VrmlNode& g2 = *s.roots[2];
    EXPECT_EQ(g2.field("children")->nodes[0]->field("scale")->numbers, (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(g2.field("children")->nodes[0]->field("children")->nodes[0]->field("appearance")->nodes[0], nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "13: PROTO Outer declares no field bogus; its value is ignored");
}

TEST(VrmlProto, InstancesCopyWhatTheyBindAndShareTheRest) {
    VrmlScene s = parse(
        "PROTO P [ field SFFloat k 1 ] {\n"
        "  Transform { children [ DEF X Group {} USE X Shape { geometry Sphere { radius IS k } } ] scale IS k }\n"
        "}\n"
        "P { k 2 } P { k 3 }\n");
    ASSERT_EQ(s.roots.size(), 2u);
    EXPECT_NE(s.roots[0].get(), s.roots[1].get());
    const auto& kids0 = s.roots[0]->field("children")->nodes;
    const auto& kids1 = s.roots[1]->field("children")->nodes;
    ASSERT_EQ(kids0.size(), 3u);
    ASSERT_EQ(kids1.size(), 3u);
    EXPECT_EQ(kids0[0], kids0[1]);  // USE within one copy stays shared
    EXPECT_EQ(kids0[0], kids1[0]);  // nothing bound below: one node for both instances
    ASSERT_NE(kids0[2], kids1[2]);  // the radius is bound: a copy each
    auto radius = [](const VrmlNodePtr& shape) { return shape->field("geometry")->nodes[0]->field("radius")->numbers; };
    EXPECT_EQ(radius(kids0[2]), (std::vector<double>{2}));
    EXPECT_EQ(radius(kids1[2]), (std::vector<double>{3}));
}

// The limit on copies counts what an instance copies to bind its fields:
// the fields of its own node (which stands for the text that wrote it), and
// below it each node that binds, its fields and the lists of nodes that hold
// it. A limit of 2,000,000 triangles allows the least number, 100,000.
TEST(VrmlProto, OnlyWhatBindsBelowAnInstanceCountsAgainstTheCopyLimit) {
    const SceneLimits limits{2'000'000};
    ASSERT_EQ(limits.maxProtoCopies(), 100'000);
    std::string flat = kHeader + "PROTO T [ field SFVec3f at 0 0 0 ] { Transform { translation IS at } }\n";
    for (int i = 0; i < 12'000; ++i) flat += "T { at " + std::to_string(i) + " 0 0 }\n";
    EXPECT_EQ(ParseVrml(flat, {}, limits).roots.size(), 12'000u);

    // Four a time: the Group's field, its list of one, the Transform and its field.
    std::string nested =
        kHeader + "PROTO U [ field SFVec3f at 0 0 0 ] { Group { children Transform { translation IS at } } }\n";
    for (int i = 0; i < 25'001; ++i) nested += "U { }\n";
    try {
        ParseVrml(nested, {}, limits);
        ADD_FAILURE() << "accepted";
    } catch (const VrmlError& e) {
        EXPECT_EQ(e.line(), 2 + 25'001);  // the instance that passed the limit
        EXPECT_STREQ(e.what(),
                     "the PROTO instances of the file copy more than 100000 nodes, fields and list entries to "
                     "bind their fields; the limit is one for every 20 triangles of the triangle limit "
                     "(--max-triangles N raises it)");
    }

    // What binds nothing is shared, however big: a body of 5,000 children
    // instanced 5,000 times copies 5,000 fields.
    std::string wide = kHeader + "PROTO W [ ] { Group { children [";
    for (int i = 0; i < 5'000; ++i) wide += " Group { }";
    wide += " ] } }\n";
    for (int i = 0; i < 5'000; ++i) wide += "W { }\n";
    const VrmlScene scene = ParseVrml(wide, {}, limits);
    ASSERT_EQ(scene.roots.size(), 5'000u);
    EXPECT_EQ(scene.roots[0]->field("children"), scene.roots[4'999]->field("children"));
    // One of them binding copies the list for each instance, and counts it.
    std::string wide_bound =
        kHeader + "PROTO W [ field SFVec3f at 0 0 0 ] { Group { children [ Transform { translation IS at }";
    for (int i = 0; i < 5'000; ++i) wide_bound += " Group { }";
    wide_bound += " ] } }\n";
    for (int i = 0; i < 5'000; ++i) wide_bound += "W { }\n";
    try {
        ParseVrml(wide_bound, {}, limits);
        ADD_FAILURE() << "accepted";
    } catch (const VrmlError& e) {
        EXPECT_EQ(e.line(), 2 + 20);  // 5,004 a time
    }
}

// A chain of prototypes, each instancing the one before, is read in time
// that grows with its length, not its square: whether a body binds is known
// from the making of its nodes, not from walking what they expand to. A chain
// deeper than any walk draws is refused where it passes that depth, and so
// is a chain of DEF/USE: freeing nodes stacked 100,000 deep would overflow
// the stack.
TEST(VrmlProto, AChainOfPrototypesExpandsOnceEachAndStopsWhereNoWalkCouldDrawIt) {
    const auto chain = [](int length) {
        std::string text = kHeader + "PROTO P0 [ ] { Shape { geometry Box { } } }\n";
        for (int i = 1; i < length; ++i)
            text += "PROTO P" + std::to_string(i) + " [ ] { Group { children P" + std::to_string(i - 1) + " { } } }\n";
        return text + "P" + std::to_string(length - 1) + " { }\n";
    };
    const VrmlScene scene = ParseVrml(chain(999));
    ASSERT_EQ(scene.roots.size(), 1u);
    EXPECT_EQ(scene.roots[0]->protoName, "P998");
    EXPECT_EQ(scene.roots[0]->height, 1'000);
    std::string uses = kHeader + "DEF N0 Group { }\n";
    for (int i = 1; i < 100'000; ++i)
        uses += "DEF N" + std::to_string(i) + " Group { children USE N" + std::to_string(i - 1) + " }\n";
    // The first node to stand 1,001 high: the body of P999 (a Group on P998's
    // Shape and Box), and N1000.
    for (const auto& [text, line] : {std::pair{chain(100'000), 1'001}, std::pair{uses, 1'002}}) {
        try {
            ParseVrml(text);
            ADD_FAILURE() << "accepted";
        } catch (const VrmlError& e) {
            EXPECT_EQ(e.line(), line);
            EXPECT_STREQ(e.what(), "the scene nests or reuses its nodes too deeply to be drawn");
        }
    }
}

TEST(VrmlProto, AnExternprotoInstanceIsRefusedWhenTheWalkReachesIt) {
    const std::string text = kHeader +
                             "EXTERNPROTO Gear [ field SFFloat teeth ] [ \"parts.wrl#Gear\" \"urn:x\" ]\n"
                             "Switch { choice [ Gear { teeth 3 } ] }\n"  // never drawn: no error
                             "Transform {\n"
                             "  children [\n"
                             "    Gear { teeth 12 }\n"
                             "  ]\n"
                             "}\n";
    VrmlScene s = ParseVrml(text);
    try {
        CollectShapes(s);
        ADD_FAILURE() << "the instance was not refused";
    } catch (const VrmlError& e) {
        EXPECT_EQ(e.line(), 6);
        EXPECT_STREQ(e.what(),
                     "cannot expand this Gear instance: EXTERNPROTO Gear (line 2) is defined in another file "
                     "(parts.wrl#Gear), which the converter does not open");
    }
}

}  // namespace
