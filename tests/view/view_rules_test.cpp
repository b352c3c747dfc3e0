// The drawing's arithmetic that needs no OpenGL context: splitting the
// packed colour and which indices name a part.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "view/gl_view.h"

using mesharo::TDetail;
using mesharo::TModel;
using mesharo::TVec3;

namespace {

TEST(UnpackColor, SplitsTheWayTheRuleDivides) {
    struct Row {
        int32_t value;
        uint8_t red, green, blue, top;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0},
        {0x0000FF, 0xFF, 0, 0, 0},
        {0xFF0000, 0, 0, 0xFF, 0},
        {0x008000, 0, 0x80, 0, 0},
        {0x123456, 0x56, 0x34, 0x12, 0},
        {0xFFFFFF, 0xFF, 0xFF, 0xFF, 0},
        {0x01000000, 0, 0, 0, 0x01},
        {0x7F123456, 0x56, 0x34, 0x12, 0x7F},  // a top byte leaves the channels alone
        // Negative values: truncating division and wrapping differences,
        // not bit extraction.
        {-1, 0xFF, 0, 0, 0},
        {-256, 0, 0xFF, 0, 0},
        {-65537, 0xFF, 0, 0xFF, 0},
        {-65792, 0, 0xFF, 0xFF, 0},
        {INT_MIN, 0, 0, 0, 0x80},
        {static_cast<int32_t>(0x80123456u), 0x56, 0x35, 0x13, 0x81},
        {static_cast<int32_t>(0xFF00FF00u), 0, 0xFF, 0x01, 0},
    };
    for (const Row& row : rows) {
        uint8_t red = 1, green = 1, blue = 1, top = 1;
        mesharo::UnpackColor(row.value, red, green, blue, top);
        EXPECT_EQ(red, row.red) << row.value;
        EXPECT_EQ(green, row.green) << row.value;
        EXPECT_EQ(blue, row.blue) << row.value;
        EXPECT_EQ(top, row.top) << row.value;
    }
}

TEST(NamesPart, OnlyIndicesOfExistingParts) {
    TModel model;
    model.Details.resize(3);
    model.DetailCount = 3;
    for (const int32_t index : {0, 1, 2}) EXPECT_TRUE(mesharo::NamesPart(model, index)) << index;
    for (const int32_t index : {-1, 3, 4, INT_MIN, INT_MAX}) EXPECT_FALSE(mesharo::NamesPart(model, index)) << index;
    model.DetailCount = 5;  // a count above the list never reaches past it
    EXPECT_FALSE(mesharo::NamesPart(model, 3));
    EXPECT_FALSE(mesharo::NamesPart(TModel{}, 0));
}

}  // namespace
