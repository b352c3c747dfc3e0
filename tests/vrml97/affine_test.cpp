#include "vrml97/affine.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using namespace mesharo;

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;
const double kNoRotation[4] = {0, 0, 1, 0};

void expectNear(const TVec3& got, const TVec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-12);
    EXPECT_NEAR(got.y, want.y, 1e-12);
    EXPECT_NEAR(got.z, want.z, 1e-12);
}

TEST(Affine, TheIdentityPassesValuesThroughBitForBit) {
    Affine none = Affine::FromTransform({0, 0, 0}, kNoRotation, {1, 1, 1}, kNoRotation, {5, 6, 7});
    EXPECT_TRUE(none.isIdentity());
    TVec3 p{-0.0, 0.1, 1e-300};
    TVec3 q = none.applyToPoint(p);
    EXPECT_TRUE(std::signbit(q.x));
    EXPECT_EQ(q, p);
    EXPECT_EQ(none.applyToNormal(p), p);
    // Only a translation: normals stay exact.
    Affine moved = Affine::FromTransform({1, 2, 3}, kNoRotation, {1, 1, 1}, kNoRotation, {0, 0, 0});
    EXPECT_FALSE(moved.isIdentity());
    EXPECT_TRUE(moved.linearIsIdentity());
    EXPECT_EQ(moved.applyToNormal({0.6, 0, 0.8}), (TVec3{0.6, 0, 0.8}));
}

TEST(Affine, ComposesTranslationCentreRotationAndScaleInTheVrmlOrder) {
    // Scale 2 along x about the centre (1, 0, 0), then a quarter turn about z,
    // then a move by (10, 0, 0): the point (2, 0, 0) goes to (3, 0, 0),
    // turned about the centre to (1, 2, 0), moved to (11, 2, 0).
    const double quarter_z[4] = {0, 0, 2, kHalfPi};  // the axis need not be of unit length
    Affine a = Affine::FromTransform({10, 0, 0}, quarter_z, {2, 1, 1}, kNoRotation, {1, 0, 0});
    expectNear(a.applyToPoint({2, 0, 0}), {11, 2, 0});
    expectNear(a.applyToPoint({1, 0, 0}), {11, 0, 0});  // the centre only moves
}

TEST(Affine, ScaleOrientationTurnsTheAxesOfTheScale) {
    // Scale 2 along the x axis of a frame turned a quarter about z: that is a
    // scale along the world's y axis.
    const double quarter_z[4] = {0, 0, 1, kHalfPi};
    Affine a = Affine::FromTransform({0, 0, 0}, kNoRotation, {2, 1, 1}, quarter_z, {0, 0, 0});
    expectNear(a.applyToPoint({1, 1, 1}), {1, 2, 1});
}

TEST(Affine, InnerTransformsApplyFirst) {
    const double quarter_z[4] = {0, 0, 1, kHalfPi};
    Affine outer = Affine::FromTransform({0, 0, 5}, quarter_z, {1, 1, 1}, kNoRotation, {0, 0, 0});
    Affine inner = Affine::FromTransform({1, 0, 0}, kNoRotation, {1, 1, 1}, kNoRotation, {0, 0, 0});
    expectNear((outer * inner).applyToPoint({0, 0, 0}), {0, 1, 5});
}

TEST(Affine, NormalsTakeTheInverseTransposeAndKeepTheirLength) {
    // A plane through (1,0,0) and (0,1,0) has the normal (1,1,0)/sqrt2. Scaled
    // by 2 along x it passes through (2,0,0) and (0,1,0): normal (1,2,0)/sqrt5.
    Affine a = Affine::FromTransform({0, 0, 0}, kNoRotation, {2, 1, 1}, kNoRotation, {0, 0, 0});
    double r = 1 / std::sqrt(2.0);
    expectNear(a.applyToNormal({r, r, 0}), {1 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0});
    // A mirror keeps the normal pointing the way the mirrored surface faces.
    Affine mirror = Affine::FromTransform({0, 0, 0}, kNoRotation, {-1, 1, 1}, kNoRotation, {0, 0, 0});
    EXPECT_LT(mirror.determinant(), 0);
    expectNear(mirror.applyToNormal({1, 0, 0}), {-1, 0, 0});
    expectNear(mirror.applyToNormal({0, 0, 1}), {0, 0, 1});
}

}  // namespace
