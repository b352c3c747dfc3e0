/*
 * Feeds small VRML texts and a few data files to the importer and checks the model it builds. The
 * import is line driven: a header line adds a part and makes it current, a reuse line makes an
 * earlier part current again, and a material block or a point, vector or coordIndex list then goes
 * to the current part. Triangles are built when an index row is read, from the most recent point
 * and normal lists, so those lists have to come first. Columns, not field names, decide where
 * numbers start, hence the exact indentation in the texts. Failing imports are compared by message
 * and line number, and the model they leave behind is checked as well.
 */
#include "layout/vrml_import.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import_test_support.h"
#include "layout/number_rules.h"
#include "support/comma_locale.h"

namespace mesharo {
namespace {

using test::ExpectConsistent;
using test::FailureOf;
using test::Import;
using test::Lines;

// One character of indentation is part of the header's form; the same line with two tabs is not
// taken as a header.
const char* const kHeaderRed = "\tappearance DEF Red Appearance {";

// The material block of the worked example, tab-indented.
std::string MaterialBlock(std::string_view diffuse = "0.8 0.4 0") {
    return Lines({"\t\t\tdiffuseColor " + std::string(diffuse), "\t\t\tspecularColor 0.5 0.5 0.5",
                  "\t\t\temissiveColor 0 0 0", "\t\t\tambientIntensity 0.2", "\t\t\tshininess 0.1",
                  "\t\t\ttransparency 0"});
}

// Joins rows in the way a list needs: each row but the last ends in a comma, and that comma is
// what makes the importer read another row. Rows "0, 1, 2" and "1, 2, 3" with the end ", -1"
// become "0, 1, 2, -1," and "1, 2, 3, -1".
std::string ListRows(const std::string& indent, const std::vector<std::string>& rows, const std::string& end) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += indent + rows[i] + end + (i + 1 < rows.size() ? "," : "") + "\n";
    }
    return text;
}

// A point list, a vector list and a coordIndex list in the exporter layout.
std::string Geometry(const std::vector<std::string>& points, const std::vector<std::string>& normals,
                     const std::vector<std::string>& triangles) {
    // Point and vector rows are indented by four characters and index rows by three, the widths
    // the importer cuts off. The last row has no comma, so the closing bracket lines fall to the
    // import loop and are not read as rows.
    return "\t\t\tpoint [\n" + ListRows("\t\t\t\t", points, "") + "\t\t\t]\n" + "\t\t\tvector [\n" +
           ListRows("\t\t\t\t", normals, "") + "\t\t\t]\n" + "\t\tcoordIndex [\n" +
           ListRows("\t\t\t", triangles, ", -1") + "\t\t]\n";
}

// The first entry of each list a material block sets.
struct MaterialValues {
    // Colours include their fourth component, which the file does not hold and the importer sets
    // to 1.
    TRGBA diffuse, specular, emission, ambient;
    float shininess, transparency;
};

void ExpectMaterial(const TDetail& part, const MaterialValues& want) {
    // Has to stop the helper on failure, because the entries read below do not exist in a part
    // without a material.
    ASSERT_TRUE(part.HasMaterial());
    EXPECT_EQ(part.Diffuse[0], want.diffuse);
    EXPECT_EQ(part.Specular[0], want.specular);
    EXPECT_EQ(part.Emission[0], want.emission);
    EXPECT_EQ(part.Ambient[0], want.ambient);
    EXPECT_EQ(part.Shininess[0], want.shininess);
    EXPECT_EQ(part.Transparency[0], want.transparency);
}

// Corners of a square of side 10, all different, so a vertex tells which index it came from.
const std::vector<std::string> kSquarePoints = {"0 0 0", "10 0 0", "10 10 0", "0 10 0"};
// Four different directions in the order of the points, so that a wrong normal index shows.
const std::vector<std::string> kSquareNormals = {"0 0 1", "0 0.6 0.8", "0.6 0 0.8", "0 -0.6 0.8"};

// --- the worked examples ---------------------------------------------------

TEST(MaterialBlock, WorkedExample) {
    const TModel model = Import(std::string(kHeaderRed) + "\n" + MaterialBlock());
    ASSERT_EQ(model.DetailCount, 1);
    ASSERT_EQ(model.Details.size(), 1u);
    // CurrentDetail counts from 1 while Details is indexed from 0: the value 1 means Details[0],
    // and 0 is left for a model without a current part.
    EXPECT_EQ(model.CurrentDetail, 1);
    const TDetail& part = model.Details[0];
    EXPECT_EQ(part.DefName, "Red");
    ASSERT_TRUE(part.HasMaterial());
    EXPECT_EQ(part.Diffuse, (std::vector<TRGBA>{{0.8, 0.4, 0, 1}}));
    EXPECT_EQ(part.Specular, (std::vector<TRGBA>{{0.5, 0.5, 0.5, 1}}));
    EXPECT_EQ(part.Emission, (std::vector<TRGBA>{{0, 0, 0, 1}}));
    // The file gives a single ambient intensity, which is spread over red, green and blue.
    EXPECT_EQ(part.Ambient, (std::vector<TRGBA>{{0.2, 0.2, 0.2, 1}}));
    EXPECT_EQ(part.Shininess, std::vector<float>{0.1f});
    EXPECT_EQ(part.Transparency, std::vector<float>{0.0f});
    // Color is derived from the diffuse colour. The literal pins the packing itself, where a call
    // to PackColor would agree with any change made to it.
    EXPECT_EQ(part.Color, 32766);
    EXPECT_EQ(part.TriangleCount, 0);
    EXPECT_EQ(part.PointCount, 0);
    EXPECT_EQ(part.NormalCount, 0);
    EXPECT_TRUE(part.Name.empty());
}

TEST(GeometryLists, WorkedExampleAndItsReuseContinuation) {
    TModel model;
    ImportVrml(model, test::DataPath("two-geometries-with-reuse.wrl"));
    ASSERT_EQ(model.DetailCount, 2);
    ExpectConsistent(model);
    const TDetail& red = model.Details[0];
    EXPECT_EQ(red.DefName, "Red");
    EXPECT_EQ(red.Color, 32766);
    // Seven is the sum over the point lists read into this part, not the length of the last one.
    EXPECT_EQ(red.PointCount, 7);
    EXPECT_EQ(red.NormalCount, 7);
    ASSERT_EQ(red.TriangleCount, 3);
    // One normal per triangle is stored, already looked up, so this list runs parallel to VertexA,
    // VertexB and VertexC.
    EXPECT_EQ(red.Normals, (std::vector<TVec3>{{0, 0, 1}, {0.6, 0, 0.8}, {0, 0, 1}}));
    EXPECT_EQ(red.VertexA, (std::vector<TVec3>{{0, 0, 0}, {10, 10, 0}, {3, 3, 3}}));
    EXPECT_EQ(red.VertexB, (std::vector<TVec3>{{10, 0, 0}, {0, 10, 0}, {2, 2, 2}}));
    EXPECT_EQ(red.VertexC, (std::vector<TVec3>{{10, 10, 0}, {0, 0, 0}, {1, 1, 1}}));

    const TDetail& blue = model.Details[1];
    EXPECT_EQ(blue.DefName, "Blue");
    // Blue comes after Red and yet stays empty: the triangle with corners 3 3 3, 2 2 2 and 1 1 1
    // was appended to Red, the part made current again.
    EXPECT_FALSE(blue.HasMaterial());
    EXPECT_EQ(blue.Color, 0);
    EXPECT_EQ(blue.TriangleCount, 0);
    EXPECT_EQ(blue.PointCount, 0);
}

TEST(LineReading, LineEndsDoNotChangeTheModel) {
    TModel lf;
    ImportVrml(lf, test::DataPath("two-geometries-with-reuse.wrl"));
    // Carriage returns are dropped wherever they stand, and a Ctrl-Z at the start of a line ends
    // the import loop, so these variants have to give the model of the plain file.
    for (const char* name : {"crlf-line-ends.wrl", "lone-cr-inside-lines.wrl", "ctrl-z-ends-the-file.wrl"}) {
        SCOPED_TRACE(name);
        TModel other;
        ImportVrml(other, test::DataPath(name));
        test::ExpectSameModel(other, lf);
    }
}

// --- shape header and reuse lines -------------------------------------------

TEST(ShapeHeader, ColumnsAndTheDefName) {
    // The name expected for a line that is no header is not looked at.
    struct Case {
        const char* line;
        bool is_header;
        const char* def_name;
    };
    // The name is cut by length: the first 16 characters and the last 13 go, so a line of length L
    // leaves L - 29. The usual Red line has 32 characters and leaves 3; one trailing blank makes
    // it 33 and the name "Red ". Lines of 29 or fewer still make a part, with an empty name. The
    // first column may be a tab or a blank.
    const Case cases[] = {
        {"\tappearance DEF Red Appearance {", true, "Red"},
        {" appearance DEF Red Appearance {", true, "Red"},
        {"\tappearance DEF Red Appearance { ", true, "Red "},  // a trailing blank lengthens it
        {"\tappearance DEF Red\tAppearance {", true, "Red"},
        {"\tappearance DEF R Appearance {", true, "R"},  // L = 30
        {"\tappearance DEF  Appearance {", true, ""},    // L = 29
        {"\tappearance DEF", true, ""},
        {"\tappearance DEFxRed Appearance {", true, "Red"},        // column 16 is not examined
        {"\tappearance DEF Деталь Appearance {", true, "Деталь"},  // bytes, whatever they are
        {"\t\tappearance DEF Red Appearance {", false, ""},        // indented by two
        {"appearance DEF Red Appearance {", false, ""},
        {"\tAppearance DEF Red Appearance {", false, ""},
        {"\tappearance def Red Appearance {", false, ""},
        {"\tappearance Appearance {", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TModel model = Import(Lines({c.line}));
        // Stops the test before Details[0] is read from a model without parts.
        ASSERT_EQ(model.DetailCount, c.is_header ? 1 : 0);
        if (c.is_header) {
            EXPECT_EQ(model.Details[0].DefName, c.def_name);
        }
    }
}

TEST(ShapeHeader, OneIndentedByTwoLeavesTheShapesWithThePartBefore) {
    // The second line fails the header test by its extra tab, so no part is added and the geometry
    // after it still belongs to Red.
    const TModel model = Import(std::string(kHeaderRed) + "\n" + "\t\tappearance DEF Blue Appearance {\n" +
                                Geometry(kSquarePoints, kSquareNormals, {"0, 1, 2"}));
    ASSERT_EQ(model.DetailCount, 1);
    EXPECT_EQ(model.Details[0].TriangleCount, 1);
}

TEST(ShapeHeader, SameNameMakesTwoPartsAndReuseSelectsTheLater) {
    // Names need not be unique. Of the two parts called Red, the reuse line picks the second, so
    // CurrentDetail becomes 2 and the triangle lands in Details[1].
    const TModel model =
        Import(Lines({kHeaderRed, kHeaderRed, "\tappearance DEF Blue Appearance {", "\tappearance USE Red"}) +
               Geometry({"0 0 0", "1 0 0", "0 1 0"}, {"0 0 1"}, {"0, 1, 2"}));
    ASSERT_EQ(model.DetailCount, 3);
    EXPECT_EQ(model.CurrentDetail, 2);
    EXPECT_EQ(model.Details[0].TriangleCount, 0);
    EXPECT_EQ(model.Details[1].TriangleCount, 1);
    EXPECT_EQ(model.Details[2].TriangleCount, 0);
}

TEST(ReuseLine, TheIdentifierRunsToTheEndOfTheLine) {
    struct Case {
        const char* reuse_line;
        int32_t current;  // after the reuse line; Blue (2) was current before it
    };
    // An identifier that matches no part is not an error: the current part simply stays Blue. The
    // match is exact, in case, in length and in trailing blanks.
    const Case cases[] = {
        {"\tappearance USE Red", 1},   {" appearance USE Red", 1},
        {"\tappearance USE Red ", 2},  // "Red " is no part's name
        {"\tappearance USE Re", 2},    {"\tappearance USE red", 2},
        {"\t\tappearance USE Red", 2},  // not a reuse line
        {"\tappearance USExRed", 1},    // column 16 is not examined
        {"\tappearance USE Ghost", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reuse_line);
        const TModel model = Import(Lines({kHeaderRed, "\tappearance DEF Blue Appearance {", c.reuse_line}));
        EXPECT_EQ(model.CurrentDetail, c.current);
    }
    // A trailing blank on both lines matches; an empty identifier matches an empty DefName.
    EXPECT_EQ(Import(Lines({"\tappearance DEF Red Appearance { ", "\tappearance DEF Blue Appearance {",
                            "\tappearance USE Red "}))
                  .CurrentDetail,
              1);
    // Both lines stop right after the keyword. The header makes a part with an empty name, and the
    // bare reuse line finds it.
    EXPECT_EQ(
        Import(Lines({"\tappearance DEF", "\tappearance DEF Blue Appearance {", "\tappearance USE"})).CurrentDetail, 1);
}

// --- the material block -------------------------------------------------------

TEST(MaterialBlock, ValuesAcceptedAroundTheNumbers) {
    // Extra blanks may stand before the last number of a colour and after it, and around the
    // single values, because the number rule trims blanks. Signs, lone points and exponents are
    // accepted here as in any other number.
    const TModel model = Import(Lines({kHeaderRed, "\t\t\tdiffuseColor 0.8 0.4 0 ", "\t\t\tspecularColor 1 2  3",
                                       "\t\t\temissiveColor .5 5. -0", "\t\t\tambientIntensity  0.25 ",
                                       "\t\t\tshininess    1e-1", "\t\t\ttransparency +0.5  "}));
    ExpectMaterial(model.Details[0],
                   {{0.8, 0.4, 0, 1}, {1, 2, 3, 1}, {0.5, 5, 0, 1}, {0.25, 0.25, 0.25, 1}, 0.1f, 0.5f});
}

TEST(MaterialBlock, ShininessAndTransparencyAreRoundedToFloats) {
    struct Case {
        const char* text;
        float value;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Texts are read as doubles and then rounded to float. The step above the largest float would
    // be about 2.03e31, so the border lies near 3.40282357e38: 3.4028235e38 falls back to the
    // maximum and 3.402823669e38 goes to infinity. Overflow is no error, and 1e-50 is below the
    // least float and becomes 0.
    const Case cases[] = {
        {"0.1", 0.1f},
        {"0.30000001192092896", 0.3f},
        {"1e-50", 0.0f},
        {"3.4028234663852886e38", std::numeric_limits<float>::max()},
        {"3.4028235e38", std::numeric_limits<float>::max()},  // past the largest float by less than half a step
        {"3.402823669e38", inf},                              // by more
        {"1e39", inf},
        {"-1e39", -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text goes into both fields, so the two must round alike.
        const TModel model =
            Import(Lines({kHeaderRed, "\t\t\tdiffuseColor 0.8 0.4 0", "\t\t\tspecularColor 0.5 0.5 0.5",
                          "\t\t\temissiveColor 0 0 0", "\t\t\tambientIntensity 0.2",
                          std::string("\t\t\tshininess ") + c.text, std::string("\t\t\ttransparency ") + c.text}));
        EXPECT_EQ(model.Details[0].Shininess[0], c.value);
        EXPECT_EQ(model.Details[0].Transparency[0], c.value);
    }
}

TEST(MaterialBlock, FieldNamesAreNotExamined) {
    // The numbers are found by column: 17 for diffuse, 18 for specular and emissive, 21 for
    // ambient. In the first line three x, "diffuse", five points and another x fill 16 columns, so
    // 0.1 starts at the 17th. Adding or removing one filler character would cut into a number or
    // leave filler in front of it.
    const TModel model = Import(
        Lines({kHeaderRed, "xxxdiffuse.....x0.1 0.2 0.3", "#################0.4 0.5 0.6",
               "                 0.7 0.8 0.9", "ambientIntensity....1", "\t\t\tshininess 2", "\t\t\ttransparency 3"}));
    ExpectMaterial(model.Details[0],
                   {{0.1, 0.2, 0.3, 1}, {0.4, 0.5, 0.6, 1}, {0.7, 0.8, 0.9, 1}, {1, 1, 1, 1}, 2.0f, 3.0f});
}

TEST(MaterialBlock, TheTestIsCaseSensitiveAndFindsTheWordAnywhere) {
    // Had the block been started, the import would fail, since the text ends where the next five
    // lines should be. That it succeeds without a material shows that the line was passed over.
    EXPECT_FALSE(Import(Lines({kHeaderRed, "\t\t\tDiffuseColor 0.8 0.4 0"})).Details[0].HasMaterial());
    EXPECT_FALSE(Import(Lines({kHeaderRed, "\t\t\tDIFFUSE 0.8 0.4 0"})).Details[0].HasMaterial());
    // The word stands in the middle of the line, but the numbers still have to begin at column 17.
    const TModel model = Import(Lines({kHeaderRed, "abc diffuse abc 0.1 0.2 0.3", "\t\t\tspecularColor 0.5 0.5 0.5",
                                       "\t\t\temissiveColor 0 0 0", "\t\t\tambientIntensity 0.2", "\t\t\tshininess 0.1",
                                       "\t\t\ttransparency 0"}));
    EXPECT_EQ(model.Details[0].Diffuse[0], (TRGBA{0.1, 0.2, 0.3, 1}));
}

TEST(MaterialBlock, LaterBlockOverwritesAndAFailedOneKeepsTheEarlier) {
    TModel model;
    const std::string text = std::string(kHeaderRed) + "\n" + MaterialBlock() + "\tappearance DEF Blue Appearance {\n" +
                             "\tappearance USE Red\n" + MaterialBlock("1 1 1") + "\tappearance USE Red\n" +
                             MaterialBlock("0.5 0.5 x");
    // The failing line is 17: header 1, block 2 to 7, Blue 8, reuse 9, block 10 to 15, reuse 16,
    // and then the diffuse line.
    EXPECT_EQ(FailureOf(model, text), test::FloatError("x", 17));
    ASSERT_EQ(model.DetailCount, 2);
    const TDetail& red = model.Details[0];
    // Two components of the failed line were good numbers, yet nothing of them is stored: the
    // values of the block before remain.
    EXPECT_EQ(red.Diffuse[0], (TRGBA{1, 1, 1, 1}));
    EXPECT_EQ(red.Color, PackColor(1, 1, 1));
    // A second block replaces the entry and does not append another.
    EXPECT_EQ(red.Specular.size(), 1u);
    EXPECT_FALSE(model.Details[1].HasMaterial());
}

TEST(MaterialBlock, AFailedFirstBlockLeavesOneZeroEntryInEachList) {
    TModel model;
    EXPECT_EQ(FailureOf(model, Lines({kHeaderRed, "\t\t\tdiffuseColor 0.8 0.4 0"})), test::FloatError("", 3));
    ASSERT_EQ(model.DetailCount, 1);
    const TDetail& part = model.Details[0];
    // The diffuse line itself was read without error, and its entry is still zero: values reach
    // the part after the whole block has been read. The one-entry lists are there before that, so
    // a failed block leaves them zeroed and Color at 0.
    EXPECT_EQ(part.Diffuse, std::vector<TRGBA>(1));
    EXPECT_EQ(part.Specular, std::vector<TRGBA>(1));
    EXPECT_EQ(part.Emission, std::vector<TRGBA>(1));
    EXPECT_EQ(part.Ambient, std::vector<TRGBA>(1));
    EXPECT_EQ(part.Shininess, std::vector<float>(1));
    EXPECT_EQ(part.Transparency, std::vector<float>(1));
    EXPECT_EQ(part.Color, 0);
}

// Lines that the block reads for itself never pass through the line tests.
TEST(MaterialBlock, ItsLinesAreNotTestedAsShapeHeaders) {
    // The specular line here has the form of a header, but its first 17 characters are skipped as
    // a field name and 0.5 is read from column 18. The count of one part confirms it.
    const TModel model = Import(
        Lines({kHeaderRed, "\t\t\tdiffuseColor 0.8 0.4 0", "\tappearance DEF x0.5 0.5 0.5", "\t\t\temissiveColor 0 0 0",
               "\t\t\tambientIntensity 0.2", "\t\t\tshininess 0.1", "\t\t\ttransparency 0"}));
    ASSERT_EQ(model.DetailCount, 1);
    EXPECT_EQ(model.Details[0].Specular[0], (TRGBA{0.5, 0.5, 0.5, 1}));
}

// After the block the current line is the transparency text alone, so the
// list tests of the same pass do not see the word "point" of the diffuse line:
// the point list read before stays the most recent one.
TEST(MaterialBlock, LaterTestsOfThePassSeeOnlyTheTransparencyText) {
    const std::string text =
        std::string(kHeaderRed) + "\n" + "\t\t\tpoint [\n" + ListRows("\t\t\t\t", kSquarePoints, "") +
        "pointdiffuseCol 0.8 0.4 0\n" + "\t\t\tspecularColor 0.5 0.5 0.5\n" + "\t\t\temissiveColor 0 0 0\n" +
        "\t\t\tambientIntensity 0.2\n" + "\t\t\tshininess 0.1\n" + "\t\t\ttransparency 0\n" + "\t\t\tvector [\n" +
        ListRows("\t\t\t\t", kSquareNormals, "") + "\t\tcoordIndex [\n\t\t\t0, 1, 2, -1\n";
    // Were "point" in the diffuse line tested, it would empty the point list, as any trigger line
    // without rows does, and corner 0 would then be out of range.
    const TModel model = Import(text);
    EXPECT_EQ(model.Details[0].Color, 32766);
    EXPECT_EQ(model.Details[0].TriangleCount, 1);
    EXPECT_EQ(model.Details[0].PointCount, 4);
}

// --- the lists ---------------------------------------------------------------

TEST(GeometryLists, TriangleTakesTheNormalAtItsFirstCorner) {
    const TModel model =
        Import(std::string(kHeaderRed) + "\n" +
               Geometry(kSquarePoints, {"1 0 0", "2 0 0", "3 0 0", "4 0 0"}, {"3, 0, 1", "1, 2, 3", "2, 3, 0"}));
    // The x of each normal is its index plus 1. The triangles start at corners 3, 1 and 2, which
    // gives 4, 2 and 3; the normals at the other two corners are not used.
    EXPECT_EQ(model.Details[0].Normals, (std::vector<TVec3>{{4, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
}

TEST(GeometryLists, OnlyTheFirstCornerNeedsANormal) {
    // The normal list has one row while the corners go up to 3. Only index 0, the first corner, is
    // looked up there; the others need a point and nothing more.
    const TModel model = Import(std::string(kHeaderRed) + "\n" + Geometry(kSquarePoints, {"0 0 1"}, {"0, 3, 2"}));
    EXPECT_EQ(model.Details[0].TriangleCount, 1);
}

// Indices start again from 0 with each new list, while the counters add up over the part: 4 + 3
// points and 4 + 3 normals.
TEST(GeometryLists, TwoGeometriesInOnePartReferToTheirOwnLists) {
    const TModel model = Import(std::string(kHeaderRed) + "\n" + Geometry(kSquarePoints, kSquareNormals, {"0, 1, 2"}) +
                                Geometry({"5 5 5", "6 6 6", "7 7 7"}, {"1 0 0", "0 1 0", "0 0 1"}, {"2, 1, 0"}));
    const TDetail& part = model.Details[0];
    EXPECT_EQ(part.PointCount, 7);
    EXPECT_EQ(part.NormalCount, 7);
    ASSERT_EQ(part.TriangleCount, 2);
    // Index 2 means the third row of the second list, 7 7 7. Counted through the whole part it
    // would be 10 10 0 from the first one.
    EXPECT_EQ(part.VertexA[1], (TVec3{7, 7, 7}));
    EXPECT_EQ(part.VertexC[1], (TVec3{5, 5, 5}));
    EXPECT_EQ(part.Normals[1], (TVec3{0, 0, 1}));
}

TEST(GeometryLists, IndexRowWithOrWithoutTrailingCommaIsTheSameTriangle) {
    const TModel model =
        Import(std::string(kHeaderRed) + "\n" + "\t\t\tpoint [\n" + ListRows("\t\t\t\t", kSquarePoints, "") +
               "\t\t\tvector [\n" + ListRows("\t\t\t\t", kSquareNormals, "") +
               "\t\tcoordIndex [\n\t\t\t3, 2, 1, -1,\n\t\t\t3, 2, 1, -1\n");
    // The comma on the first row does no more than announce the second; its corners are the same.
    const TDetail& part = model.Details[0];
    ASSERT_EQ(part.TriangleCount, 2);
    EXPECT_EQ(part.VertexA[0], part.VertexA[1]);
    EXPECT_EQ(part.VertexB[0], part.VertexB[1]);
    EXPECT_EQ(part.VertexC[0], (TVec3{10, 0, 0}));
    EXPECT_EQ(part.VertexC[1], (TVec3{10, 0, 0}));
}

TEST(GeometryLists, RowLayoutsThatAreTaken) {
    struct Case {
        const char* point_row;  // the last row of a one-row point list
        TVec3 point;
    };
    // The first four characters of a row are skipped, whatever they are. In the row with a
    // carriage return that character goes first, leaving three tabs and "11 2 3"; the skip then
    // takes the first 1, and x is 1. Had the columns been cut before, x would be 11.
    const Case point_cases[] = {
        {"\t\t\t\t1 2 3", {1, 2, 3}},
        {"    1 2 3", {1, 2, 3}},
        {"abcd1 2 3", {1, 2, 3}},  // the indentation is not examined
        {"\t\t\t\t1 2 3   ", {1, 2, 3}},
        {"\t\t\t\t1 2  3", {1, 2, 3}},  // extra blanks stay in front of z
        {"\t\t\t\t-1.5 +2e1 .25", {-1.5, 20, 0.25}},
        {"\t\t\t\r11 2 3", {1, 2, 3}},  // carriage returns are dropped before the columns are cut
        {"\t\t\t\t1 2 3\r", {1, 2, 3}},
        {"\t\t\t\t0.1234567890123456789 -00.5 12345678901234567890",
         {0.1234567890123456789, -0.5, 12345678901234567890.0}},
    };
    for (const Case& c : point_cases) {
        SCOPED_TRACE(c.point_row);
        const TModel model = Import(Lines({kHeaderRed, "\t\t\tpoint [", c.point_row, "\t\t\tvector [", "\t\t\t\t0 0 1",
                                           "\t\tcoordIndex [", "\t\t\t0, 0, 0, -1"}));
        // The index row uses point 0 for all three corners; a triangle without area is accepted.
        ASSERT_EQ(model.Details[0].TriangleCount, 1);
        EXPECT_EQ(model.Details[0].VertexA[0], c.point);
    }
    // Blanks (and a comma) after z on a row that goes on.
    const TModel commas =
        Import(Lines({kHeaderRed, "\t\t\tpoint [", "\t\t\t\t1 2 3  ,", "\t\t\t\t4 5 6", "\t\t\tvector [",
                      "\t\t\t\t0 0 1,", "\t\t\t\t0 0 1", "\t\tcoordIndex [", "\t\t\t1, 0, 1, -1"}));
    // Index 1 is the second point, so the first corner shows that the comma after the blanks
    // carried the list on to another row.
    EXPECT_EQ(commas.Details[0].VertexA[0], (TVec3{4, 5, 6}));
    EXPECT_EQ(commas.Details[0].VertexB[0], (TVec3{1, 2, 3}));

    struct IndexCase {
        const char* index_row;
        TIndex3 corners;
    };
    // Three characters are skipped in front, one after each comma, and the last four are the
    // unseen terminator, five with a comma behind it. So in "+3,-0,+2" the minus and the second
    // plus are the skipped characters, and 3, 0 and 2 remain. A second blank after a comma stays
    // with the number, which the integer rule allows.
    const IndexCase index_cases[] = {
        {"\t\t\t0, 1, 2, -1", {0, 1, 2}},     {"\t\t\t0, 1, 2, -1,", {0, 1, 2}},
        {"\t\t\t  0,  1,  2, -1", {0, 1, 2}},                                        // blanks in front of a number
        {"\t\t\t0, 1, 2xxxx", {0, 1, 2}},                                            // the terminator is not examined
        {"\t\t\t0, 1, 2yyyy,", {0, 1, 2}},    {"\t\t\t$0, x1, 0X2, -1", {0, 1, 2}},  // hexadecimal forms
        {"\t\t\t+3,-0,+2, -1", {3, 0, 2}},  // the character after a comma is skipped unseen
        {"\t\t\r11, 2, 3, -1", {1, 2, 3}},  // carriage returns are dropped before the columns are cut
        {"\t\t\t1, 2, 3, -1\r", {1, 2, 3}},   {"\t\t\t0001, 2, 3, -1", {1, 2, 3}},
    };
    const std::vector<TVec3> points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    for (const IndexCase& c : index_cases) {
        SCOPED_TRACE(c.index_row);
        // The added row 3, 3, 3 becomes a triangle just when the row under test ends in a comma.
        // Otherwise the list is over and the import loop passes it by.
        const TModel model =
            Import(std::string(kHeaderRed) + "\n" + "\t\t\tpoint [\n" + ListRows("\t\t\t\t", kSquarePoints, "") +
                   "\t\t\tvector [\n" + ListRows("\t\t\t\t", kSquareNormals, "") + "\t\tcoordIndex [\n" + c.index_row +
                   "\n" + "\t\t\t3, 3, 3, -1\n");
        const TDetail& part = model.Details[0];
        // A row that ends with "," goes on to the next row.
        ASSERT_EQ(part.TriangleCount, std::string_view(c.index_row).back() == ',' ? 2 : 1);
        EXPECT_EQ(part.VertexA[0], points[static_cast<std::size_t>(c.corners.a)]);
        EXPECT_EQ(part.VertexB[0], points[static_cast<std::size_t>(c.corners.b)]);
        EXPECT_EQ(part.VertexC[0], points[static_cast<std::size_t>(c.corners.c)]);
    }
}

TEST(GeometryLists, KeywordsAreCaseSensitive) {
    const TModel model =
        Import(Lines({kHeaderRed, "\t\t\tPoint [", "\t\t\t\t0 0 0,", "\t\t\tVector [", "\t\t\t\t0 0 1,",
                      "\t\tCoordIndex [", "\t\ttexCoordIndex [", "\t\t\t0, 0, 0, -1,", "\t\t]"}));
    const TDetail& part = model.Details[0];
    EXPECT_EQ(part.PointCount, 0);
    EXPECT_EQ(part.NormalCount, 0);
    EXPECT_EQ(part.TriangleCount, 0);
}

TEST(GeometryLists, TriggerLineWithoutRowsChangesNoCounterButEmptiesTheList) {
    TModel model;
    const std::string text = std::string(kHeaderRed) + "\n" + "\t\t\tpoint [\n" +
                             ListRows("\t\t\t\t", kSquarePoints, "") + "\t\t\tvector [\n" +
                             ListRows("\t\t\t\t", kSquareNormals, "") + "\tDEF Cam Viewpoint {\n" +
                             "\t\tcoordIndex [\n\t\t\t0, 1, 2, -1\n";
    EXPECT_EQ(FailureOf(model, text), test::Layout("Corner index 0 is out of range: the point list has 0 rows", 14));
    // The counter keeps the 4 points read earlier although the current list is empty; it must not
    // be used as the size of that list.
    EXPECT_EQ(model.Details[0].PointCount, 4);
    ExpectConsistent(model);

    // Numbers on the trigger line itself are not read. All three lists stay empty, and with no
    // index row there is no range error either.
    const TModel one_line = Import(std::string(kHeaderRed) + "\n" + "\t\t\tpoint [ 0 0 0, 1 1 1 ]\n" +
                                   "\t\t\tvector [ 0 0 1 ]\n" + "\t\tcoordIndex [ 0, 1, 2, -1 ]\n");
    EXPECT_EQ(one_line.Details[0].PointCount, 0);
    EXPECT_EQ(one_line.Details[0].NormalCount, 0);
    EXPECT_EQ(one_line.Details[0].TriangleCount, 0);
}

TEST(GeometryLists, EmptyIndexListAppendsNothing) {
    // The second index list has no rows, so the triangle of the first one stays the only one.
    const TModel model = Import(std::string(kHeaderRed) + "\n" + Geometry(kSquarePoints, kSquareNormals, {"0, 1, 2"}) +
                                "\t\tcoordIndex [ ]\n");
    EXPECT_EQ(model.Details[0].TriangleCount, 1);
    ExpectConsistent(model);
}

TEST(GeometryLists, CountersRunOnAcrossPartsAndReuse) {
    const std::string text =
        std::string(kHeaderRed) + "\n" + Geometry(kSquarePoints, kSquareNormals, {"0, 1, 2"}) +
        "\tappearance DEF Blue Appearance {\n" +
        Geometry({"0 0 0", "1 0 0", "0 1 0"}, {"0 0 1", "0 0 1", "0 0 1"}, {"0, 1, 2", "2, 1, 0"}) +
        "\tappearance USE Red\n" + Geometry({"9 9 9", "8 8 8", "7 7 7"}, kSquareNormals, {"0, 2, 1"});
    const TModel model = Import(text);
    ASSERT_EQ(model.DetailCount, 2);
    // Red gets 4 + 3 points and 4 + 4 normals. The geometry of Blue in between must not show up in
    // its counters.
    const TDetail& red = model.Details[0];
    EXPECT_EQ(red.PointCount, 7);
    EXPECT_EQ(red.NormalCount, 8);
    ASSERT_EQ(red.TriangleCount, 2);
    // Corners 0, 2, 1 refer to the list read after the reuse line: 9 9 9, then 7 7 7.
    EXPECT_EQ(red.VertexA[1], (TVec3{9, 9, 9}));
    EXPECT_EQ(red.VertexB[1], (TVec3{7, 7, 7}));
    EXPECT_EQ(red.Normals[1], (TVec3{0, 0, 1}));
    EXPECT_EQ(model.Details[1].TriangleCount, 2);
    ExpectConsistent(model);
}

// Point and normal rows are kept beside the model in a compact form where
// their numbers allow it and whole where they do not; either way every
// number comes back as the double the number rule reads, sign of zero
// included, and rows of both kinds mix in one list.
TEST(GeometryLists, EveryRowComesBackAsItsNumbersRead) {
    const std::vector<std::string> numbers = {"0",
                                              "-0",
                                              "-0.000",
                                              "0.37",
                                              "-50",
                                              "134217726",
                                              "134217727",
                                              "-13.4217726",
                                              "0.000000000000001",
                                              "0.0000000000000001",
                                              "1.5e3",
                                              "+2",
                                              ".25",
                                              "5.",
                                              "9007199254740993",
                                              "0.1234567890123456789",
                                              "-7.25",
                                              "-2147483648.5"};
    std::vector<std::string> points, normals, triangles;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Shifting by 5 and 11 within 18 numbers puts each number once into each of the three
        // coordinates, next to different neighbours each time.
        const std::string& a = numbers[i];
        const std::string& b = numbers[(i + 5) % numbers.size()];
        const std::string& c = numbers[(i + 11) % numbers.size()];
        points.push_back(a + " " + b + " " + c);
        normals.push_back(c + " " + a + " " + b);
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // 7 and 18 have no common factor, so j runs through all rows once, as k does backwards: i
        // = 0 gives j = 3 and k = 17. Each row is therefore fetched as every corner.
        const std::size_t j = (i * 7 + 3) % numbers.size(), k = numbers.size() - 1 - i;
        triangles.push_back(std::to_string(i) + ", " + std::to_string(j) + ", " + std::to_string(k));
    }
    const TModel model = Import(std::string(kHeaderRed) + "\n" + Geometry(points, normals, triangles));
    const TDetail& part = model.Details[0];
    ASSERT_EQ(part.TriangleCount, static_cast<int32_t>(numbers.size()));
    // Bits are compared because == would let -0 pass for 0.
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    // Takes positions in the number list that may run past its end and wraps them, the same way
    // the rows were built. The expected value comes from ParseNumber, so the import is held to the
    // number rule itself.
    const auto expectRow = [&](const TVec3& got, std::size_t a, std::size_t b, std::size_t c) {
        EXPECT_EQ(bits(got.x), bits(ParseNumber(numbers[a % numbers.size()])));
        EXPECT_EQ(bits(got.y), bits(ParseNumber(numbers[b % numbers.size()])));
        EXPECT_EQ(bits(got.z), bits(ParseNumber(numbers[c % numbers.size()])));
    };
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(points[i]);
        const std::size_t j = (i * 7 + 3) % numbers.size(), k = numbers.size() - 1 - i;
        expectRow(part.VertexA[i], i, i + 5, i + 11);
        expectRow(part.VertexB[i], j, j + 5, j + 11);
        expectRow(part.VertexC[i], k, k + 5, k + 11);
        // Normal rows were written in the order c, a, b, hence i + 11 first.
        expectRow(part.Normals[i], i + 11, i, i + 5);
    }
}

// A list of several thousand rows is expanded in batches; all rows arrive.
TEST(GeometryLists, LongListsKeepEveryTriangleInOrder) {
    std::vector<std::string> points, normals, triangles;
    // The x of a point and the z of a normal equal the row index, so a coordinate found in a
    // triangle names the row it came from.
    for (int i = 0; i < 3000; ++i) {
        points.push_back(std::to_string(i) + " 0 0");
        normals.push_back("0 0 " + std::to_string(i));
    }
    for (int i = 0; i < 10000; ++i) {
        // The three corners follow different patterns, so exchanged corners or shifted triangles
        // show up in the samples.
        triangles.push_back(std::to_string(i % 3000) + ", " + std::to_string((i + 1) % 3000) + ", " +
                            std::to_string((i * 7) % 3000));
    }
    const TModel model = Import(std::string(kHeaderRed) + "\n" + Geometry(points, normals, triangles));
    const TDetail& part = model.Details[0];
    ASSERT_EQ(part.TriangleCount, 10000);
    ExpectConsistent(model);
    // Samples eleven triangles, from 0 to 9970, spread over the whole list; their number has been
    // checked above.
    for (int i = 0; i < 10000; i += 997) {
        const auto t = static_cast<std::size_t>(i);
        EXPECT_EQ(part.VertexA[t].x, i % 3000);
        EXPECT_EQ(part.VertexB[t].x, (i + 1) % 3000);
        EXPECT_EQ(part.VertexC[t].x, (i * 7) % 3000);
        EXPECT_EQ(part.Normals[t].z, i % 3000);
    }
}

// --- the model as a whole --------------------------------------------------------

TEST(Import, FilesWithoutAShapeHeaderGiveNoParts) {
    // Two of the texts contain "point" while there is no part yet. Such a line has to be harmless,
    // since there is no current part to take a list.
    for (const char* text : {"", "\n", "#VRML V2.0 utf8\n", "Viewpoint {\n}\n", "\x1A", "Group {\n  point [ ]\n}\n"}) {
        const TModel model = Import(text);
        EXPECT_EQ(model.DetailCount, 0) << text;
        EXPECT_TRUE(model.Details.empty());
        EXPECT_EQ(model.CurrentDetail, 0);
    }
}

TEST(Import, ASecondImportLeavesNoTraceOfTheFirst) {
    TModel model;
    ImportVrml(model, test::DataPath("two-geometries-with-reuse.wrl"));
    // The new part has no material block, so any colour or list entry left from the data file,
    // whose first part has them, would be seen below.
    ImportVrmlText(model, "\tappearance DEF Solo Appearance {\n" + Geometry({"1 2 3"}, {"0 0 1"}, {"0, 0, 0"}));
    ASSERT_EQ(model.DetailCount, 1);
    ASSERT_EQ(model.Details.size(), 1u);
    const TDetail& part = model.Details[0];
    EXPECT_EQ(part.DefName, "Solo");
    EXPECT_FALSE(part.HasMaterial());
    EXPECT_EQ(part.Color, 0);
    EXPECT_EQ(part.PointCount, 1);
    EXPECT_EQ(part.TriangleCount, 1);
    EXPECT_EQ(part.VertexA, (std::vector<TVec3>{{1, 2, 3}}));
}

TEST(Import, ReadsNumbersWithAPointUnderACommaLocale) {
    test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << test::CommaLocale::kMissing;
    TModel model;
    // FailureOf hands an error back as a value, so the locale is restored even when the import
    // fails. The blue component has 21 decimals, so a long number is read under the comma locale
    // as well.
    const test::Failure failure =
        FailureOf(model, std::string(kHeaderRed) + "\n" + MaterialBlock("0.8 0.4 0.123456789012345678901") +
                             Geometry({"0.5 1.25 -2.5"}, {"0 0.6 0.8"}, {"0, 0, 0"}));
    comma.restore();
    ASSERT_EQ(failure.kind, "none") << failure;
    const TDetail& part = model.Details[0];
    EXPECT_EQ(part.Diffuse[0], (TRGBA{0.8, 0.4, 0.12345678901234568, 1}));
    EXPECT_EQ(part.Shininess[0], 0.1f);
    EXPECT_EQ(part.VertexA[0], (TVec3{0.5, 1.25, -2.5}));
    EXPECT_EQ(part.Normals[0], (TVec3{0, 0.6, 0.8}));
}

TEST(NameDetails, NamesEveryPartByItsIndex) {
    TModel model = Import(Lines(
        {"\tappearance DEF A Appearance {", "\tappearance DEF B Appearance {", "\tappearance DEF C Appearance {"}));
    // A name that is already set gets overwritten; the index decides, not the old name or the
    // DefName.
    model.Details[1].Name = "typed by the user";
    NameDetails(model);
    EXPECT_EQ(model.Details[0].Name, "Name0");
    EXPECT_EQ(model.Details[1].Name, "Name1");
    EXPECT_EQ(model.Details[2].Name, "Name2");

    std::string eleven;
    // Eleven parts with one and the same DefName bring the index to two digits and show that
    // repeated names do not matter.
    for (int i = 0; i < 11; ++i) eleven += "\tappearance DEF P Appearance {\n";
    TModel many = Import(eleven);
    NameDetails(many);
    EXPECT_EQ(many.Details[10].Name, "Name10");

    // A model without parts is left as it is.
    TModel empty;
    NameDetails(empty);
    EXPECT_TRUE(empty.Details.empty());
}

}  // namespace
}  // namespace mesharo
