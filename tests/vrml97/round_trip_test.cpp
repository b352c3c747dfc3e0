// A file already in the exporter layout comes through the normaliser with
// the same parts, triangles, normals and materials as it had.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "normalize_test_support.h"
#include "support/comma_locale.h"

using namespace mesharo;
using namespace mesharo::test;

namespace {

// The same parts, triangles and materials as numbers: the rewrite may read its
// rows in another order of lists.
void expectSameModel(const TModel& want, const TModel& got, const std::string& what) {
    EXPECT_EQ(check::ModelDifference(want, got, check::Sameness::Values), "") << what;
}

TEST(RoundTrip, AnExporterLayoutFileImportsTheSameAfterNormalising) {
    const std::string original = Fixture("layout-round-trip.wrl");
    TModel before = Import(original);
    ASSERT_EQ(before.DetailCount, 3);
    expectSameModel(before, NormalizeAndImport(original), "layout-round-trip.wrl");
}

TEST(RoundTrip, TheProgramsOwnExampleImportsTheSameAfterNormalising) {
    const std::string path = std::string(MESHARO_TEST_DATA) + "/../../examples/two-parts.wrl";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no example at " << path;
    const std::string original = ReadFile(path);
    expectSameModel(Import(original), NormalizeAndImport(original), "examples/two-parts.wrl");
}

TEST(RoundTrip, NormalisingTheNormalisedOutputChangesNothing) {
    for (const char* name : {"nested-transforms.wrl", "def-use.wrl", "normal-index.wrl", "quads-and-concave.wrl",
                             "face-colours.wrl", "missing-normals.wrl"}) {
        const std::string once = NormalizeVrml(Fixture(name)).text;
        EXPECT_EQ(NormalizeVrml(once).text, once) << name;
    }
}

TEST(RoundTrip, ACommaLocaleChangesNoByteOfTheOutput) {
    const std::string text = Fixture("nested-transforms.wrl");
    const std::string in_c = NormalizeVrml(text).text;
    test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << test::CommaLocale::kMissing;
    const std::string in_de = NormalizeVrml(text).text;
    comma.restore();
    EXPECT_EQ(in_de, in_c);
    EXPECT_NE(in_c.find("\t\t\tdiffuseColor 0.5 0.5 0.6\n"), std::string::npos);
}

}  // namespace
