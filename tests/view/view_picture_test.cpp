// The picture of one part, read back pixel by pixel and compared with what
// the shading rule and the projection give, worked out without OpenGL.
#include "view_test_support.h"

#include <climits>

using namespace viewtest;

namespace {

const TVec3 kFacing{0, 0, 1};

// Each case draws in a shown window whose view has set up its GL.
class ViewPicture : public testing::Test {
protected:
    ViewPicture() { host.view.InitGL(); }

    // A drawn picture of the model's part 0 with the given state.
    QImage Draw(const TModel& model, const TViewState& state) {
        host.Draw(model, state, 0);
        return host.view.grabPicture();
    }

    Host host;
};

TEST_F(ViewPicture, EmptyPartIsUniformGrey) {
    TDetail part;
    part.Color = 0x0000FF;
    const QImage picture = Draw(OnePart(part), TViewState{});
    ASSERT_EQ(picture.size(), QSize(kSide, kSide));
    const QRgb first = picture.pixel(0, 0);
    EXPECT_TRUE(IsBackground(first)) << Describe(first);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) ASSERT_EQ(picture.pixel(x, y), first) << x << "," << y;
}

// A normal whose eye z is 0.8 makes the factor 0.2 + 0.8 = 1: the part's own colour.
TEST_F(ViewPicture, PackedColourGivesTheDrawnColour) {
    struct Row {
        int32_t packed;
        QRgb expected;
    };
    const Row rows[] = {
        {0x0000FF, qRgb(255, 0, 0)},                                        // red in the low byte
        {0xFF0000, qRgb(0, 0, 255)},                                        // blue in the third byte
        {0x008000, qRgb(0, 128, 0)},                                        // green 128/255
        {0x000000, qRgb(0, 0, 0)},                                          // no material: black
        {0x123456, qRgb(0x56, 0x34, 0x12)}, {0x7F00FF00, qRgb(0, 255, 0)},  // a top byte is not drawn
    };
    const TViewState state;
    const Turn turn(state);
    for (const Row& row : rows) {
        TDetail part;
        part.Color = row.packed;
        AddSquare(part, turn, -100, -100, 100, 100, {0, 0.6, 0.8});
        const QImage picture = Draw(OnePart(part), state);
        const QRgb centre = picture.pixel(kSide / 2, kSide / 2);
        EXPECT_TRUE(Near(centre, row.expected, 1))
            << std::hex << row.packed << ": " << Describe(centre) << " expected " << Describe(row.expected);
        EXPECT_TRUE(IsBackground(picture.pixel(5, 5)));
    }
}

// Four squares side by side, each with its own normal, in one picture:
// facing the viewer, facing away, edge-on, oblique; some normals not of length 1.
TEST_F(ViewPicture, ShadingFollowsTheTurnedNormal) {
    const int32_t packed = 0x806040;  // red 64, green 96, blue 128
    const TVec3 normals[] = {
        {0, 0, 1},       // full light: 1.2 x colour, clamped
        {0, 0, -1},      // facing away: one fifth
        {1, 0, 0},       // edge-on: one fifth
        {0, -0.6, 0.8},  // the colour itself
        {0, 0, 5},       // not normalised: same as facing
        {3, 0, 4},       // length 5, z 0.8 after normalising
        {0.5, 0.5, 0.70710678},
        {-1, -1, -1},
    };
    for (const double angleX : {0.0, 90.0}) {
        TViewState state;
        state.AngleX = angleX;
        state.AngleY = 33;
        const Turn turn(state);
        TDetail part;
        part.Color = packed;
        // Squares of 90 x 90 in a 4 x 2 grid, with a gap between them.
        for (int i = 0; i < 8; ++i) {
            const double x0 = -190 + (i % 4) * 95, y0 = i < 4 ? 5 : -95;
            AddSquare(part, turn, x0, y0, x0 + 90, y0 + 90, normals[i]);
        }
        const QImage picture = Draw(OnePart(part), state);
        for (int i = 0; i < 8; ++i) {
            const double cx = -190 + (i % 4) * 95 + 45, cy = (i < 4 ? 5 : -95) + 45;
            const QPoint at = PixelOf(cx, cy, state.Zoom);
            const QRgb expected = ShadeColor(packed, normals[i]);
            EXPECT_TRUE(Near(picture.pixel(at), expected))
                << "normal " << i << " at AngleX " << angleX << ": " << Describe(picture.pixel(at)) << " expected "
                << Describe(expected);
        }
    }
}

TEST_F(ViewPicture, FullTurnsGiveTheSamePicture) {
    const TViewState start;
    const Turn turn(start);
    TDetail part;
    part.Color = 0x3090E0;
    AddTriangle(part, turn, {{0, 0, 1}, {-150, -120, 0}, {160, -100, 10}, {-20, 170, -5}});
    AddTriangle(part, turn, {{0.3, 0.4, 0.5}, {-50, -50, 20}, {120, 30, 25}, {0, 120, 40}});
    AddTriangle(part, turn, {{-0.7, 0.1, 0.2}, {40, -180, 30}, {180, -60, 30}, {90, 20, 50}});
    const TModel model = OnePart(part);
    const QImage reference = Draw(model, start);
    struct Row {
        double ax, ay;
    };
    for (const Row row : {Row{360, 0}, Row{0, 360}, Row{360, 360}}) {
        TViewState turned;
        turned.AngleX = row.ax;
        turned.AngleY = row.ay;
        const QImage picture = Draw(model, turned);
        // The sines of 210 and -150 degrees differ in the last bits of a
        // float, which may move a triangle's edge by one pixel; the colours
        // and the placement must be the same.
        EXPECT_LE(DifferingPixels(picture, reference, 2), 20) << row.ax << ", " << row.ay;
    }
}

// Angles 0 and Zoom 200: -200..200 across the view is the whole 380-pixel square.
TEST_F(ViewPicture, StartStateShowsMinus200To200AcrossTheSquare) {
    const TViewState state;
    const Turn turn(state);
    TDetail part;
    part.Color = 0x00C0FF;
    AddSquare(part, turn, -200, -200, 200, 200, {0, 0.6, 0.8});
    const QImage picture = Draw(OnePart(part), state);
    const QRgb colour = qRgb(255, 192, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            ASSERT_TRUE(Near(picture.pixel(x, y), colour, 1)) << x << "," << y << " " << Describe(picture.pixel(x, y));
}

// Zoom is half the visible box: a square of -100..100 covers the middle half
// at Zoom 200 and the middle quarter at Zoom 400, and x runs right, y up.
TEST_F(ViewPicture, ZoomScalesAndAxesPointRightAndUp) {
    TViewState state;
    const Turn turn(state);
    TDetail part;
    part.Color = 0x0000FF;
    AddSquare(part, turn, -100, -100, 100, 100, {0, 0.6, 0.8});
    // A marker in the upper right, a shade of its own.
    AddSquare(part, turn, 120, 120, 180, 180, {0, 0, -1});
    const TModel model = OnePart(part);
    for (const double zoom : {200.0, 400.0, 150.0}) {
        state.Zoom = zoom;
        const QImage picture = Draw(model, state);
        const double half = 100.0 / zoom * kSide / 2;  // pixels from the centre to the square's edge
        for (const double inside : {half - 3, 0.0, -(half - 3)}) {
            const QPoint at(static_cast<int>(kSide / 2 + inside), static_cast<int>(kSide / 2 - inside));
            EXPECT_TRUE(Near(picture.pixel(at), qRgb(255, 0, 0), 1)) << zoom << " inside at " << inside;
        }
        const QPoint outside(static_cast<int>(kSide / 2 - half - 3), kSide / 2);
        EXPECT_TRUE(IsBackground(picture.pixel(outside))) << zoom;
        const QPoint marker = PixelOf(150, 150, zoom);
        if (marker.x() < kSide && marker.y() >= 0) {
            EXPECT_TRUE(Near(picture.pixel(marker), qRgb(51, 0, 0))) << zoom << " " << Describe(picture.pixel(marker));
        }
    }
}

// A negative Zoom turns the picture half round about the view axis.
TEST_F(ViewPicture, NegativeZoomMirrorsInXAndY) {
    TViewState state;
    const Turn turn(state);
    TDetail part;
    part.Color = 0x20A0F0;
    AddTriangle(part, turn, {{0, 0.6, 0.8}, {20, 30, 0}, {170, 40, 0}, {60, 160, 0}});
    AddTriangle(part, turn, {{0, 0, 1}, {30, -170, 5}, {170, -150, 5}, {100, -30, 5}});
    const TModel model = OnePart(part);
    const QImage upright = Draw(model, state);
    state.Zoom = -200;
    const QImage mirrored = Draw(model, state);
    const QImage halfTurned = upright.mirrored(true, true);
    EXPECT_LE(DifferingPixels(mirrored, halfTurned, 2), 2 * kSide)
        << "only pixels on triangle edges may fall the other way";
    // The first triangle, upper right at Zoom 200, is lower left at -200.
    EXPECT_TRUE(Near(upright.pixel(PixelOf(80, 70, 200)), qRgb(0xF0, 0xA0, 0x20), 1));
    EXPECT_TRUE(Near(mirrored.pixel(PixelOf(-80, -70, 200)), qRgb(0xF0, 0xA0, 0x20), 1));
    EXPECT_TRUE(IsBackground(mirrored.pixel(PixelOf(80, 70, 200))));
}

// Zoom 0: OpenGL refuses the empty box and the identity projection stays, so
// only what lies within one unit of the origin across the view, and 7 to 9
// units toward the viewer, can show.
TEST_F(ViewPicture, ZeroZoomLeavesOnlyWhatIsNextToTheOrigin) {
    TViewState state;
    state.Zoom = 0;
    const Turn turn(state);

    TDetail ordinary;
    ordinary.Color = 0x0000FF;
    AddSquare(ordinary, turn, -150, -150, 150, 150, kFacing);
    AddSquare(ordinary, turn, -0.5, -0.5, 0.5, 0.5, kFacing);  // near the origin, but at depth 0
    const QImage empty = Draw(OnePart(ordinary), state);
    for (int y = 0; y < kSide; y += 7)
        for (int x = 0; x < kSide; x += 7) ASSERT_TRUE(IsBackground(empty.pixel(x, y))) << x << "," << y;

    TDetail tiny;
    tiny.Color = 0x0000FF;
    AddSquare(tiny, turn, -0.5, -0.5, 0.5, 0.5, {0, 0.6, 0.8}, 8.0);
    const QImage shown = Draw(OnePart(tiny), state);
    EXPECT_TRUE(Near(shown.pixel(kSide / 2, kSide / 2), qRgb(255, 0, 0), 1));
    // -0.5..0.5 of the identity box is the middle half of the view.
    EXPECT_TRUE(Near(shown.pixel(kSide / 4 + 3, kSide / 4 + 3), qRgb(255, 0, 0), 1));
    EXPECT_TRUE(IsBackground(shown.pixel(kSide / 4 - 3, kSide / 2)));
}

// The depth test needs the depth buffer the view asks for: a square drawn
// later but farther away stays hidden; one drawn later at the same depth too
// (the first of equal depths wins).
TEST_F(ViewPicture, NearerTriangleWinsWhateverTheOrder) {
    const TViewState state;
    const Turn turn(state);
    TDetail part;
    part.Color = 0xFFFFFF;
    AddSquare(part, turn, -100, -100, 0, 100, {0, 0.6, 0.8}, 50);  // near: white
    AddSquare(part, turn, -150, -50, 150, 50, {0, 0, -1}, -50);    // far: one fifth
    AddSquare(part, turn, 20, -100, 120, 100, {0, 0.6, 0.8}, 10);  // first at depth 10: white
    AddSquare(part, turn, 20, -100, 120, 100, {1, 0, 0}, 10);      // same place and depth, later
    const QImage picture = Draw(OnePart(part), state);
    EXPECT_TRUE(Near(picture.pixel(PixelOf(-50, 0, 200)), qRgb(255, 255, 255), 1));
    EXPECT_TRUE(Near(picture.pixel(PixelOf(-130, 0, 200)), qRgb(51, 51, 51), 1));
    EXPECT_TRUE(Near(picture.pixel(PixelOf(70, 0, 200)), qRgb(255, 255, 255), 1));
    EXPECT_TRUE(Near(picture.pixel(PixelOf(135, 0, 200)), qRgb(51, 51, 51), 1));
}

// A part left short by a failed import: only triangles that all four lists
// complete are drawn, and never more than TriangleCount.
TEST_F(ViewPicture, ShortListsDrawOnlyCompleteTriangles) {
    const TViewState state;
    const Turn turn(state);
    TDetail full;
    full.Color = 0x0000FF;
    AddSquare(full, turn, -180, -50, -80, 50, {0, 0.6, 0.8});  // triangles 0, 1
    AddSquare(full, turn, 80, -50, 180, 50, {0, 0.6, 0.8});    // triangles 2, 3

    struct Row {
        const char* what;
        int32_t count;
        size_t normals, a, b, c;
        bool rightShown;
    };
    const Row rows[] = {
        {"complete", 4, 4, 4, 4, 4, true},
        {"count below the lists", 2, 4, 4, 4, 4, false},
        {"normals short", 4, 2, 4, 4, 4, false},
        {"third corners short", 4, 4, 4, 4, 2, false},
        {"count above all lists", 9, 4, 4, 4, 4, true},
    };
    for (const Row& row : rows) {
        TDetail part = full;
        part.TriangleCount = row.count;
        part.Normals.resize(row.normals);
        part.VertexA.resize(row.a);
        part.VertexB.resize(row.b);
        part.VertexC.resize(row.c);
        const QImage picture = Draw(OnePart(part), state);
        EXPECT_TRUE(Near(picture.pixel(PixelOf(-130, 0, 200)), qRgb(255, 0, 0), 1)) << row.what;
        const QRgb right = picture.pixel(PixelOf(130, 0, 200));
        if (row.rightShown)
            EXPECT_TRUE(Near(right, qRgb(255, 0, 0), 1)) << row.what;
        else
            EXPECT_TRUE(IsBackground(right)) << row.what << " " << Describe(right);
    }
}

}  // namespace
