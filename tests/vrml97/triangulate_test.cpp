#include "vrml97/triangulate.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace mesharo;

namespace {

using Triangles = std::vector<std::array<uint32_t, 3>>;

Triangles cut(const std::vector<TVec3>& polygon) {
    Triangles out;
    TriangulatePolygon(polygon, out);
    return out;
}

// Signed area of a triangle seen along +z.
double areaZ(const std::vector<TVec3>& p, const std::array<uint32_t, 3>& t) {
    const TVec3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

TEST(Triangulate, ATriangleStaysAsWritten) {
    EXPECT_EQ(cut({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), (Triangles{{0, 1, 2}}));
}

TEST(Triangulate, AConvexPolygonBecomesAFanFromItsFirstCorner) {
    EXPECT_EQ(cut({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), (Triangles{{0, 1, 2}, {0, 2, 3}}));
    // A square with a corner on its edge (collinear) is still convex.
    EXPECT_EQ(cut({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}).size(), 3u);
}

TEST(Triangulate, AConcavePolygonIsCutInsideItsOutlineKeepingTheWinding) {
    // An L whose first corner sees a part of the outline from outside: a fan
    // from it would cover the notch and turn one triangle the wrong way.
    const std::vector<std::vector<TVec3>> polygons = {
        {{4, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 0, 0}, {4, 0, 0}},                        // L, area 6
        {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}},                                   // arrow, area 10
        {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},  // U, area 7
    };
    const double areas[] = {6, 10, 7};
    for (size_t k = 0; k < polygons.size(); ++k) {
        const auto& p = polygons[k];
        Triangles t = cut(p);
        ASSERT_EQ(t.size(), p.size() - 2) << k;
        double total = 0;
        for (const auto& tri : t) {
            EXPECT_GT(areaZ(p, tri), 0) << "polygon " << k << " has a triangle turned round";
            total += areaZ(p, tri);
        }
        EXPECT_DOUBLE_EQ(total, areas[k]) << k;
    }
}

TEST(Triangulate, WorksInAnyPlaneAndForClockwisePolygons) {
    // The L standing in the y-z plane, seen from -x (so clockwise from +x).
    std::vector<TVec3> l = {{0, 1, 4}, {0, 1, 1}, {0, 3, 1}, {0, 3, 0}, {0, 0, 0}, {0, 0, 4}};
    Triangles t = cut(l);
    ASSERT_EQ(t.size(), 4u);
    TVec3 n = NewellNormal(l);
    for (const auto& tri : t) {
        TVec3 m = NewellNormal(std::vector<TVec3>{l[tri[0]], l[tri[1]], l[tri[2]]});
        EXPECT_GT(m.x * n.x + m.y * n.y + m.z * n.z, 0) << "a triangle faces away from its polygon";
    }
}

TEST(Triangulate, DegenerateAndSelfIntersectingPolygonsStillGiveCornersMinusTwo) {
    EXPECT_EQ(cut({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}).size(), 2u);  // all on a line
    EXPECT_EQ(cut({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}).size(), 1u);
    EXPECT_EQ(cut({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}, {1, 3, 0}}).size(), 3u);  // a bow tie
    EXPECT_TRUE(cut({{0, 0, 0}, {1, 0, 0}}).empty());
}

TEST(Triangulate, NewellNormalPointsWhereTheCornersTurnCounterClockwise) {
    TVec3 n = Normalized(NewellNormal(std::vector<TVec3>{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
    EXPECT_EQ(n, (TVec3{0, 0, 1}));
    TVec3 m = NewellNormal(std::vector<TVec3>{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}});
    EXPECT_LT(m.z, 0);
    EXPECT_EQ(Normalized(TVec3{}), TVec3{});
}

}  // namespace
