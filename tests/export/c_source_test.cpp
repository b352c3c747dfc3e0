// The pieces of the C source: identifiers from part names, float and string
// literals. The whole files are compiled and drawn by tests/programs.
#include "export/c_source.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "model/codepage.h"
#include "tests/reader/reader_test_support.h"

using namespace mesharo;

namespace {

// Each part gets a name and nothing else, so its triangle and material lists stay empty.
// DetailCount is set from the list at the end, which keeps the two in step.
TModel namedParts(const std::vector<std::string>& utf8_names) {
    TModel model;
    for (const std::string& name : utf8_names) {
        TDetail part;
        part.Name = name;
        model.Details.push_back(part);
    }
    model.DetailCount = static_cast<int32_t>(model.Details.size());
    return model;
}

// The float a C compiler makes of the literal: strtof's rule, which
// from_chars follows, after the suffix is taken off.
float readBack(const std::string& literal) {
    // Only finite literals belong here: INFINITY and NAN carry no suffix. The checks are EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(literal.back(), 'f') << literal;
    const std::string number = literal.substr(0, literal.size() - 1);
    float value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    EXPECT_EQ(result.ec, std::errc()) << literal;
    // from_chars stops without an error at the first character it cannot use, so the end pointer
    // must be checked as well, or trailing junk would pass.
    EXPECT_EQ(result.ptr, number.data() + number.size()) << literal;
    return value;
}

}  // namespace

TEST(CSource, IdentifiersFromNames) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> ids;
    };
    // Names are compared within one model, so the order inside a case matters. Lid, lid and LID
    // all reduce to "lid" and become lid, lid_2 and lid_3; the fourth name reduces to lid_2, which
    // is taken, and becomes lid_2_2.
    const Case cases[] = {
        {{"Name0", "Name1"}, {"name0", "name1"}},
        {{"Корпус", "Крышка"}, {"korpus", "kryshka"}},
        {{"Щётка", "Объём", "Жёлтый Цех", "Юла-Я"}, {"shchetka", "obem", "zheltyy_tsekh", "yula_ya"}},
        {{"Їжак і Ґанок", "Єдність", "Ўсход"}, {"yizhak_i_ganok", "yednist", "uskhod"}},
        {{"  two  words!  ", "3D part", "a--b"}, {"two_words", "3d_part", "a_b"}},
        {{"", "???", "€"}, {"part", "part_2", "part_3"}},
        {{"Lid", "lid", "LID", "lid_2"}, {"lid", "lid_2", "lid_3", "lid_2_2"}},
        {{std::string(60, 'x') + "y"}, {std::string(40, 'x')}},
        {{std::string(39, 'x') + " y"}, {std::string(39, 'x')}},  // cut at the gap, no "_" left at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PartIdentifiers(namedParts(c.names)), c.ids) << c.names[0];
    }
}

TEST(CSource, FloatLiterals) {
    struct Case {
        float value;
        const char* literal;
    };
    // The text is compared, not the value, since 0.0f == -0.0f would hide a lost sign. A whole
    // number keeps its point because 1f is not a C literal, while 1e+10f is one through its
    // exponent.
    const Case cases[] = {
        {0.0f, "0.f"},
        {-0.0f, "-0.f"},
        {1.0f, "1.f"},
        {100.0f, "100.f"},
        {0.1f, "0.1f"},
        {0.8f, "0.8f"},
        {-123.456f, "-123.456f"},
        {16777216.0f, "16777216.f"},
        {1e10f, "1e+10f"},
        {FLT_MAX, "3.4028235e+38f"},
        {FLT_MIN, "1.1754944e-38f"},
        {std::numeric_limits<float>::denorm_min(), "1e-45f"},
        {std::numeric_limits<float>::infinity(), "INFINITY"},
        {-std::numeric_limits<float>::infinity(), "-INFINITY"},
        {std::numeric_limits<float>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatLiteral(c.value), c.literal);
}

// Every finite float, of every exponent, reads back to itself.
TEST(CSource, FloatLiteralsReadBackExactly) {
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        // Random bits reach every sign and exponent, denormals included. An exponent field of all
        // ones, about one draw in 256, is an infinity or a NaN and is skipped.
        const auto value = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        const std::string literal = FloatLiteral(value);
        // Comparing bits tells -0.0 from 0.0, which == would not.
        EXPECT_EQ(std::bit_cast<uint32_t>(readBack(literal)), std::bit_cast<uint32_t>(value)) << literal;
    }
}

TEST(CSource, StringLiterals) {
    struct Case {
        std::string text;
        const char* literal;
    };
    // The case with a NUL passes its length, 3, since the string would otherwise end at the NUL.
    // Its literal is split in two so that the 1 is not read as part of the octal escape.
    const Case cases[] = {
        {"Name0", "\"Name0\""},
        {"Кор", "\"\\320\\232\\320\\276\\321\\200\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"?\?=", "\"\\?\\?=\""},  // no trigraph in the output
        {std::string("a\0"
                     "1",
                     3),
         "\"a\\0001\""},  // octal of three digits: the 1 stays a character
        {"tab\there", "\"tab\\011here\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(StringLiteral(c.text), c.literal);
}

// The material's arrays: doubles narrowed to floats, the diffuse alpha
// 1 - transparency, and zeros for a part without a material.
TEST(CSource, MaterialArrays) {
    TModel model = namedParts({"A", "B"});
    // The last two arguments are shininess 0.25 and transparency 0.75, so the diffuse alpha
    // expected below is 1 - 0.75 = 0.25. Part B is left without a material.
    readertest::SetMaterial(model.Details[0], {0.8, 0.2, 0.2}, {0.5, 0.5, 0.5}, {0, 0, 0.1}, 0.2, 0.25f, 0.75f);
    const std::string source = MakeCSource(model, "m.h").source;
    for (const char* line : {"static const GLfloat mesharo_diffuse_a[4] = {0.8f, 0.2f, 0.2f, 0.25f};",
                             "static const GLfloat mesharo_specular_a[4] = {0.5f, 0.5f, 0.5f, 1.f};",
                             "static const GLfloat mesharo_emission_a[4] = {0.f, 0.f, 0.1f, 1.f};",
                             "static const GLfloat mesharo_ambient_a[4] = {0.2f, 0.2f, 0.2f, 1.f};",
                             "static const GLfloat mesharo_shininess_a[1] = {0.25f};",
                             "static const GLfloat mesharo_diffuse_b[4] = {0.f, 0.f, 0.f, 1.f};",
                             "    glMaterialfv(GL_FRONT, GL_DIFFUSE, mesharo_diffuse_a);",
                             "    glMaterialfv(GL_FRONT, GL_SHININESS, mesharo_shininess_b);"}) {
        EXPECT_NE(source.find(line), std::string::npos) << line;
    }
    // Both parts hold finite numbers, so nothing in the source needs the INFINITY or NAN of
    // math.h.
    EXPECT_EQ(source.find("math.h"), std::string::npos);
}

// Only a .c ending is replaced. Another ending stays and .h is added after it, so model.cpp gives
// model.cpp.h.
TEST(CSource, HeaderBesideTheSource) {
    EXPECT_EQ(CHeaderPath("out/model.c"), "out/model.h");
    EXPECT_EQ(CHeaderPath("model"), "model.h");
    EXPECT_EQ(CHeaderPath("model.cpp"), "model.cpp.h");
}
