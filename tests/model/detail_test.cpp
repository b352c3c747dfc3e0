// The part record's own rules: how many of its triangles are complete, and
// the revision that names a model's content.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <set>

#include "layout/vrml_import.h"
#include "model/detail.h"
#include "model/errors.h"

using mesharo::TDetail;
using mesharo::TModel;

namespace {

TEST(CompleteTriangles, IsTheCountCutToTheShortestList) {
    struct Row {
        int32_t count;
        size_t normals, a, b, c;
        size_t expected;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3}, {5, 3, 3, 3, 3, 3}, {2, 3, 3, 3, 3, 2},  {4, 1, 4, 4, 4, 1},
        {4, 4, 0, 4, 4, 0}, {4, 4, 4, 2, 4, 2}, {4, 4, 4, 4, 3, 3}, {-7, 3, 3, 3, 3, 0}, {INT_MIN, 1, 1, 1, 1, 0},
    };
    for (const Row& row : rows) {
        TDetail part;
        part.TriangleCount = row.count;
        part.Normals.resize(row.normals);
        part.VertexA.resize(row.a);
        part.VertexB.resize(row.b);
        part.VertexC.resize(row.c);
        EXPECT_EQ(mesharo::CompleteTriangles(part), row.expected) << row.count;
    }
}

// Whatever worked from a model keys on its revision: no two models, and no
// two states of one model, may share one, whether an import succeeds or
// fails part-way.
TEST(Revision, ChangesWithEveryNewModelImportAndChange) {
    TModel first, second;
    std::set<uint64_t> seen = {first.Revision, second.Revision};
    EXPECT_EQ(seen.size(), 2u);
    const TModel copy = first;
    EXPECT_EQ(copy.Revision, first.Revision) << "a copy has the same content";

    mesharo::MarkChanged(first);
    EXPECT_TRUE(seen.insert(first.Revision).second);

    const std::string data = std::string(MESHARO_TEST_DATA) + "/import/";
    mesharo::ImportVrml(first, data + "two-geometries-with-reuse.wrl");
    EXPECT_TRUE(seen.insert(first.Revision).second) << "a successful import";
    EXPECT_THROW(mesharo::ImportVrml(first, data + "bad-number-in-diffuse.wrl"), mesharo::MesharoError);
    EXPECT_TRUE(seen.insert(first.Revision).second) << "a failed import";
    mesharo::ImportVrmlText(first, "");
    EXPECT_TRUE(seen.insert(first.Revision).second) << "an import from memory";
    mesharo::NameDetails(first);
    EXPECT_TRUE(seen.insert(first.Revision).second) << "naming the parts";

    EXPECT_THROW(mesharo::ImportVrml(first, "/nonexistent/folder/model.wrl"), mesharo::MesharoError);
    EXPECT_TRUE(seen.insert(first.Revision).second) << "a file that cannot be opened";
}

// The fit is the farthest corner of the box around the complete triangles,
// whichever corner of which triangle gives each axis its extreme.
TEST(FitZoom, IsTheFarthestBoxCornerOfTheCompleteTriangles) {
    using mesharo::TVec3;
    auto part = [](std::vector<std::array<TVec3, 3>> triangles, int32_t count) {
        TDetail p;
        for (const auto& t : triangles) {
            p.Normals.push_back({0, 0, 1});
            p.VertexA.push_back(t[0]);
            p.VertexB.push_back(t[1]);
            p.VertexC.push_back(t[2]);
        }
        p.TriangleCount = count;
        return p;
    };
    struct Case {
        const char* what;
        TDetail part;
        double zoom;
    };
    const Case cases[] = {
        {"no triangles", part({}, 0), 0.0},
        {"one triangle, 3-4-12 from its three corners", part({{{{3, 0, 0}, {0, -4, 0}, {0, 0, 12}}}}, 1), 13.0},
        {"negative side farther", part({{{{-6, 1, 0}, {2, 8, 0}, {0, 0, 0}}}}, 1), 10.0},
        {"a triangle past TriangleCount is not counted",
         part({{{{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {{{100, 0, 0}, {0, 0, 0}, {0, 0, 0}}}}, 1), 1.0},
        {"all at the origin", part({{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}}, 1), 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(mesharo::FitZoom(c.part), c.zoom) << c.what;
}

// The packed display colour of a diffuse colour.
TEST(PackColor, ChannelsSaturateWithinAByte) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double c;
        int32_t channel;
    };
    const Case cases[] = {
        {0, 0},
        {0.1, 32},
        {0.5, 159},
        {0.8, 254},
        {0.4, 127},
        {0.2, 64},
        {1e-300, 0},
        {-0.0, 0},
        // Near the top: rounded up to 255, then held there.
        {0.8031, 255},
        {255.5 / 317.5, 255},
        {0.8047, 255},
        {0.8048, 255},
        {0.81, 255},
        {0.9, 255},
        {1.0, 255},
        {2.0, 255},
        {1e6, 255},
        {1e300, 255},
        {inf, 255},
        {-0.01, 0},
        {-1.0, 0},
        {-1e300, 0},
        {-inf, 0},
        {nan, 0},
        // Rounding still comes first: just below a half rounds down.
        {0.5 / 317.5, 0},
        {-0.5 / 317.5, 0},
        // 1.5 / 317.5 lies just below the half in 80-bit precision (1) but
        // rounds onto it in double precision (2).
        {1.5 / 317.5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mesharo::PackColor(c.c, 0, 0), c.channel) << "red " << c.c;
        EXPECT_EQ(mesharo::PackColor(0, c.c, 0), c.channel << 8) << "green " << c.c;
        EXPECT_EQ(mesharo::PackColor(0, 0, c.c), c.channel << 16) << "blue " << c.c;
    }
    EXPECT_EQ(mesharo::PackColor(0.8, 0.4, 0), 0x7FFE);
    EXPECT_EQ(mesharo::PackColor(1, 1, 1), 0xFFFFFF);
    EXPECT_EQ(mesharo::PackColor(0.9, -0.01, 0.5), 255 + (159 << 16));
}

}  // namespace
