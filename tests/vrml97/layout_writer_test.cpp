/*
 * Pins down the layout text that shapes are written as, and the part names chosen along the way,
 * by comparing exact strings and by importing the text again and looking at the model. Small
 * hand-made shapes go through WriteExporterLayout; the tests on sharing and naming then read the
 * result with Import or call AssignLayoutParts directly. Writer and importer have to agree on
 * rows, identifiers and numbers, so a change to the layout can break the reading side too. The
 * last tests cover name cleaning and number text by themselves.
 */
#include "vrml97/layout_writer.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/number_rules.h"
#include "normalize_test_support.h"
#include "vrml97/vrml_lexer.h"

using namespace mesharo;
using mesharo::test::Import;

namespace {

// Gives one right triangle in the plane z, facing +z. Green and blue are fixed, so two shapes have
// equal materials exactly when their diffuse_r is equal, and z shows which shape an imported
// triangle came from.
MeshShape triangleShape(const std::string& name, double diffuse_r, double z) {
    MeshShape s;
    s.name = name;
    s.material.diffuse = {diffuse_r, 0.5, 0.25};
    s.points = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
    s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    s.triangles = {{0, 1, 2}};
    return s;
}

// Returns the text alone; the counts go to the caller when a summary pointer is given.
std::string write(const std::vector<MeshShape>& shapes, LayoutSummary* summary = nullptr) {
    std::string out;
    LayoutSummary s = WriteExporterLayout(shapes, out);
    if (summary) *summary = s;
    return out;
}

TEST(LayoutWriter, WritesTheExporterLayoutLineForLine) {
    MeshShape s = triangleShape("Red", 1, 0);
    // The fourth point brings in a fraction, a negative zero and an exponent. It is also the last
    // row, which has to end without a comma.
    s.points.push_back({0.1, -0.0, 1e-05});
    s.normals.push_back({0, 0.6, 0.8});
    s.triangles.push_back({3, 0, 1});
    // Makes the writer print the solid line as FALSE.
    s.solid = false;
    EXPECT_EQ(write({s}),
              "#VRML V2.0 utf8\n"
              "# Rewritten by mesharo-convert --normalize: one triangle per row, one normal per corner.\n"
              "Shape {\n"
              "\tappearance DEF Red Appearance {\n"
              "\t\tmaterial Material {\n"
              "\t\t\tdiffuseColor 1 0.5 0.25\n"
              "\t\t\tspecularColor 0 0 0\n"
              "\t\t\temissiveColor 0 0 0\n"
              "\t\t\tambientIntensity 0.2\n"
              "\t\t\tshininess 0.2\n"
              "\t\t\ttransparency 0\n"
              "\t\t}\n"
              "\t}\n"
              "\tgeometry IndexedFaceSet {\n"
              "\t\tsolid FALSE\n"
              "\t\tcoord Coordinate {\n"
              "\t\t\tpoint [\n"
              "\t\t\t\t0 0 0,\n"
              "\t\t\t\t1 0 0,\n"
              "\t\t\t\t0 1 0,\n"
              "\t\t\t\t0.1 -0 1e-05\n"
              "\t\t\t]\n"
              "\t\t}\n"
              "\t\tnormal Normal {\n"
              "\t\t\tvector [\n"
              "\t\t\t\t0 0 1,\n"
              "\t\t\t\t0 0 1,\n"
              "\t\t\t\t0 0 1,\n"
              "\t\t\t\t0 0.6 0.8\n"
              "\t\t\t]\n"
              "\t\t}\n"
              "\t\tcoordIndex [\n"
              "\t\t\t0, 1, 2, -1,\n"
              "\t\t\t3, 0, 1, -1\n"
              "\t\t]\n"
              "\t}\n"
              "}\n");
}

TEST(LayoutWriter, ShapesOfEqualMaterialShareAPartThroughUse) {
    // Red and Other both have red 1, so four shapes make three parts, and Other is written with
    // USE in place of a second DEF.
    std::vector<MeshShape> shapes = {triangleShape("Red", 1, 0), triangleShape("Blue", 0, 1),
                                     triangleShape("Other", 1, 2), triangleShape("", 0.5, 3)};
    LayoutSummary summary;
    std::string text = write(shapes, &summary);
    EXPECT_EQ(summary.parts, 3u);
    EXPECT_EQ(summary.shapes, 4u);
    EXPECT_EQ(summary.triangles, 4u);
    EXPECT_NE(text.find("\n\tappearance USE Red\n"), std::string::npos);
    // The nameless shape is fourth in the list but starts the third part: the number counts parts,
    // not shapes.
    EXPECT_NE(text.find("\n\tappearance DEF Part3 Appearance {\n"), std::string::npos);

    TModel model = Import(text);
    ASSERT_EQ(model.DetailCount, 3);
    EXPECT_EQ(model.Details[0].DefName, "Red");
    EXPECT_EQ(model.Details[0].TriangleCount, 2);
    // Plane z = 2 belongs to Other, so its triangle follows Red's own inside the shared part.
    EXPECT_EQ(model.Details[0].VertexA[1], (TVec3{0, 0, 2}));
    EXPECT_EQ(model.Details[1].DefName, "Blue");
    EXPECT_EQ(model.Details[2].DefName, "Part3");
    EXPECT_EQ(model.Details[2].Diffuse[0], (TRGBA{0.5, 0.5, 0.25, 1}));
}

TEST(LayoutWriter, SameMaterialUnderDifferentAppearanceNamesStaysApart) {
    // An exporter-layout file names each appearance: its parts must come back
    // as they were, even when two of them have the same material.
    MeshShape a = triangleShape("A", 1, 0), b = triangleShape("B", 1, 1);
    // The two materials are equal; the appearance name is what keeps the parts separate.
    a.appearanceName = "A";
    b.appearanceName = "B";
    EXPECT_EQ(Import(write({a, b})).DetailCount, 2);
}

TEST(LayoutWriter, PartIdentifiersAreUniqueAndShapesWithoutTrianglesAreLeftOut) {
    // Has a material no other shape here uses, so a fifth detail would appear if it were written.
    MeshShape empty = triangleShape("Gone", 0.1, 0);
    empty.triangles.clear();
    std::vector<MeshShape> shapes = {empty, triangleShape("Same", 1, 0), triangleShape("Same", 0, 0),
                                     triangleShape("Same", 0.5, 0), triangleShape("Same_2", 0.25, 0)};
    TModel model = Import(write(shapes));
    ASSERT_EQ(model.DetailCount, 4);
    EXPECT_EQ(model.Details[0].DefName, "Same");
    EXPECT_EQ(model.Details[1].DefName, "Same_2");
    EXPECT_EQ(model.Details[2].DefName, "Same_3");
    // Same_2 was already handed out to the second Same, so the shape really named Same_2 gets a
    // suffix of its own.
    EXPECT_EQ(model.Details[3].DefName, "Same_2_2");
}

// Parts are found by their material, and a name asked for again takes the
// first free "_N": the same parts and names however many shapes there are.
TEST(LayoutWriter, ManyShapesFindTheirPartsAndTheFirstFreeNames) {
    // Red is 0.1 times the position, giving six different materials. The second A becomes A_2, and
    // A_3 keeps its own name. The next A finds A, A_2 and A_3 taken and becomes A_4, the one after
    // it A_5, and the last name, A_2, is in use by then and becomes A_2_2.
    std::vector<MeshShape> shapes;
    for (const char* name : {"A", "A", "A_3", "A", "A", "A_2"})
        shapes.push_back(triangleShape(name, 0.1 * static_cast<double>(shapes.size()), 0));
    shapes.push_back(triangleShape("B", 0.1, 0));  // the material of the second shape: its part
    // The first shape's red is 0.1 * 0 = 0, so both of these belong to part 0. Since -0.0 == 0.0
    // while their bits differ, a lookup that hashes the bits would split them.
    MeshShape zero = triangleShape("C", 0, 0), minus_zero = triangleShape("D", -0.0, 0);
    shapes.push_back(zero);
    shapes.push_back(minus_zero);  // equal materials, one part, however they hash
    const LayoutParts parts = AssignLayoutParts(shapes);
    EXPECT_EQ(parts.ids, (std::vector<std::string>{"A", "A_2", "A_3", "A_4", "A_5", "A_2_2"}));
    EXPECT_EQ(parts.part_of, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 1, 0, 0}));

    // 100,000 shapes of distinct materials, half named alike.
    std::vector<MeshShape> many;
    // Odd positions are named Same and even ones are nameless, with a different red for each k.
    // Position 99,999 holds the 50,000th Same, hence Same_50000; position 99,998 is nameless and
    // the 99,999th part. Trying suffixes from _2 again for each shape would take over a billion
    // steps here.
    for (int k = 0; k < 100'000; ++k) many.push_back(triangleShape(k % 2 ? "Same" : "", k / 100'000.0 + 0.5, 0));
    const LayoutParts all = AssignLayoutParts(many);
    ASSERT_EQ(all.ids.size(), 100'000u);
    EXPECT_EQ(all.ids[1], "Same");
    EXPECT_EQ(all.ids[3], "Same_2");
    EXPECT_EQ(all.ids[99'999], "Same_50000");
    EXPECT_EQ(all.ids[99'998], "Part99999");
}

TEST(LayoutWriter, RefusesPointsThatAreNotFinite) {
    MeshShape s = triangleShape("Far", 1, 0);
    // The line set on the shape has to come back in the error, so that a user can find the node in
    // the source file.
    s.line = 17;
    s.points[1].y = std::numeric_limits<double>::infinity();
    try {
        write({s});
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << "an infinite point was written";
    } catch (const VrmlError& e) {
        EXPECT_EQ(e.line(), 17);
    }
}

// A name as a file may give it, and the identifier expected in the layout.
struct NameCase {
    const char* given;
    const char* safe;
};

TEST(SafeLayoutName, KeepsNamesTheImporterCanTake) {
    // An underscore goes after the first letter of a word the importer searches for, so pointpoint
    // is broken twice. Other characters become one underscore per byte, which turns two Cyrillic
    // letters into four. A leading digit gets an underscore in front, a bare keyword one behind,
    // and a long name is cut.
    const NameCase cases[] = {
        {"Red", "Red"},
        {"ROOT-LINK-FACES", "ROOT_LINK_FACES"},
        {"MA_Material.001", "MA_Material_001"},
        {"123abc", "_123abc"},
        {"", ""},
        {"Viewpoint1", "Viewp_oint1"},
        {"diffuse1", "d_iffuse1"},
        {"my vector", "my_v_ector"},
        {"coordIndexSet", "c_oordIndexSet"},
        {"pointpoint", "p_ointp_oint"},
        {"Point", "Point"},  // the importer's tests are case-sensitive
        {"USE", "USE_"},
        {"TRUE", "TRUE_"},
        {"\xD0\x94\xD0\xB5", "____"},
        {"0123456789012345678901234567890123456789012345678901234567890123456789",
         "_0123456789012345678901234567890123456789012345678901234567890123"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(SafeLayoutName(c.given), c.safe) << c.given;
}

TEST(SafeLayoutName, NamesSurviveTheShapeHeaderColumnsWhateverTheyHold) {
    // The importer takes the identifier as L - 29 characters from column 17.
    for (const char* name : {"a", "Red", "diffuseColorPoint", "x-y z", "vector_point_coordIndex"}) {
        MeshShape s = triangleShape(name, 1, 0);
        // The second shape has the same name and material, so it is written with USE. One detail
        // with two triangles shows that the identifier was read alike from the DEF and the USE
        // header.
        TModel model = Import(write({s, triangleShape(name, 1, 5)}));
        ASSERT_EQ(model.DetailCount, 1) << name;
        EXPECT_EQ(model.Details[0].DefName, SafeLayoutName(name));
        EXPECT_EQ(model.Details[0].TriangleCount, 2) << name;
    }
}

TEST(ShortestNumber, WritesTheShortestTextThatReadsBackExactly) {
    EXPECT_EQ(ShortestNumber(0.1), "0.1");
    EXPECT_EQ(ShortestNumber(-0.0), "-0");
    EXPECT_EQ(ShortestNumber(1e-05), "1e-05");
    EXPECT_EQ(ShortestNumber(1e21), "1e+21");
    // The sum is not the double nearest 0.3, so shorter text would read back as another number.
    EXPECT_EQ(ShortestNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(ShortestNumber(123456789012.0), "123456789012");
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach tiny, huge and negative values that a uniform range of doubles would
        // hardly touch. Infinities and NaN turn up too and are skipped.
        double d = std::bit_cast<double>(bits(random));
        if (!std::isfinite(d)) continue;
        std::string text = ShortestNumber(d);
        double back = 0;
        ASSERT_TRUE(TryParseNumber(text, back)) << text;  // the importer's own number rule
        // Bits are compared because == would accept 0 where -0 was written.
        ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(d)) << text;
    }
}

}  // namespace
