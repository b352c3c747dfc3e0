// A file already in the exporter layout comes through the normaliser with
// the same parts, triangles, normals and materials as it had.

#include <clocale>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "normalize_test_support.h"

using namespace mesharo;
using namespace mesharo::test;

namespace {

// Compares with ==, not bit by bit as ExpectSameModel does: a Shininess of 0 equals -0, and a NaN
// would fail. PointCount and NormalCount are not compared, so normalising may change them.
void expectSameModel(const TModel& want, const TModel& got, const std::string& what) {
    // Stops before the loop, which indexes got.Details by the length of want.Details and relies on
    // DetailCount matching the list.
    ASSERT_EQ(got.DetailCount, want.DetailCount) << what;
    for (size_t p = 0; p < want.Details.size(); ++p) {
        const TDetail& w = want.Details[p];
        const TDetail& g = got.Details[p];
        EXPECT_EQ(g.DefName, w.DefName) << what << " part " << p;
        EXPECT_EQ(g.TriangleCount, w.TriangleCount) << what << " part " << p;
        EXPECT_EQ(g.Normals, w.Normals) << what << " part " << p;
        EXPECT_EQ(g.VertexA, w.VertexA) << what << " part " << p;
        EXPECT_EQ(g.VertexB, w.VertexB) << what << " part " << p;
        EXPECT_EQ(g.VertexC, w.VertexC) << what << " part " << p;
        EXPECT_EQ(g.Diffuse, w.Diffuse) << what << " part " << p;
        EXPECT_EQ(g.Specular, w.Specular) << what << " part " << p;
        EXPECT_EQ(g.Emission, w.Emission) << what << " part " << p;
        EXPECT_EQ(g.Ambient, w.Ambient) << what << " part " << p;
        EXPECT_EQ(g.Shininess, w.Shininess) << what << " part " << p;
        EXPECT_EQ(g.Transparency, w.Transparency) << what << " part " << p;
        EXPECT_EQ(g.Color, w.Color) << what << " part " << p;
    }
}

TEST(RoundTrip, AnExporterLayoutFileImportsTheSameAfterNormalising) {
    const std::string original = Fixture("layout-round-trip.wrl");
    TModel before = Import(original);
    // Makes sure there is something to compare; two empty models would pass as equal.
    ASSERT_EQ(before.DetailCount, 3);
    expectSameModel(before, NormalizeAndImport(original), "layout-round-trip.wrl");
}

TEST(RoundTrip, TheProgramsOwnExampleImportsTheSameAfterNormalising) {
    const std::string path = std::string(MESHARO_TEST_DATA) + "/../../examples/two-parts.wrl";
    // The example lies outside the test data, so a tree without it skips the test instead of
    // failing.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no example at " << path;
    const std::string original = ReadBytes(path);
    expectSameModel(Import(original), NormalizeAndImport(original), "examples/two-parts.wrl");
}

TEST(RoundTrip, NormalisingTheNormalisedOutputChangesNothing) {
    for (const char* name : {"nested-transforms.wrl", "def-use.wrl", "normal-index.wrl", "quads-and-concave.wrl",
                             "face-colours.wrl", "missing-normals.wrl"}) {
        // The first pass may change the fixture; its output must then come through a second pass
        // byte for byte.
        const std::string once = NormalizeVrml(Fixture(name)).text;
        EXPECT_EQ(NormalizeVrml(once).text, once) << name;
    }
}

TEST(RoundTrip, ACommaLocaleChangesNoByteOfTheOutput) {
    const std::string text = Fixture("nested-transforms.wrl");
    const std::string in_c = NormalizeVrml(text).text;
    // With a null name setlocale only asks for the current locale. The text it returns may be
    // overwritten by the next call, hence the copy in saved.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // A failed call leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    const std::string in_de = NormalizeVrml(text).text;
    // Put back before the checks, so that later tests in this process do not run with a decimal
    // comma.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(in_de, in_c);
    // Equal texts could both be wrong, so one known line is looked for with its decimal points.
    EXPECT_NE(in_c.find("\t\t\tdiffuseColor 0.5 0.5 0.6\n"), std::string::npos);
}

}  // namespace
