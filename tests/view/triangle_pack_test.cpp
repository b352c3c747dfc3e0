// The triangles as OpenGL receives them: the floats they are sent as.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "view/triangle_pack.h"

using mesharo::TDetail;

namespace {

// Per triangle: three corners, each the triangle's normal then the corner.
TEST(PackTriangles, SendsNormalThenCornerForEachOfTheThreeCorners) {
    TDetail part;
    for (int t = 0; t < 3; ++t) {
        // Every component gets a value of its own, so a swapped corner or triangle shows: corner B
        // of triangle 1 starts at 100 + 21 = 121. Whole numbers this small are exact as floats,
        // which lets the lists be compared with ==.
        const double b = 100.0 * t;
        part.Normals.push_back({b + 1, b + 2, b + 3});
        part.VertexA.push_back({b + 11, b + 12, b + 13});
        part.VertexB.push_back({b + 21, b + 22, b + 23});
        part.VertexC.push_back({b + 31, b + 32, b + 33});
    }
    part.TriangleCount = 3;
    std::vector<float> packed;
    // The part holds three triangles but only 2 are asked for, so nothing from 201 upward may
    // appear.
    mesharo::PackTriangles(part, 2, packed);
    const std::vector<float> expected = {
        1,   2,   3,   11,  12,  13,  1,   2,   3,   21,  22,  23,  1,   2,   3,   31,  32,  33,
        101, 102, 103, 111, 112, 113, 101, 102, 103, 121, 122, 123, 101, 102, 103, 131, 132, 133,
    };
    EXPECT_EQ(packed, expected);
}

// Each double becomes the nearest float, as glVertex3f and glNormal3f take it.
TEST(PackTriangles, NarrowsEachDoubleToTheNearestFloat) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double value;
        float expected;
    };
    const Row rows[] = {
        {0.1, 0.1f},
        {-123.456789012345, -123.456789012345f},
        {16777217.0, 16777216.0f},  // halfway: to even
        {16777219.0, 16777220.0f},  // halfway: to even, upward
        {1e-50, 0.0f},
        {1e300, std::numeric_limits<float>::infinity()},
        {-inf, -std::numeric_limits<float>::infinity()},
        {3.40282356e38, std::numeric_limits<float>::max()},               // below the halfway point
        {3.4028235677973366e38, std::numeric_limits<float>::infinity()},  // halfway: to even is inf
    };
    for (const Row& row : rows) {
        TDetail part;
        part.Normals = {{row.value, 0, 0}};
        part.VertexA = {{0, row.value, 0}};
        part.VertexB = {{0, 0, row.value}};
        part.VertexC = {{row.value, row.value, row.value}};
        part.TriangleCount = 1;
        std::vector<float> packed;
        mesharo::PackTriangles(part, 1, packed);
        ASSERT_EQ(packed.size(), 18u);
        for (const size_t i : {0u, 4u, 11u, 15u, 16u, 17u})
            EXPECT_EQ(packed[i], row.expected) << row.value << " at " << i;
    }
    TDetail nan;
    nan.Normals = nan.VertexA = nan.VertexB = nan.VertexC = {{std::nan(""), -0.0, 0}};
    nan.TriangleCount = 1;
    std::vector<float> packed;
    mesharo::PackTriangles(nan, 1, packed);
    EXPECT_TRUE(std::isnan(packed[0]));
    EXPECT_TRUE(std::signbit(packed[1]));
}

// Big parts are packed in two halves side by side; the seam must not show.
TEST(PackTriangles, BigPartsPackTheSameAsTriangleByTriangle) {
    TDetail part;
    // An odd count cannot split into equal halves.
    const size_t count = 200001;
    for (size_t t = 0; t < count; ++t) {
        // Neighbouring triangles differ by 0.3, while floats near 60000 are about 0.004 apart, so
        // a triangle shifted by one place still differs after narrowing.
        const double v = static_cast<double>(t) * 0.3;
        part.Normals.push_back({v, -v, 1});
        part.VertexA.push_back({v + 0.1, v, v});
        part.VertexB.push_back({v, v + 0.2, v});
        part.VertexC.push_back({v, v, v + 0.3});
    }
    part.TriangleCount = static_cast<int32_t>(count);
    std::vector<float> packed;
    mesharo::PackTriangles(part, count, packed);
    // Stops here on a wrong size, since the loop below indexes 18 floats per triangle.
    ASSERT_EQ(packed.size(), count * 18);
    for (size_t t = 0; t < count; ++t) {
        const float* p = &packed[t * 18];
        // Offsets 3, 10 and 17 are the components given 0.1, 0.2 and 0.3 extra, so mixed-up
        // corners show too.
        ASSERT_EQ(p[0], static_cast<float>(part.Normals[t].x)) << t;
        ASSERT_EQ(p[3], static_cast<float>(part.VertexA[t].x)) << t;
        ASSERT_EQ(p[10], static_cast<float>(part.VertexB[t].y)) << t;
        ASSERT_EQ(p[17], static_cast<float>(part.VertexC[t].z)) << t;
    }
}

// The view keeps a part once, normals apart from corners; what it lays out
// from that for OpenGL is bit for bit what PackTriangles gives, with the same
// extent, for small parts, big ones (two threads) and odd values alike.
TEST(PackSplit, GatheredTrianglesAreThePackedOnesBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const size_t count : {size_t{1}, size_t{7}, size_t{200001}}) {
        SCOPED_TRACE(count);
        TDetail part;
        std::mt19937_64 random(count);
        std::uniform_real_distribution<double> any(-1e4, 1e4);
        for (size_t t = 0; t < count; ++t) {
            part.Normals.push_back({any(random), any(random), 1e-50});
            part.VertexA.push_back({any(random), 1e39, any(random)});
            part.VertexB.push_back({any(random), any(random), t == 3 ? inf : 0.1});
            part.VertexC.push_back({-0.0, any(random), any(random)});
        }
        part.TriangleCount = static_cast<int32_t>(count);
        std::vector<float> packed;
        const double extent = mesharo::PackTriangles(part, count, packed);
        std::vector<float> normals(count * 3), corners(count * 9), split(count * 9);
        EXPECT_EQ(mesharo::PackSplit(part, count, normals.data(), corners.data()), extent);
        mesharo::SplitCorners(packed.data(), count, 0, count, split.data());
        EXPECT_EQ(std::memcmp(corners.data(), split.data(), corners.size() * sizeof(float)), 0);

        std::vector<float> all(count * 18);
        mesharo::GatherRange(normals.data(), corners.data(), count, 0, count, all.data());
        EXPECT_EQ(std::memcmp(all.data(), packed.data(), all.size() * sizeof(float)), 0);
        // Some triangles by index, in the order asked for.
        const std::vector<uint32_t> which = {static_cast<uint32_t>(count - 1), 0, static_cast<uint32_t>(count / 2)};
        std::vector<float> some(which.size() * 18);
        mesharo::GatherTriangles(normals.data(), corners.data(), count, which.data(), which.size(), some.data());
        for (size_t i = 0; i < which.size(); ++i)
            EXPECT_EQ(std::memcmp(&some[i * 18], &packed[which[i] * 18], 18 * sizeof(float)), 0) << i;
    }
}

}  // namespace
