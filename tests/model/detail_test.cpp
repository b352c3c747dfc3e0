// The part record's own rules: how many of its triangles are complete, and
// the revision that names a model's content.
#include <gtest/gtest.h>

#include <array>
#include <climits>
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

}  // namespace
