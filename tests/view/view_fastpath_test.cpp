// The view sends a part's triangles as one vertex array; the picture must be
// the one that one glBegin/glEnd pair per triangle gives, pixel for pixel.
#include "view_test_support.h"

#include <QOpenGLContext>

#include <random>

#include "begin_end_reference.h"
#include "torus.h"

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
            return TVec3{cx + size * unit(random), cy + size * unit(random), t % 3 == 0 ? cz : 10.0 * depth(random)};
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
        {1, 200, 0, 0}, {2, 200, 37, 211}, {3, 120, 359, 90},   {4, -250, 180, 7}, {5, 80, 300, 300},
        {6, 200, 0, 0}, {7, 200, 91, 13},  {8, -170, 250, 333}, {9, 0, 10, 20},
    };
    for (const Row& row : rows) {
        const bool fine = row.seed >= 6;
        const TModel model = OnePart(fine ? RandomPart(row.seed, 30000, 0.6, 1.5) : RandomPart(row.seed, 400));
        TViewState state;
        state.Zoom = row.zoom;
        state.AngleX = row.ax;
        state.AngleY = row.ay;
        const QImage reference = ReferencePicture(host, model.Details[0], state);
        host.Draw(model, state, 0);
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

// Sheets of fine triangles stacked at depth gaps from far below the depth
// buffer's step (about 0.0012 with 24 bits) to well above the margin the
// view keeps, each triangle with its own normal, so that any wrong winner
// shows as a pixel of another shade. The farther sheets come first: where
// two depths fall on the same step, the one drawn first stays, and that is
// the farther one.
TDetail Layers(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    TDetail part;
    part.Color = 0x60A0E0;
    const double gaps[] = {0.0, 0.0003, 0.0008, 0.0015, 0.003, 0.01, 0.03, 0.06, 0.1, 1.0, 20.0};
    double z = -40.0;
    for (size_t layer = 0; layer < std::size(gaps); ++layer) {
        z += gaps[layer];
        const double x0 = -150.0 + 12.0 * static_cast<double>(layer), y0 = -120.0 + 8.0 * static_cast<double>(layer);
        // Flat sheets where the gaps are below the step; the others slant a little.
        const double step = 1.7, tilt = gaps[layer] < 0.005 ? 0.0 : 0.01 * unit(random);
        for (int i = 0; i < 90; ++i)
            for (int j = 0; j < 90; ++j) {
                const double x = x0 + i * step, y = y0 + j * step;
                auto at = [&](double px, double py) { return TVec3{px, py, z + tilt * (px - x0)}; };
                for (const bool upper : {false, true}) {
                    part.Normals.push_back({unit(random), unit(random), 1.0});
                    part.VertexA.push_back(at(x, y));
                    part.VertexB.push_back(upper ? at(x + step, y + step) : at(x + step, y));
                    part.VertexC.push_back(upper ? at(x, y + step) : at(x + step, y + step));
                }
            }
    }
    part.TriangleCount = static_cast<int32_t>(part.Normals.size());
    return part;
}

// Big triangles (hundreds of pixels) in front of, behind and through a fine
// mesh, some nearly edge-on; and sheets that cross the near and far ends of
// the depth box (+-10000 from the viewer), where part of them is cut away.
TDetail BigOverFineAndDeep(uint32_t seed) {
    TDetail part = RandomPart(seed, 20000, 0.6, 1.5);
    std::mt19937 random(seed + 100);
    std::uniform_real_distribution<double> place(-200.0, 200.0), unit(-1.0, 1.0), depth(-300.0, 300.0);
    for (int t = 0; t < 60; ++t) {
        const double cx = place(random), cy = place(random), cz = depth(random);
        const double size = 60.0, steep = t % 4 == 0 ? 400.0 : 30.0;
        part.Normals.push_back({unit(random), unit(random), unit(random)});
        part.VertexA.push_back({cx - size, cy - size, cz - steep});
        part.VertexB.push_back({cx + size, cy - size, cz + steep * unit(random)});
        part.VertexC.push_back({cx, cy + size, cz + steep});
    }
    for (const double z : {9990.0, -9990.0, 10030.0, -10030.0}) {
        for (int t = 0; t < 40; ++t) {
            const double cx = place(random), cy = place(random);
            part.Normals.push_back({unit(random), unit(random), 1.0});
            part.VertexA.push_back({cx - 50, cy - 50, z + 30 * unit(random)});
            part.VertexB.push_back({cx + 50, cy - 40, z + 30 * unit(random)});
            part.VertexC.push_back({cx, cy + 50, z + 30 * unit(random)});
        }
    }
    part.TriangleCount = static_cast<int32_t>(part.Normals.size());
    return part;
}

TEST(ViewFastPath, LeavingOutHiddenTrianglesKeepsThePicture) {
    Host host;
    host.view.InitGL();
    struct Row {
        const char* what;
        TDetail part;
        std::vector<TViewState> states;
        size_t mostSent;  // the view must leave most hidden triangles out
    };
    auto state = [](double zoom, double ax, double ay) {
        TViewState s;
        s.Zoom = zoom;
        s.AngleX = ax;
        s.AngleY = ay;
        return s;
    };
    // The straight view of the layers is at AngleX 150, AngleY 110 (the
    // view's own turn undone); slightly off it the sheets slant.
    const Row rows[] = {
        {"torus", viewtest::Torus(200000), {state(200, 0, 0), state(200, 37, 211), state(-150, 300, 45)}, 200000 / 3},
        {"layers", Layers(1), {state(200, 150, 110), state(-180, 152, 113), state(120, 147, 290)}, 178200 / 2},
        {"big over fine, deep",
         BigOverFineAndDeep(2),
         {state(230, 0, 0), state(200, 91, 13), state(-250, 150, 110)},
         20380},
    };
    // And at turns and zooms drawn by lot, where the extent of the deep
    // scene widens the margin to pixels and more.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> angle(0.0, 360.0), zoom(-300.0, 300.0);
    for (const Row& row : rows) {
        const TModel model = OnePart(row.part);
        std::vector<TViewState> states = row.states;
        for (int k = 0; k < 8; ++k) states.push_back(state(zoom(random), angle(random), angle(random)));
        for (size_t at = 0; at < states.size(); ++at) {
            const TViewState& view = states[at];
            const QImage reference = ReferencePicture(host, model.Details[0], view);
            for (const bool fourLanes : {false, true}) {
                mesharo::SetCullWidth(fourLanes ? mesharo::CullWidth::Four : mesharo::CullWidth::Widest);
                host.Draw(model, view, 0);
                mesharo::SetCullWidth(mesharo::CullWidth::Widest);
                const std::string where = std::string(row.what) + " at " + std::to_string(view.Zoom) + ", " +
                                          std::to_string(view.AngleX) + ", " + std::to_string(view.AngleY) +
                                          (fourLanes ? ", four lanes" : "");
                EXPECT_EQ(DifferingPixels(host.view.grabPicture(), reference), 0) << where;
                if (at < row.states.size()) {
                    EXPECT_LE(host.view.triangleCache().SentTriangles(), row.mostSent) << where;
                }
            }
        }
    }
}

}  // namespace

// The culler follows the view's centre and shape: turned about a centre off
// the origin, on wide and tall views, one part or several drawn together,
// the picture is still the one of every triangle drawn begin/end.
TEST(ViewFastPath, SamePictureAboutACentreOnWideAndTallViewsAndForTheWholeModel) {
    struct Row {
        uint32_t seed;
        int width, height;
        double zoom, ax, ay;
        TVec3 centre;
        bool whole;
    };
    const Row rows[] = {
        {11, 500, 300, 150, 37, 211, {40, -30, 20}, false},
        {12, 300, 500, 90, 300, 45, {-100, 60, 5}, false},
        {13, 500, 300, 200, 120, 10, {10, 10, -80}, true},
        {14, kSide, kSide, 60, 0, 0, {150, 150, 150}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "seed " << row.seed);
        Host host(false);
        host.top.setFixedSize(QSize(row.width, row.height) + QSize(20, 20));
        host.view.resize(row.width, row.height);
        host.Show();
        host.view.InitGL();
        const QSize size = QSize(row.width, row.height) * host.view.devicePixelRatioF();
        TModel model;
        model.Details.push_back(RandomPart(row.seed, 30000, 0.6, 1.5));
        model.Details.push_back(RandomPart(row.seed + 100, 400));
        model.Details[1].Color = 0x2060E0;
        model.DetailCount = row.whole ? 2 : 1;
        TViewState state;
        state.Zoom = row.zoom;
        state.AngleX = row.ax;
        state.AngleY = row.ay;
        state.Center = row.centre;
        state.WholeModel = row.whole;
        state.ShownDetail = 0;

        host.view.makeCurrent();
        mesharo::SetupView(state, size.width(), size.height());
        for (int32_t k = 0; k < model.DetailCount; ++k) {
            uint8_t r = 0, g = 0, b = 0, top = 0;
            mesharo::UnpackColor(model.Details[static_cast<size_t>(k)].Color, r, g, b, top);
            // The whole model blends every part but the chosen one (0) half-way to grey 0.7.
            const double blend = k == 0 ? 0.0 : 1.0;
            auto channel = [&](uint8_t c) {
                const double own = c / 255.0;
                return static_cast<float>(blend == 0.0 ? own : (own + static_cast<double>(0.7f)) / 2.0);
            };
            glColor3f(channel(r), channel(g), channel(b));
            DrawTrianglesBeginEnd(model.Details[static_cast<size_t>(k)]);
        }
        QImage reference(size, QImage::Format_RGBA8888);
        glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, reference.bits());
        host.view.doneCurrent();
        reference = reference.mirrored().convertToFormat(QImage::Format_RGB32);

        host.Draw(model, state, 0);
        const QImage fast = host.view.grabPicture();
        ASSERT_EQ(fast.size(), reference.size());
        // Most of the fine mesh lies between pixel centres or behind itself.
        const size_t sent =
            row.whole ? host.view.modelCache().SentTriangles() : host.view.triangleCache().SentTriangles();
        EXPECT_LT(sent, 30000u * 3 / 4);
        EXPECT_GT(sent, 0u);
        EXPECT_EQ(DifferingPixels(fast, reference), 0);
        int background = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) background += IsBackground(reference.pixel(x, y));
        EXPECT_GT(background, 1000);
        EXPECT_LT(background, reference.width() * reference.height() - 1000);
    }
}
