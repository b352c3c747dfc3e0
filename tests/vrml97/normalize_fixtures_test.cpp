// One small hand-written VRML97 file per feature: each is normalised, the
// result is read by the program's own importer, and the parts, triangles,
// normals and materials are checked against what the file describes.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "normalize_test_support.h"
#include "vrml97/primitives.h"
#include "vrml97/scene_walk.h"
#include "vrml97/vrml_lexer.h"
#include "vrml97/vrml_parser.h"

using namespace mesharo;
using namespace mesharo::test;

namespace {

// The tolerance allows for rounding in rotations and normalised vectors. Values that should pass
// through untouched are compared with EXPECT_EQ in the tests instead.
void expectNear(const TVec3& got, const TVec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
    EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

// One row of a TDetail put together: the triangle's single normal and its three corners.
struct Triangle {
    TVec3 normal, a, b, c;
};

// Does not check t; expectTriangle does that before calling it.
Triangle triangle(const TDetail& d, size_t t) { return {d.Normals[t], d.VertexA[t], d.VertexB[t], d.VertexC[t]}; }

// Corners are compared in order, so a triangle that starts at another corner or runs the other way
// round fails even though it covers the same area.
void expectTriangle(const TDetail& d, size_t t, const Triangle& want) {
    // Leaves this helper when the triangle is missing; the calling test carries on with its next
    // check.
    ASSERT_LT(t, d.Normals.size());
    Triangle got = triangle(d, t);
    expectNear(got.normal, want.normal, "normal");
    expectNear(got.a, want.a, "first corner");
    expectNear(got.b, want.b, "second corner");
    expectNear(got.c, want.c, "third corner");
}

// How many times `needle` stands in `text`, overlapping ones counted.
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    // Steps on by one character after a match, so "aa" is found twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Twice the signed area seen along +z.
double turnZ(const Triangle& t) { return (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.b.y - t.a.y) * (t.c.x - t.a.x); }

TEST(NormalizeFixtures, NestedTransformsPlaceTheGeometryWhereAViewerShowsIt) {
    TModel m = NormalizeAndImport(Fixture("nested-transforms.wrl"));
    ASSERT_EQ(m.DetailCount, 2);
    EXPECT_EQ(m.Details[0].DefName, "Steel");
    EXPECT_EQ(m.Details[0].Diffuse[0], (TRGBA{0.5, 0.5, 0.6, 1}));
    ASSERT_EQ(m.Details[0].TriangleCount, 1);
    // The expected corners are where the triangle lies after all its parent transforms have been
    // applied, innermost first.
    expectTriangle(m.Details[0], 0, {{0, 0, 1}, {10, 0, 0}, {10, 2, 0}, {8, 0, 0}});
    // The shape outside every Transform keeps its numbers exactly.
    EXPECT_EQ(m.Details[1].DefName, "Part2");
    ASSERT_EQ(m.Details[1].TriangleCount, 1);
    // Exact comparison: without a Transform the numbers must not pick up rounding errors.
    EXPECT_EQ(m.Details[1].VertexB[0], (TVec3{1, 0, 0}));
    EXPECT_EQ(m.Details[1].Normals[0], (TVec3{0, 0, 1}));
}

TEST(NormalizeFixtures, DefAndUseDrawTheGeometryEachTimeAndShareTheAppearance) {
    // Keeps the text as well as the model, because USE can be seen in the text alone.
    NormalizeResult r = NormalizeVrml(Fixture("def-use.wrl"));
    EXPECT_EQ(r.summary.shapes, 4u);
    // One DEF and two USE make the three red shapes; the fourth shape is the blue one.
    EXPECT_EQ(occurrences(r.text, "\tappearance USE Red\n"), 2u);
    TModel m = Import(r.text);
    ASSERT_EQ(m.DetailCount, 2);
    EXPECT_EQ(m.Details[0].DefName, "Red");
    ASSERT_EQ(m.Details[0].TriangleCount, 3);
    // The same geometry is drawn at z = 0, 5 and 10, so a later placement must not overwrite an
    // earlier one.
    for (int t = 0; t < 3; ++t) EXPECT_EQ(m.Details[0].VertexA[static_cast<size_t>(t)], (TVec3{0, 0, 5.0 * t}));
    EXPECT_EQ(m.Details[1].DefName, "TriFaces");  // named after its geometry: nothing nearer has a name
    EXPECT_EQ(m.Details[1].Diffuse[0], (TRGBA{0, 0, 1, 1}));
    EXPECT_EQ(m.Details[1].TriangleCount, 1);
}

TEST(NormalizeFixtures, QuadsAreFannedAndAConcavePolygonIsCutInsideItsOutline) {
    TModel m = NormalizeAndImport(Fixture("quads-and-concave.wrl"));
    ASSERT_EQ(m.DetailCount, 1);
    const TDetail& d = m.Details[0];
    ASSERT_EQ(d.TriangleCount, 6);
    // The quad is fanned from its first corner: 0, 1, 2 and then 0, 2, 3.
    expectTriangle(d, 0, {{0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    expectTriangle(d, 1, {{0, 0, 1}, {0, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    // The cuts of the concave polygon may be chosen in more than one way, so the test checks what
    // holds for a right choice: four triangles, none turned round, with areas that add up to the
    // polygon's 6. A triangle across the notch would be turned round or add area.
    double l_area = 0;
    for (size_t t = 2; t < 6; ++t) {
        Triangle tri = triangle(d, t);
        EXPECT_GT(turnZ(tri), 0) << "triangle " << t << " is turned round or lies across the notch";
        EXPECT_EQ(tri.normal, (TVec3{0, 0, 1}));
        l_area += turnZ(tri) / 2;
    }
    EXPECT_DOUBLE_EQ(l_area, 6);
}

TEST(NormalizeFixtures, NormalIndexChoosesEachCornersNormalAndPointsAreRepeatedForIt) {
    NormalizeResult r = NormalizeVrml(Fixture("normal-index.wrl"));
    TModel m = Import(r.text);
    ASSERT_EQ(m.DetailCount, 1);
    const TDetail& d = m.Details[0];
    ASSERT_EQ(d.TriangleCount, 4);
    // Corner (1, 1, 0) belongs to this triangle and the next with a different normal in each,
    // which is why its point has to be written twice.
    expectTriangle(d, 0, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    expectTriangle(d, 1, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
    // Without normalIndex a corner's normal is the one at its point index.
    expectTriangle(d, 2, {{0, 1, 0}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}});
    expectTriangle(d, 3, {{0.6, 0, 0.8}, {0, 1, 5}, {0, 0, 5}, {1, 0, 5}});
    // Point 2 of the first shape is written once for each of its normals, so
    // a VRML viewer too sees every corner's own normal.
    size_t first_list = r.text.find("point [\n");
    // The rows are cut out of the first shape's list, so that points of the second shape are not
    // counted.
    size_t first_end = r.text.find("\t\t\t]", first_list);
    std::string rows = r.text.substr(first_list, first_end - first_list);
    // The tab ties the match to the start of a row, so a number that ends in 1 cannot match by
    // accident.
    EXPECT_EQ(occurrences(rows, "\t1 1 0"), 2u);
}

TEST(NormalizeFixtures, PerFaceNormalsGoToEveryTriangleOfTheirFace) {
    TModel m = NormalizeAndImport(Fixture("per-face-normals.wrl"));
    ASSERT_EQ(m.DetailCount, 1);
    const TDetail& d = m.Details[0];
    ASSERT_EQ(d.TriangleCount, 5);
    // A face with more than three corners gives several triangles, and each has to repeat the
    // normal of its face. Taking normals by triangle number would shift them after the first such
    // face.
    const TVec3 want[] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (size_t t = 0; t < 5; ++t) EXPECT_EQ(d.Normals[t], want[t]) << t;
}

TEST(NormalizeFixtures, MissingNormalsAreComputedForTheFrontOfEachFace) {
    TModel m = NormalizeAndImport(Fixture("missing-normals.wrl"));
    ASSERT_EQ(m.DetailCount, 1);
    const TDetail& d = m.Details[0];
    ASSERT_EQ(d.TriangleCount, 3);
    expectTriangle(d, 0, {{0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    // ccw FALSE: the corners are turned round, the first one staying first.
    expectTriangle(d, 1, {{0, 0, 1}, {0, 0, 1}, {2, 0, 1}, {0, 2, 1}});
    // Mirrored by scale -1 1 1: turned round too, and still facing +z.
    expectTriangle(d, 2, {{0, 0, 1}, {0, 0, 2}, {0, 2, 2}, {-2, 0, 2}});
    // Checks that the corner order agrees with the normals for each of the three ways a face can
    // come in.
    for (size_t t = 0; t < 3; ++t) EXPECT_GT(turnZ(triangle(d, t)), 0) << t;
}

TEST(NormalizeFixtures, FaultyFacesAreLeftOutAndMissingNormalsComputedWithAWarningEach) {
    std::vector<Warning> warnings;
    TModel m = Import(NormalizeKeepingWarnings(Fixture("bad-indices.wrl"), warnings).text);
    ASSERT_EQ(m.DetailCount, 1);
    const TDetail& d = m.Details[0];
    ASSERT_EQ(d.TriangleCount, 2);
    // The corners run counter-clockwise seen from +z, yet the normal stays at -z: a normal the
    // file gives is kept even where it disagrees with the winding.
    expectTriangle(d, 0, {{0, 0, -1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}});  // the file's normal
    expectTriangle(d, 1, {{0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}});   // computed: index 5 misses
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].message, "IndexedFaceSet: faces with a corner index outside the point list are left out");
    EXPECT_EQ(warnings[1].message, "IndexedFaceSet: faces with fewer than three corners are left out");
    EXPECT_EQ(warnings[2].message, "normal indices outside the Normal list: those faces get computed normals");
    // All three carry the same line although they concern different faults.
    for (const Warning& w : warnings) EXPECT_EQ(w.line, 5);
}

TEST(NormalizeFixtures, CommentsCommasTabsAndCrlfAreWhiteSpace) {
    std::vector<Warning> warnings;
    TModel m = Import(NormalizeKeepingWarnings(Fixture("comments-and-white-space.wrl"), warnings).text);
    // The message is evaluated when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front().message;
    ASSERT_EQ(m.DetailCount, 1);
    const TDetail& d = m.Details[0];
    EXPECT_EQ(d.Diffuse[0], (TRGBA{0.5, 0.25, 1, 1}));
    // Compared with the float 0.1f, because the part holds shininess as a float and the double 0.1
    // is not equal to it.
    EXPECT_EQ(d.Shininess[0], 0.1f);
    ASSERT_EQ(d.TriangleCount, 1);
    expectTriangle(d, 0, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}

TEST(NormalizeFixtures, PrototypeInstancesAreExpandedWithTheirFieldsOrDefaults) {
    TModel m = NormalizeAndImport(Fixture("proto-expanded.wrl"));
    ASSERT_EQ(m.DetailCount, 2);
    const TDetail& grey = m.Details[0];
    EXPECT_EQ(grey.Diffuse[0], (TRGBA{0.8, 0.8, 0.8, 1}));
    // Two squares of two triangles each. Corner C of triangle 0 shows the size of the first
    // square, and that of triangle 2 the size of the second.
    ASSERT_EQ(grey.TriangleCount, 4);
    EXPECT_EQ(grey.VertexC[0], (TVec3{1, 1, 0}));  // default size 1
    // The field of the outer instance has to reach the inner one: 0.5 * 10 = 5.
    EXPECT_EQ(grey.VertexC[2], (TVec3{5, 5, 0}));  // size 0.5 inside size 10
    const TDetail& green = m.Details[1];
    EXPECT_EQ(green.DefName, "Big");
    EXPECT_EQ(green.Diffuse[0], (TRGBA{0, 1, 0, 1}));
    ASSERT_EQ(green.TriangleCount, 2);
    // The size given to this instance replaces the default here without changing the squares
    // above.
    EXPECT_EQ(green.VertexC[0], (TVec3{10, 10, 0}));
}

TEST(NormalizeFixtures, RefusesWhatItCannotReadNamingTheLineAndTheReason) {
    const Refusal cases[] = {
        {"proto-refused.wrl", 12,
         "cannot expand this Bolt instance: EXTERNPROTO Bolt (line 3) is defined in another file "
         "(hardware.wrl#Bolt), which the converter does not open"},
        {"vrml1.wrl", 1, "VRML 1.0 file: only VRML97 files (first line \"#VRML V2.0 utf8\") can be normalised"},
        {"index-not-integer.wrl", 6, "the field coordIndex of the IndexedFaceSet node needs integers"},
        {"normal-index-too-big.wrl", 9, "the field normalIndex of the IndexedFaceSet node needs integers"},
    };
    for (const Refusal& c : cases) ExpectRefused(c);
}

TEST(NormalizeFixtures, SwitchAndLodDrawOneChildAndOtherGeometryIsSkippedWithOneWarningPerKind) {
    std::vector<Warning> warnings;
    TModel m = Import(NormalizeKeepingWarnings(Fixture("switch-lod-inline.wrl"), warnings).text);
    ASSERT_EQ(m.DetailCount, 1);
    const TDetail& d = m.Details[0];
    ASSERT_EQ(d.TriangleCount, 3);
    // The candidates lie at different z, so the first corner shows which child was drawn. Three
    // triangles in all means the other children were left out.
    EXPECT_EQ(d.VertexA[0].z, 2);  // Switch: child 1
    EXPECT_EQ(d.VertexA[1].z, 3);  // LOD: level 0
    EXPECT_EQ(d.VertexA[2].z, 5);  // Anchor > Billboard > Collision > Transform
    // One warning for each kind of node, with a count in the message when it occurs more often.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].message, "Inline nodes are skipped: the converter does not open the files they name");
    EXPECT_EQ(warnings[0].line, 24);
    EXPECT_EQ(warnings[1].message, "Text nodes are skipped: the converter has no fonts to draw text with (2 times)");
    EXPECT_EQ(warnings[1].line, 25);
    EXPECT_EQ(warnings[2].message, "PointSet nodes are skipped: lines and points have no faces to write");
    EXPECT_EQ(warnings[2].line, 26);
}

// The layout has one material per part and no colour per face, so a coloured shape is split by
// colour.
TEST(NormalizeFixtures, FaceColoursBecomePartsOfTheirOwnDiffuseColour) {
    TModel m = NormalizeAndImport(Fixture("face-colours.wrl"));
    ASSERT_EQ(m.DetailCount, 2);
    EXPECT_EQ(m.Details[0].Diffuse[0], (TRGBA{0, 0, 1, 1}));
    // The other material values are carried over to the split parts; the colour replaces the
    // diffuse colour alone.
    EXPECT_EQ(m.Details[0].Shininess[0], 0.5f);
    EXPECT_EQ(m.Details[0].TriangleCount, 2);
    EXPECT_EQ(m.Details[1].Diffuse[0], (TRGBA{1, 0, 0, 1}));
    EXPECT_EQ(m.Details[1].TriangleCount, 1);
}

// What the imported part has to show: its triangle count and the corners of its bounding box.
struct PrimitiveCase {
    const char* what;
    int64_t triangles;
    TVec3 lo, hi;
    bool closed_convex;  // every normal points away from the centre of the extent
};

TEST(NormalizeFixtures, PrimitivesAreCutIntoFacesThatSpanTheTrueShape) {
    constexpr int n = kRoundSegments;
    // The highest y of the bent sweep, about 5.7071.
    const double corner = 5 + 1 / std::sqrt(2.0);
    // A round side has n segments. The sphere has n / 2 bands: the two at the poles give n
    // triangles each and the others 2n, together 2n(n / 2 - 1). A cap is a polygon of n corners
    // and gives n - 2. With n = 8 that makes 48 for the sphere, 16 + 12 = 28 for the cylinder and
    // 8 + 6 = 14 for the cone. Changing kRoundSegments also changes the total of 714 in the
    // command-line test.
    const PrimitiveCase cases[] = {
        {"Box", 12, {9, -2, -3}, {11, 2, 3}, true},
        {"Sphere", 2 * n * (n / 2 - 1), {18, -2, -2}, {22, 2, 2}, true},
        {"Cylinder", 2 * n + 2 * (n - 2), {29, -1.5, -1}, {31, 1.5, 1}, true},
        {"Cone", n + (n - 2), {38.5, -1, -1.5}, {41.5, 1, 1.5}, true},
        {"ElevationGrid", 4, {50, 0, 0}, {51, 2, 2}, false},
        {"Extrusion", 12, {59, 0, -1}, {61, 1, 1}, true},
        {"bent Extrusion", 20, {69, 0, -1}, {75, corner, 1}, false},
    };
    TModel m = NormalizeAndImport(Fixture("primitives.wrl"));
    // Parts are matched with the cases by position, so the count has to be right before the loop
    // starts.
    ASSERT_EQ(m.DetailCount, 7);
    for (size_t p = 0; p < 7; ++p) {
        const PrimitiveCase& c = cases[p];
        SCOPED_TRACE(c.what);
        const TDetail& d = m.Details[p];
        EXPECT_EQ(d.TriangleCount, c.triangles);
        // Starts beyond the reach of real corners, so the first one replaces all six values. A
        // part without triangles would keep them and fail the extent check.
        TVec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        for (size_t t = 0; t < d.VertexA.size(); ++t) {
            for (const TVec3& v : {d.VertexA[t], d.VertexB[t], d.VertexC[t]}) {
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
        }
        expectNear(lo, c.lo, "lowest corner");
        expectNear(hi, c.hi, "highest corner");
        // Taken from the expected extent, not the measured one, so an error in the corners does
        // not move the reference point as well.
        TVec3 centre{(c.lo.x + c.hi.x) / 2, (c.lo.y + c.hi.y) / 2, (c.lo.z + c.hi.z) / 2};
        for (size_t t = 0; t < d.VertexA.size(); ++t) {
            const TVec3& nrm = d.Normals[t];
            EXPECT_NEAR(std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z), 1, 1e-12);
            // Pointing away from the centre means pointing outwards when the body is closed and
            // convex. An open grid or a bent sweep can have correct normals that fail this.
            if (!c.closed_convex) continue;
            // The vector from the centre of the body to the middle of the triangle.
            TVec3 mid{(d.VertexA[t].x + d.VertexB[t].x + d.VertexC[t].x) / 3 - centre.x,
                      (d.VertexA[t].y + d.VertexB[t].y + d.VertexC[t].y) / 3 - centre.y,
                      (d.VertexA[t].z + d.VertexB[t].z + d.VertexC[t].z) / 3 - centre.z};
            // A positive dot product means that the normal points away from the centre.
            EXPECT_GT(nrm.x * mid.x + nrm.y * mid.y + nrm.z * mid.z, 0) << "triangle " << t << " faces inwards";
            // The corners run counter-clockwise seen from outside.
            TVec3 e1{d.VertexB[t].x - d.VertexA[t].x, d.VertexB[t].y - d.VertexA[t].y, d.VertexB[t].z - d.VertexA[t].z};
            TVec3 e2{d.VertexC[t].x - d.VertexA[t].x, d.VertexC[t].y - d.VertexA[t].y, d.VertexC[t].z - d.VertexA[t].z};
            // The cross product of the two edges gives the side from which the corners run
            // counter-clockwise. This tests the winding separately from the stored normal.
            TVec3 w{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            // Zero is allowed, so a triangle too thin to have a direction passes here.
            EXPECT_GE(w.x * mid.x + w.y * mid.y + w.z * mid.z, 0) << "triangle " << t << " is wound inwards";
        }
    }
    // The grid faces up: ccw TRUE makes +y its front.
    for (const TVec3& nrm : m.Details[4].Normals) EXPECT_GT(nrm.y, 0);
}

}  // namespace

namespace {

// Puts the expected values in one call, in the order of ShapeMaterial's members.
ShapeMaterial material(TVec3 diffuse, TVec3 specular, TVec3 emissive, double ambient, double shininess,
                       double transparency) {
    return {diffuse, specular, emissive, ambient, shininess, transparency};
}

TEST(NormalizeFixtures, MaterialValuesAreClampedIntoTheirRangeWithOneWarningNamingTheFirst) {
    // The text is used twice: normalised for the warning and the imported model, and walked
    // directly for the clamped doubles.
    const std::string text = Fixture("material-out-of-range.wrl");
    std::vector<Warning> warnings;
    const NormalizeResult result = NormalizeKeepingWarnings(text, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message,
              "Material shininess 1e+300 is outside [0, 1]; colours and material values out of their range [0, 1] "
              "are clamped into it (6 times)");
    EXPECT_EQ(warnings[0].line, 8);
    // Looks at the shapes before the layout writer and importer, which would round some values to
    // float.
    const std::vector<MeshShape> shapes = CollectShapes(ParseVrml(text));
    ASSERT_EQ(shapes.size(), 2u);
    // Shininess 1e+300 ends at 1, the top of the range.
    EXPECT_EQ(shapes[0].material, material({0.5, 0.25, 1}, {1, 0.5, 0}, {0, 0, 0}, 0.2, 1, 0));
    // The Color node's colour becomes the diffuse colour, clamped too.
    EXPECT_EQ(shapes[1].material, material({1, 0, 0.25}, {0, 0, 0}, {0, 0, 0}, 1, 0.2, 0));
    const TModel m = Import(result.text);
    ASSERT_EQ(m.DetailCount, 2);
    EXPECT_EQ(m.Details[0].Shininess[0], 1.0f);
    EXPECT_EQ(m.Details[0].Transparency[0], 0.0f);
    // 1e+300 is beyond the range of a float, so it would become infinite if it were converted
    // before being clamped.
    EXPECT_EQ(result.text.find("inf"), std::string::npos);
}

// Builds a node without the parser, which lets a test hold values that no text can give.
VrmlNodePtr node(std::string type, std::vector<VrmlField> fields) {
    auto n = std::make_shared<VrmlNode>();
    n->type = std::move(type);
    n->line = 1;
    n->fields = std::move(fields);
    return n;
}
// A field value made of numbers, as the parser would give for a vector, a list or a single number.
VrmlValue numbers(std::vector<double> n) {
    VrmlValue v;
    v.numbers = std::move(n);
    v.line = 1;
    return v;
}
// A field value holding one node, as for geometry or coord.
VrmlValue child(VrmlNodePtr n) {
    VrmlValue v;
    v.nodes.push_back(std::move(n));
    return v;
}

// No text reads as NaN, but a value computed from the file may be one: each
// takes the field's default, never reaching the layout.
TEST(NormalizeFixtures, ANotANumberMaterialValueTakesItsDefault) {
    const double nan = std::nan("");
    // Two values are NaN, one of them a single component of a colour; transparency is an ordinary
    // number that has to stay.
    const VrmlNodePtr mat = node(
        "Material",
        {{"diffuseColor", numbers({0.1, nan, 0.3})}, {"shininess", numbers({nan})}, {"transparency", numbers({0.5})}});
    // The smallest scene that draws something. Without a triangle there might be no shape left to
    // look at.
    const VrmlNodePtr shape = node(
        "Shape",
        {{"appearance", child(node("Appearance", {{"material", child(mat)}}))},
         {"geometry",
          child(node("TriangleSet",
                     {{"coord", child(node("Coordinate", {{"point", numbers({0, 0, 0, 1, 0, 0, 0, 1, 0})}}))}}))}});
    VrmlScene scene;
    scene.roots.push_back(shape);
    std::vector<Warning> warnings;
    const std::vector<MeshShape> shapes = CollectShapes(scene, [&](const std::string& m, int line) {
        warnings.push_back({m, line});
    });
    ASSERT_EQ(shapes.size(), 1u);
    // The NaN component alone takes its default of 0.8, while 0.1 and 0.3 stay. Shininess goes
    // back to 0.2.
    EXPECT_EQ(shapes[0].material, material({0.1, 0.8, 0.3}, {0, 0, 0}, {0, 0, 0}, 0.2, 0.2, 0.5));
    // Both NaN values share one warning, which names the first and counts two.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message,
              "Material diffuseColor is not a number and takes its default; colours and material values out of "
              "their range [0, 1] are clamped into it (2 times)");
}

TEST(NormalizeFixtures, GeometryOutsideAShapeIsSkippedWithAWarningPerKindAndAnEmptyResultSaysSo) {
    std::vector<Warning> warnings;
    const NormalizeResult result = NormalizeKeepingWarnings(Fixture("geometry-in-children.wrl"), warnings);
    // A file without anything to draw is not an error: the result is returned and a warning tells
    // the user.
    EXPECT_EQ(result.summary.triangles, 0u);
    const std::string why = " nodes outside a Shape are skipped: VRML97 draws geometry only as the geometry of a Shape";
    ASSERT_EQ(warnings.size(), 3u);
    // Both face sets are reported together, so the count stands in the message and the Box has a
    // warning of its own.
    EXPECT_EQ(warnings[0].message, "IndexedFaceSet" + why + " (2 times)");
    EXPECT_EQ(warnings[0].line, 7);
    EXPECT_EQ(warnings[1].message, "Box" + why);
    EXPECT_EQ(warnings[1].line, 8);
    EXPECT_EQ(warnings[2].message, "the file gives no triangles: nothing in it is drawn as faces");
    EXPECT_EQ(warnings[2].line, 0);
}

}  // namespace
