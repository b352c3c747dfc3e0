// Files that ask for far more than they hold: each is refused from its count,
// before anything is built, and the normaliser goes on working after it.

#include "vrml97/scene_budget.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "normalize_test_support.h"
#include "vrml97/vrml_lexer.h"

using namespace mesharo;
using namespace mesharo::test;

namespace {

TEST(SceneBudget, FilesThatExpandPastTheLimitsAreRefusedAndTheNextFileStillConverts) {
    const Refusal cases[] = {
        // Every top-level DEF is drawn too: 2^26 - 1 shapes in all.
        {"def-use-doubling.wrl", 21,
         "the scene expands to 67108863 shapes and 67108863 triangles; the limit is 6000000 triangles "
         "(--max-triangles N raises it)"},
        {"proto-doubling.wrl", 21,
         "the scene expands to 33554432 shapes and 402653184 triangles; the limit is 6000000 triangles "
         "(--max-triangles N raises it)"},
        {"proto-doubling-bound.wrl", 19,
         "the PROTO instances of the file copy more than 300000 nodes, fields and list entries to bind their "
         "fields; the limit is one for every 20 triangles of the triangle limit (--max-triangles N raises it)"},
        {"extrusion-huge.wrl", 3,
         "the scene expands to 1 shape and 12494998 triangles; the limit is 6000000 triangles "
         "(--max-triangles N raises it)"},
    };
    const TModel good = NormalizeAndImport(Fixture("primitives.wrl"));
    for (const Refusal& c : cases) {
        ExpectRefused(c);
        EXPECT_EQ(TriangleTotal(NormalizeAndImport(Fixture("primitives.wrl"))), TriangleTotal(good)) << c.fixture;
    }
}

// The count is what the walk makes: a limit of exactly the triangles a scene
// gives lets it through, one less refuses it. Every kind of primitive (caps
// with and without a closing repeat); faces of 12, 6 (concave), 4 and 2
// corners, coloured by face, in a prototype drawn twice and a DEF used again.
TEST(SceneBudget, TheCountIsExactlyWhatIsBuilt) {
    const std::string faces =
        "#VRML V2.0 utf8\n"
        "PROTO Plate [ field SFVec3f at 0 0 0 ] { Transform { translation IS at children DEF Faces Shape {\n"
        "  geometry IndexedFaceSet {\n"
        "    coord Coordinate { point [ 4 0 0, 3.5 2 0, 2 3.5 0, 0 4 0, -2 3.5 0, -3.5 2 0,\n"
        "                               -4 0 0, -3.5 -2 0, -2 -3.5 0, 0 -4 0, 2 -3.5 0, 3.5 -2 0 ] }\n"
        "    coordIndex [ 0 1 2 3 4 5 6 7 8 9 10 11 -1, 0 3 6 1 9 -1, 0 1 2 3 -1, 0 1 -1, 6 7 8 ]\n"
        "    color Color { color [ 1 0 0, 0 1 0 ] } colorPerVertex FALSE colorIndex [ 0 1 0 1 ]\n"
        "  } } } }\n"
        "Plate { } Plate { at 10 0 0 }\n"
        "Extrusion { crossSection [ 0 0, 1 0, 1 1, 0 1 ] spine [ 0 0 0, 0 1 0, 0 2 0 ] endCap FALSE }\n"
        "Shape { geometry Extrusion { crossSection [ 0 0, 1 0, 1 1, 0 1 ] spine [ 0 0 0, 0 1 0, 0 2 0 ] "
        "endCap FALSE } }\n";
    for (const std::string& text : {Fixture("primitives.wrl"), faces}) {
        const NormalizeResult full = NormalizeVrml(text);
        const auto triangles = static_cast<int64_t>(full.summary.triangles);
        ASSERT_GT(triangles, 0);
        EXPECT_EQ(NormalizeVrml(text, {}, SceneLimits{triangles}).text, full.text);
        EXPECT_THROW(NormalizeVrml(text, {}, SceneLimits{triangles - 1}), VrmlError) << text.substr(0, 200);
    }
}

TEST(SceneBudget, ShapesHaveALimitOfTheirOwn) {
    // 2^10 shapes of one triangle each, defined where nothing is drawn and
    // drawn once through USE: 1024 triangles, under a limit of 5000, but
    // more than its 500 shapes.
    std::string text =
        "#VRML V2.0 utf8\n"
        "Switch { whichChoice -1 choice [\n"
        "DEF L0 Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
        "coordIndex [ 0 1 2 ] } }\n";
    for (int i = 1; i <= 10; ++i)
        text += "DEF L" + std::to_string(i) + " Group { children [ USE L" + std::to_string(i - 1) + " USE L" +
                std::to_string(i - 1) + " ] }\n";
    text += "] }\nTransform { children USE L10 }\n";
    EXPECT_EQ(NormalizeVrml(text, {}, SceneLimits{20'000}).summary.triangles, 1024u);
    try {
        NormalizeVrml(text, {}, SceneLimits{5'000});
        ADD_FAILURE() << "accepted";
    } catch (const VrmlError& e) {
        EXPECT_STREQ(e.what(),
                     "the scene expands to 1024 shapes and 1024 triangles; the limit is 500 shapes, one for every 10 "
                     "triangles of the triangle limit (--max-triangles N raises it)");
    }
}

struct CountCase {
    double count;
    const char* text;
};

TEST(SceneBudget, CountsAreWrittenInFullBelowABillionAndShortAbove) {
    const CountCase cases[] = {
        {0, "0"},          {1, "1"},           {33554432, "33554432"}, {999999999, "999999999"}, {1e9, "1.0e9"},
        {1.14e9, "1.1e9"}, {9.96e9, "1.0e10"}, {4.5e15, "4.5e15"},     {1.2e300, "1.2e300"},
    };
    for (const CountCase& c : cases) EXPECT_EQ(CountText(c.count), c.text) << c.count;
}

}  // namespace
