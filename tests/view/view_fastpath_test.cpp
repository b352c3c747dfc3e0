// The view sends a part's triangles as one vertex array; the picture must be
// the one that one glBegin/glEnd pair per triangle gives, pixel for pixel.
#include "view_test_support.h"

#include <QOpenGLContext>

#include <random>

#include "begin_end_reference.h"

using namespace viewtest;

namespace {

// Overlapping triangles of every size and slant, normals of every direction
// and length (some zero), corners at depths that often tie.
TDetail RandomPart(uint32_t seed, int count, double small = 30.0, double big = 150.0) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(-230.0, 230.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> depth(-3, 3);
    TDetail part;
    part.Color = 0xC08040;
    for (int t = 0; t < count; ++t) {
        const double cx = place(random), cy = place(random), cz = place(random);
        const double size = t % 10 == 0 ? big : small;
        auto corner = [&] {
            return TVec3{cx + size * unit(random), cy + size * unit(random),
                         t % 3 == 0 ? cz : 10.0 * depth(random)};
        };
        TVec3 n{unit(random), unit(random), unit(random)};
        if (t % 17 == 0) n = {0, 0, 0};
        if (t % 5 == 0) n = {n.x * 40, n.y * 40, n.z * 40};
        part.Normals.push_back(n);
        part.VertexA.push_back(corner());
        part.VertexB.push_back(corner());
        part.VertexC.push_back(corner());
    }
    part.TriangleCount = count;
    return part;
}

QImage ReferencePicture(Host& host, const TDetail& part, const TViewState& state) {
    host.view.makeCurrent();
    DrawPartBeginEnd(part, state, kSide, kSide);
    QImage picture(kSide, kSide, QImage::Format_RGBA8888);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    host.view.doneCurrent();
    return picture.mirrored().convertToFormat(QImage::Format_RGB32);
}

TEST(ViewFastPath, SamePictureAsOneBeginEndPerTriangle) {
    Host host;
    host.view.InitGL();
    struct Row {
        uint32_t seed;
        double zoom, ax, ay;
    };
    // Triangles of 30 units and some of 150; then fine meshes whose
    // triangles are a fraction of a pixel, most of them between pixel
    // centres, which the view need not send at all.
    const Row rows[] = {
        {1, 200, 0, 0},       {2, 200, 37, 211},   {3, 120, 359, 90},   {4, -250, 180, 7},
        {5, 80, 300, 300},    {6, 200, 0, 0},      {7, 200, 91, 13},    {8, -170, 250, 333},
        {9, 0, 10, 20},
    };
    for (const Row& row : rows) {
        const bool fine = row.seed >= 6;
        const TModel model = OnePart(fine ? RandomPart(row.seed, 30000, 0.6, 1.5) : RandomPart(row.seed, 400));
        TViewState state;
        state.Zoom = row.zoom;
        state.AngleX = row.ax;
        state.AngleY = row.ay;
        const QImage reference = ReferencePicture(host, model.Details[0], state);
        host.view.DrawDetail(model, state, 0);
        const QImage fast = host.view.grabPicture();
        int background = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) background += IsBackground(reference.pixel(x, y));
        if (row.zoom != 0) {
            EXPECT_GT(background, 1000) << "seed " << row.seed;
            EXPECT_LT(background, kSide * kSide - 1000) << "seed " << row.seed;
        }
        if (fine && row.zoom != 0) {
            EXPECT_LT(host.view.triangleCache().SentTriangles(), 30000u * 3 / 4) << "seed " << row.seed;
        }
        EXPECT_EQ(DifferingPixels(fast, reference), 0) << "seed " << row.seed;
    }
}

}  // namespace
