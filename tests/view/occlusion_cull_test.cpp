// The occlusion culler, without OpenGL: which triangles it keeps, checked
// against pixel centres worked out here, and against an independent model of
// what the renderer shows on random scenes, at every SIMD width.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "view/occlusion_cull.h"
#include "view/triangle_pack.h"

using mesharo::TDetail;
using mesharo::TVec3;

namespace {

// One triangle per row, given straight in window pixels: with angles that
// undo the view's turn (AngleX 150, AngleY 110), Zoom 190 and a 380 x 380
// view, model x and y map to window x = model x + 190, y = model y + 190,
// and model z is toward the viewer (distance 8 - z).
struct Packed {
    std::vector<float> floats;
    double extent = 0;
};
using Corners = std::array<double, 6>;      // x, y of A, B, C
using DeepCorners = std::array<double, 9>;  // x, y, z of A, B, C
using Scene = std::vector<DeepCorners>;
Packed WindowTriangles(const Scene& triangles) {
    TDetail part;
    for (const auto& t : triangles) {
        part.Normals.push_back({0, 0, 1});
        part.VertexA.push_back({t[0] - 190, t[1] - 190, t[2]});
        part.VertexB.push_back({t[3] - 190, t[4] - 190, t[5]});
        part.VertexC.push_back({t[6] - 190, t[7] - 190, t[8]});
    }
    part.TriangleCount = static_cast<int32_t>(triangles.size());
    Packed packed;
    packed.extent = mesharo::PackTriangles(part, triangles.size(), packed.floats);
    return packed;
}
DeepCorners AtDepth(const Corners& c, double z) { return {c[0], c[1], z, c[2], c[3], z, c[4], c[5], z}; }
Scene Flat(const std::vector<Corners>& triangles) {
    Scene scene;
    for (const Corners& t : triangles) scene.push_back(AtDepth(t, 0));
    return scene;
}

mesharo::TViewState Undone(double zoom) {
    mesharo::TViewState state;
    state.AngleX = 150;
    state.AngleY = 110;
    state.Zoom = zoom;
    return state;
}

// Every SIMD width the culler has; each must keep the same triangles.
constexpr std::pair<mesharo::CullWidth, const char*> kWidths[] = {
    {mesharo::CullWidth::Widest, "widest lanes"},
    {mesharo::CullWidth::Four, "four lanes"},
    {mesharo::CullWidth::One, "one lane"},
};

// A renderer that places corners to 1/16 pixel, and one to 1/256 pixel
// (Mesa's), neither with a depth buffer; and the latter with 24 depth bits.
constexpr mesharo::TRasterRules kCoarse{4, 0}, kFine{8, 0}, kFineDepth{8, 24};

// The triangles of `packed` kept (their indices), or {-1} when the culler
// gives up.
std::vector<int> KeptOf(const Packed& packed, const mesharo::TViewState& state, const mesharo::TRasterRules& rules) {
    std::vector<float> out = {1, 2, 3};  // appended to, never cleared
    const size_t count = packed.floats.size() / 18;
    if (!mesharo::VisibleTriangles(packed.floats.data(), count, packed.extent, state, 380, 380, rules, out)) {
        EXPECT_EQ(out.size(), 3u);
        return {-1};
    }
    EXPECT_EQ((out.size() - 3) % 18, 0u);
    std::vector<int> kept;
    for (size_t at = 3; at < out.size(); at += 18) {
        // Each kept triangle is a whole packed triangle, in order.
        int which = -1;
        for (size_t t = kept.empty() ? 0 : static_cast<size_t>(kept.back()) + 1; t < count && which < 0; ++t)
            if (std::equal(out.begin() + static_cast<std::ptrdiff_t>(at),
                           out.begin() + static_cast<std::ptrdiff_t>(at) + 18,
                           packed.floats.begin() + static_cast<std::ptrdiff_t>(t * 18)))
                which = static_cast<int>(t);
        EXPECT_GE(which, 0) << "kept floats that are no packed triangle after the last one";
        kept.push_back(which);
    }
    return kept;
}

// The triangles of the scene kept (their indices), or {-1} when the culler
// gives up. A few triangles alone go one by one to the fine pass in double
// (fewer than the lanes); amid others they go through the lanes, one, four or
// eight wide. All ways must agree.
std::vector<int> KeptOnes(const Scene& scene, const mesharo::TViewState& state, const mesharo::TRasterRules& rules) {
    const std::vector<int> alone = KeptOf(WindowTriangles(scene), state, rules);
    const DeepCorners offView = AtDepth({-50, -50, -40, -50, -50, -40}, 0);
    for (const size_t lead : {3, 8, 13}) {
        Scene amid(lead, offView);
        amid.insert(amid.end(), scene.begin(), scene.end());
        amid.insert(amid.end(), 16, offView);
        for (const auto& [width, name] : kWidths) {
            mesharo::SetCullWidth(width);
            std::vector<int> kept = KeptOf(WindowTriangles(amid), state, rules);
            mesharo::SetCullWidth(mesharo::CullWidth::Widest);
            // The scene's own triangles; the others (kept too where the
            // scene's extent makes the margin huge) do not matter here.
            if (kept != std::vector<int>{-1}) {
                std::erase_if(kept, [&](int t) {
                    return t < static_cast<int>(lead) || t >= static_cast<int>(lead + scene.size());
                });
                for (int& t : kept) t -= static_cast<int>(lead);
            }
            EXPECT_EQ(kept, alone) << "amid others, " << lead << " before, " << name;
        }
    }
    return alone;
}
int Kept(const Scene& scene, const mesharo::TViewState& state, const mesharo::TRasterRules& rules = kFine) {
    const std::vector<int> kept = KeptOnes(scene, state, rules);
    return kept == std::vector<int>{-1} ? -1 : static_cast<int>(kept.size());
}

TEST(VisibleTriangles, KeepsEveryTriangleThatCanReachAPixelCentre) {
    const double nan = std::nan("");
    struct Row {
        const char* what;
        Corners corners;
        bool keptCoarse, keptFine;  // 4 and 8 subpixel bits
    };
    const Row rows[] = {
        {"around the centre of pixel (10, 20)", {10.3, 20.3, 10.8, 20.4, 10.5, 20.9}, true, true},
        {"between four centres, 0.14 from one", {10.6, 20.6, 11.4, 20.6, 11.0, 21.4}, true, false},
        {"between four centres, 0.28 from one", {10.7, 20.7, 11.3, 20.7, 11.0, 21.3}, false, false},
        {"centre on an edge", {10.5, 20.2, 10.5, 20.8, 10.9, 20.5}, true, true},
        {"centre 0.005 outside an edge", {10.505, 20.2, 10.505, 20.8, 10.9, 20.5}, true, true},
        {"centre 0.02 outside an edge", {10.52, 20.2, 10.52, 20.8, 10.9, 20.5}, true, false},
        {"centre outside, inside the box", {10.8, 20.8, 11.7, 20.8, 10.8, 21.7}, false, false},
        {"thin sliver through a centre", {5.0, 7.5, 30.0, 7.5, 30.0, 7.5001}, true, true},
        {"degenerate line through a centre", {3.5, 3.5, 4.5, 4.5, 5.5, 5.5}, true, true},
        {"covers the whole view", {-1000, -1000, 3000, -1000, -1000, 3000}, true, true},
        {"left of the view", {-30, 10, -5, 10, -5, 40}, false, false},
        {"above the view", {10, 390, 40, 390, 40, 420}, false, false},
        {"far beyond the view", {1e12, 1e12, 2e12, 1e12, 1e12, 2e12}, false, false},
        {"across the view from far away", {-1e12, 100, 1e12, 100, 0, 1e12}, true, true},
    };
    for (const Row& row : rows) {
        const Scene packed = Flat({row.corners});
        for (const auto& [rules, kept] : {std::pair{kCoarse, row.keptCoarse}, std::pair{kFine, row.keptFine}}) {
            const int bits = rules.SubpixelBits;
            EXPECT_EQ(Kept(packed, Undone(190), rules), kept ? 1 : 0) << row.what << ", " << bits << " bits";
            // A negative Zoom mirrors the view, and pixel centres onto pixel centres.
            EXPECT_EQ(Kept(packed, Undone(-190), rules), kept ? 1 : 0) << row.what << ", mirrored, " << bits << " bits";
        }
    }
    // A corner far off the view widens the margin of the whole part (the
    // renderer's float rounding grows with the coordinates): 200000 pixels
    // away it is near a pixel, and the triangle between four centres is kept.
    const Scene wide = Flat({{10.6, 20.6, 11.4, 20.6, 11.0, 21.4}, {2e5, 10, 2e5 + 1, 10, 2e5, 11}});
    EXPECT_EQ(KeptOnes(wide, Undone(190), kFine), std::vector<int>{0});
    // A NaN corner may do anything in the renderer: the triangle is kept,
    // and with it the culling of the whole part gives up (the extent is not finite).
    EXPECT_EQ(Kept(Flat({{nan, 20.6, 11.4, 20.6, 11.0, 21.4}}), Undone(190)), -1);
}

// Triangles behind others. The view's depth is 8 - z; the depth buffer's
// step over the box of +-10000 is about 0.0012 with 24 bits.
TEST(VisibleTriangles, DropsOnlyWhatANearerTriangleSurelyCoversEverywhereItReaches) {
    const Corners front = {100, 100, 160, 100, 100, 160};       // big: more than 64 centres in its box
    const Corners smallFront = {100, 100, 106, 100, 100, 106};  // 21 centres inside
    const Corners inside = {101.2, 101.2, 103.8, 101.2, 101.2, 103.8};
    const Corners tiny = {102.3, 102.3, 102.8, 102.4, 102.5, 102.9};  // around one centre
    const Corners pastTheEdge = {104.2, 102.2, 107.8, 102.2, 104.2, 104.8};
    const Corners leftHalf = {100, 100, 103, 100, 100, 110}, rightHalf = {103, 100, 106, 100, 100, 110};
    struct Row {
        const char* what;
        Scene triangles;
        std::vector<int> kept;
        mesharo::TRasterRules rules = kFineDepth;
    };
    const Row rows[] = {
        {"behind a big one", {AtDepth(front, 0), AtDepth(inside, -10)}, {0}},
        {"behind a big one drawn after it", {AtDepth(inside, -10), AtDepth(front, 0)}, {1}},
        {"in front of a big one", {AtDepth(front, 0), AtDepth(inside, 10)}, {0, 1}},
        {"behind a small one", {AtDepth(smallFront, 0), AtDepth(inside, -10)}, {0}},
        {"a fraction of a pixel behind a small one", {AtDepth(smallFront, 0), AtDepth(tiny, -10)}, {0}},
        {"behind two that share the covering",
         {AtDepth(leftHalf, 0), AtDepth(rightHalf, 0), AtDepth(inside, -10)},
         {0, 1}},
        {"behind, reaching past the edge", {AtDepth(smallFront, 0), AtDepth(pastTheEdge, -10)}, {0, 1}},
        {"0.01 behind: within the depth margin", {AtDepth(front, 0), AtDepth(inside, -0.01)}, {0, 1}},
        {"1 behind", {AtDepth(front, 0), AtDepth(inside, -1)}, {0}},
        {"no depth buffer", {AtDepth(front, 0), AtDepth(inside, -10)}, {0, 1}, kFine},
        {"a 16-bit depth buffer, 0.2 behind (a step is 0.3)",
         {AtDepth(front, 0), AtDepth(inside, -0.2)},
         {0, 1},
         {8, 16}},
        {"the front reaching past the depth box",
         {{100, 100, 0, 160, 100, 0, 100, 160, 20000}, AtDepth(inside, -10)},
         {0, 1}},
        {"behind a line through its centre",
         {{100, 102.5, 0, 110, 102.5, 0, 105, 102.5, 0}, AtDepth(tiny, -10)},
         {0, 1}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KeptOnes(row.triangles, Undone(190), row.rules), row.kept) << row.what;
        // The depth does not depend on the sign of Zoom.
        EXPECT_EQ(KeptOnes(row.triangles, Undone(-190), row.rules), row.kept) << row.what << ", mirrored";
    }
    // With Zoom 0 OpenGL keeps the identity projection (model units of half
    // the view, z from 7 to 9 inside the box), whose depth grows toward the
    // viewer: there the second triangle, the farther one, wins the depth
    // test, and nothing is taken as hidden.
    const Scene atZero = {AtDepth({189.5, 189.5, 190.5, 189.5, 189.5, 190.5}, 8.5),
                          AtDepth({189.9, 189.9, 190.1, 189.9, 189.9, 190.1}, 8)};
    EXPECT_EQ(KeptOnes(atZero, Undone(0), kFineDepth), (std::vector<int>{0, 1}));
}

TEST(VisibleTriangles, KeepsTheOrderAndGivesUpOnAnEndlessZoom) {
    std::vector<Corners> triangles;
    for (const double x : {10.5, 200.9, 30.5, 40.9, 50.5}) triangles.push_back({x - 0.2, 20.3, x + 0.2, 20.3, x, 20.8});
    const Scene packed = Flat(triangles);
    EXPECT_EQ(KeptOnes(packed, Undone(190), kFine), (std::vector<int>{0, 2, 4}));
    for (const double zoom : {std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(Kept(packed, Undone(zoom)), -1) << zoom;
    // Zoom 0 keeps the identity projection: one unit is half the view.
    EXPECT_EQ(Kept(Flat({{189.6, 190.1, 190.4, 190.1, 190.0, 190.6}}), Undone(0)), 1);
}

// An independent look at random scenes: a triangle that is clearly the
// nearest at some pixel centre it clearly covers must be kept, whatever the
// turn, the zoom and the lane width. The window positions and depths are
// worked out here from the view's turn in double, from the floats OpenGL
// receives, and every centre of every triangle's box is tried.
TEST(VisibleTriangles, KeepsEveryTriangleThatIsClearlyInFrontSomewhere) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), angle(0.0, 360.0);
    constexpr int kSide = 380;
    for (int scene = 0; scene < 12; ++scene) {
        // Fine triangles and some big ones strewn over the view; every other
        // scene, fine triangles crowded into a small square at depths a few
        // units apart, many of them steep (their corners far apart in
        // depth), so that a nearer flat one and a steeper one behind it
        // often share a centre.
        TDetail part;
        const int count = 2500;
        const bool crowded = scene % 2 == 1;
        for (int t = 0; t < count; ++t) {
            const double scale = crowded ? 0.125 : 1.0;  // crowded: a few pixels a unit
            const double size = scale * (t % 50 == 0 ? 60.0 : (t % 5 == 0 ? 6.0 : 0.8));
            const double spread = crowded ? 3.0 : 150.0, deep = crowded ? 0.4 : 100.0;
            const double steep = crowded && t % 3 == 0 ? 0.6 : size;
            const TVec3 centre{spread * unit(random), spread * unit(random), deep * unit(random)};
            auto corner = [&] {
                return TVec3{centre.x + size * unit(random), centre.y + size * unit(random),
                             centre.z + steep * unit(random)};
            };
            part.Normals.push_back({0, 0, 1});
            part.VertexA.push_back(corner());
            part.VertexB.push_back(corner());
            part.VertexC.push_back(corner());
        }
        part.TriangleCount = count;
        std::vector<float> packed;
        const double extent = mesharo::PackTriangles(part, count, packed);

        mesharo::TViewState state;
        state.Zoom = (scene % 4 < 2 ? 1.0 : -1.0) * (crowded ? 15.0 + 5.0 * scene : 60.0 + 40.0 * scene);
        state.AngleX = angle(random);
        state.AngleY = angle(random);
        const double ax = static_cast<float>(state.AngleX + static_cast<double>(-150.0f)) * std::acos(-1.0) / 180.0;
        const double ay = static_cast<float>(state.AngleY + static_cast<double>(-110.0f)) * std::acos(-1.0) / 180.0;
        struct Window {
            double x, y, depth;
        };
        auto place = [&](size_t t, int c) {
            const float* p = packed.data() + t * 18 + c * 6 + 3;
            const double px = p[0], py = p[1], pz = p[2];
            const double rx = std::cos(ay) * px + std::sin(ay) * pz, rz = -std::sin(ay) * px + std::cos(ay) * pz;
            const double ex = rx, ey = std::cos(ax) * py - std::sin(ax) * rz,
                         ez = std::sin(ax) * py + std::cos(ax) * rz;
            return Window{(ex / state.Zoom + 1) * kSide / 2, (ey / state.Zoom + 1) * kSide / 2, 8.0 - ez};
        };

        // At each centre: the nearest triangle among those that hold it well
        // inside, and the nearest depth of any other that may reach it. A
        // winner by 0.05 (some 40 steps of a 24-bit depth buffer) is what the
        // renderer shows there.
        std::vector<double> nearest(kSide * kSide, 1e300), next(kSide * kSide, 1e300);
        std::vector<int> winner(kSide * kSide, -1);
        for (size_t t = 0; t < static_cast<size_t>(count); ++t) {
            const Window w[3] = {place(t, 0), place(t, 1), place(t, 2)};
            const double area = (w[1].x - w[0].x) * (w[2].y - w[0].y) - (w[2].x - w[0].x) * (w[1].y - w[0].y);
            if (std::abs(area) < 1e-3) continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({w[0].x, w[1].x, w[2].x}))));
            const int x1 = std::min(kSide - 1, static_cast<int>(std::ceil(std::max({w[0].x, w[1].x, w[2].x}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({w[0].y, w[1].y, w[2].y}))));
            const int y1 = std::min(kSide - 1, static_cast<int>(std::ceil(std::max({w[0].y, w[1].y, w[2].y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    double weight[3];
                    double inside = 1e300;  // pixels inside the nearest edge
                    for (int i = 0; i < 3; ++i) {
                        const Window& a = w[(i + 1) % 3];
                        const Window& b = w[(i + 2) % 3];
                        weight[i] = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / area;
                        inside = std::min(inside, weight[i] * std::abs(area) / std::hypot(b.x - a.x, b.y - a.y));
                    }
                    if (inside < -0.05) continue;
                    const double depth = weight[0] * w[0].depth + weight[1] * w[1].depth + weight[2] * w[2].depth;
                    const size_t at = static_cast<size_t>(y) * kSide + static_cast<size_t>(x);
                    // A winner must hold the centre 1/20 pixel inside; any
                    // other that comes within 1/20 pixel competes.
                    if (inside > 0.05 && depth < nearest[at]) {
                        next[at] = std::min(next[at], nearest[at]);
                        nearest[at] = depth;
                        winner[at] = static_cast<int>(t);
                    } else {
                        next[at] = std::min(next[at], depth);
                    }
                }
        }
        std::vector<bool> mustKeep(count, false);
        for (size_t at = 0; at < nearest.size(); ++at)
            if (winner[at] >= 0 && nearest[at] < next[at] - 0.05) mustKeep[static_cast<size_t>(winner[at])] = true;

        std::vector<float> widest;
        for (const auto& [width, name] : kWidths) {
            mesharo::SetCullWidth(width);
            std::vector<float> out;
            ASSERT_TRUE(mesharo::VisibleTriangles(packed.data(), count, extent, state, kSide, kSide, kFineDepth, out));
            mesharo::SetCullWidth(mesharo::CullWidth::Widest);
            std::vector<bool> kept(count, false);
            for (size_t at = 0, t = 0; at < out.size(); at += 18) {
                while (t < static_cast<size_t>(count) &&
                       !std::equal(out.begin() + static_cast<std::ptrdiff_t>(at),
                                   out.begin() + static_cast<std::ptrdiff_t>(at) + 18,
                                   packed.begin() + static_cast<std::ptrdiff_t>(t * 18)))
                    ++t;
                ASSERT_LT(t, static_cast<size_t>(count)) << "kept floats that are no packed triangle, in order";
                kept[t++] = true;
            }
            int wanted = 0, missing = 0;
            for (int t = 0; t < count; ++t) {
                wanted += mustKeep[static_cast<size_t>(t)];
                missing += mustKeep[static_cast<size_t>(t)] && !kept[static_cast<size_t>(t)];
            }
            EXPECT_GT(wanted, crowded ? 10 : 50) << "scene " << scene;  // the check is not empty
            EXPECT_EQ(missing, 0) << "scene " << scene << ", " << name;
            // Every width keeps the same triangles, to the bit.
            if (width == mesharo::CullWidth::Widest)
                widest = out;
            else
                EXPECT_TRUE(out == widest) << "scene " << scene << ", " << name;
            // The hidden ones are left out: far fewer are kept than reach the view.
            EXPECT_LT(out.size() / 18, static_cast<size_t>(count)) << "scene " << scene;
        }
    }
}

}  // namespace
