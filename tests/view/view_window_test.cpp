// What the widget shows over time: nothing drawn before InitGL, a picture
// that only DrawDetail changes and that no repaint, cover, hide or new
// context loses, and drawings that follow the model.
#include "view_test_support.h"

#include <QOpenGLContext>
#include <QWindow>

#include <climits>

#include "view/view_geometry.h"

using namespace viewtest;

namespace {

const TVec3 kExact{0, 0.6, 0.8};  // shading factor 1: the part's own colour

// Two parts: part 0 red on the left, part 1 blue on the right.
TModel TwoParts() {
    const Turn turn{TViewState{}};
    TModel model;
    model.Details.resize(2);
    model.DetailCount = 2;
    model.Details[0].Color = 0x0000FF;
    AddSquare(model.Details[0], turn, -180, -100, -20, 100, kExact);
    model.Details[1].Color = 0xFF0000;
    AddSquare(model.Details[1], turn, 20, -100, 180, 100, kExact);
    return model;
}

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

bool Uniform(const QImage& picture, QRgb colour) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != colour) return false;
    return true;
}

TEST(ViewWindow, BeforeInitGLShowsThePlainBackgroundAndDrawsNothing) {
    Host host;
    const TModel model = TwoParts();
    TViewState state;
    state.ShownDetail = 0;
    state.ViewReady = true;
    EXPECT_FALSE(host.view.HasContext());
    host.view.setModel(&model);
    host.view.setViewState(state);
    host.view.DrawDetail(0);
    host.view.RefreshView();
    EXPECT_EQ(host.view.drawCount(), 0u);
    const QRgb background = host.view.backgroundColor().rgb();
    EXPECT_TRUE(Uniform(host.view.grabPicture(), background));
    EXPECT_TRUE(Uniform(host.Screen(), background));
}

TEST(ViewWindow, IndexNamingNoPartLeavesThePicture) {
    Host host;
    host.view.InitGL();
    TModel model = TwoParts();
    const TViewState state;
    host.Draw(model, state, 1);
    const QImage shown = host.view.grabPicture();
    ASSERT_TRUE(Near(shown.pixel(PixelOf(100, 0, 200)), kBlue, 1));
    const uint64_t draws = host.view.drawCount();

    for (const int32_t index : {-1, 2, 1000, INT_MIN, INT_MAX}) {
        host.Draw(model, state, index);
        EXPECT_EQ(host.view.grabPicture(), shown) << index;
    }
    // A count that says more than the list holds names no part either.
    model.DetailCount = 3;
    host.Draw(model, state, 2);
    // An import that found no part.
    host.Draw(TModel{}, state, 0);
    EXPECT_EQ(host.view.grabPicture(), shown);
    EXPECT_EQ(host.view.drawCount(), draws);
    EXPECT_EQ(host.Screen(), shown);
}

// The slots the window's scroll bars, wheel and commands use: each changes
// its part of the state, and each draws only once Open or Next has shown a
// part, then with the new state at once.
TEST(ViewWindow, SlotsSetTheStateAndDrawOnlyOnceAPartWasShown) {
    Host host;
    host.view.InitGL();
    const TModel model = TwoParts();
    host.view.setModel(&model);
    const TViewState& state = host.view.viewState();

    host.view.setAngleX(30);
    host.view.setAngleY(40);
    host.view.setZoom(300);
    host.view.fitShownPart();  // no part shown: nothing to fit
    EXPECT_EQ(host.view.drawCount(), 0u);
    EXPECT_EQ(state.AngleX, 30.0);
    EXPECT_EQ(state.AngleY, 40.0);
    EXPECT_EQ(state.Zoom, 300.0);
    EXPECT_EQ(state.ShownDetail, -1);
    EXPECT_FALSE(state.ViewReady);

    host.view.showDetail(1);
    EXPECT_EQ(state.ShownDetail, 1);
    EXPECT_TRUE(state.ViewReady);
    EXPECT_EQ(host.view.drawCount(), 1u);
    host.view.setAngleX(0);
    host.view.setAngleY(0);
    host.view.setZoom(400);
    EXPECT_EQ(host.view.drawCount(), 4u);
    QImage picture = host.view.grabPicture();
    EXPECT_TRUE(Near(picture.pixel(PixelOf(100, 0, 400)), kBlue, 1));
    EXPECT_TRUE(IsBackground(picture.pixel(PixelOf(100, 0, 200))));

    host.view.fitShownPart();
    const mesharo::ModelBox box = mesharo::PartBox(model.Details[1]);
    EXPECT_EQ(state.Zoom, box.halfDiagonal());
    EXPECT_EQ(state.Center, box.middle());
    EXPECT_EQ(host.view.drawCount(), 5u);

    // A shown index that names no part: the state follows, the picture stays.
    picture = host.view.grabPicture();
    host.view.showDetail(7);
    host.view.setZoom(200);
    host.view.fitShownPart();
    EXPECT_EQ(state.ShownDetail, 7);
    EXPECT_EQ(state.Zoom, 200.0);
    // Without a model nothing is drawn either.
    host.view.setModel(nullptr);
    host.view.showDetail(0);
    EXPECT_EQ(host.view.drawCount(), 5u);
    EXPECT_EQ(host.view.grabPicture(), picture);
}

// The fault this widget mends: repaints of the window system must show the
// last drawn picture, not a blank or stale one, and draw nothing of their own.
TEST(ViewWindow, PictureSurvivesRepaintsCoversAndMinimising) {
    Host host;
    host.view.InitGL();
    const TModel model = TwoParts();
    TViewState state;
    state.AngleX = 20;
    host.Draw(model, state, 0);
    const QImage picture = host.view.grabPicture();
    ASSERT_TRUE(Near(picture.pixel(PixelOf(-100, 0, 200)), kRed, 40));
    EXPECT_EQ(host.Screen(), picture) << "on the screen after the drawing";

    host.view.update();
    host.view.repaint();
    host.top.repaint();
    EXPECT_EQ(host.Screen(), picture) << "after repaints";

    {
        QWidget cover;
        cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        cover.setGeometry(QRect(host.top.mapToGlobal(QPoint(0, 0)), host.top.size()));
        cover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
        Host::Settle();
        EXPECT_NE(host.Screen(), picture) << "the cover must really hide the view";
    }
    EXPECT_EQ(host.Screen(), picture) << "uncovered";

    host.top.hide();
    Host::Settle();
    host.top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.top));
    EXPECT_EQ(host.Screen(), picture) << "hidden and shown";

    host.top.showMinimized();
    Host::Settle();
    host.top.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.top));
    EXPECT_EQ(host.Screen(), picture) << "minimised and restored";

    EXPECT_EQ(host.view.grabPicture(), picture);
    EXPECT_EQ(host.view.drawCount(), 1u);
}

// Moving to another top-level window, the view alone or with the window
// around it, gives the view a new context and a new framebuffer: the picture
// comes along, there and back, and later drawings work as before.
TEST(ViewWindow, PictureAndDrawingSurviveANewContext) {
    for (const bool moveHost : {false, true}) {
        SCOPED_TRACE(moveHost ? "the window around the view moves" : "the view moves");
        Host host;
        host.view.InitGL();
        const TModel model = TwoParts();
        host.Draw(model, TViewState{}, 0);
        const QImage picture = host.view.grabPicture();
        bool remade = false;
        QObject::connect(host.view.context(), &QObject::destroyed, [&remade] { remade = true; });

        QWidget other;
        other.setFixedSize(kSide + 60, kSide + 60);
        QWidget& moved = moveHost ? static_cast<QWidget&>(host.top) : host.view;
        moved.setParent(&other);
        moved.move(10, 10);
        moved.show();
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        Host::Settle();
        EXPECT_TRUE(remade) << "the move must really make the context again";
        EXPECT_EQ(host.view.grabPicture(), picture);
        EXPECT_EQ(host.Screen(), picture);

        // Back to where it was, before `other` goes; `other` must not cover it.
        other.hide();
        if (moveHost) {
            host.top.setParent(nullptr);
        } else {
            host.view.setParent(&host.top);
            host.view.move(10, 10);
            host.view.show();
        }
        host.Show();
        EXPECT_EQ(host.view.grabPicture(), picture) << "back";
        EXPECT_EQ(host.Screen(), picture) << "back";

        host.Draw(model, TViewState{}, 1);
        const QImage next = host.view.grabPicture();
        EXPECT_TRUE(Near(next.pixel(PixelOf(100, 0, 200)), kBlue, 1));
        EXPECT_TRUE(IsBackground(next.pixel(PixelOf(-100, 0, 200))));
        EXPECT_EQ(host.Screen(), next);
    }
}

// The context comes with the first show: InitGL on a window not shown yet
// takes effect then, and a drawing before it has nowhere to go.
TEST(ViewWindow, InitGLBeforeTheWindowIsShown) {
    Host host(false);
    host.view.InitGL();
    EXPECT_TRUE(host.view.HasContext());
    const TModel model = TwoParts();
    host.Draw(model, TViewState{}, 0);
    EXPECT_EQ(host.view.drawCount(), 0u);
    // Looking at it before the show must not spoil the show.
    EXPECT_TRUE(Uniform(host.view.grabPicture(), host.view.backgroundColor().rgb()));
    EXPECT_FALSE(host.view.isValid());
    host.Show();
    EXPECT_TRUE(Uniform(host.Screen(), host.view.backgroundColor().rgb()));
    host.Draw(model, TViewState{}, 0);
    const QImage screen = host.Screen();
    EXPECT_TRUE(Near(screen.pixel(PixelOf(-100, 0, 200)), kRed, 1));
    EXPECT_TRUE(IsBackground(screen.pixel(PixelOf(100, 0, 200))));
    EXPECT_EQ(screen, host.view.grabPicture());
}

// A second import runs InitGL again: the same file draws the same picture.
TEST(ViewWindow, SecondInitGLDrawsTheSamePicture) {
    Host host;
    host.view.InitGL();
    TViewState state;
    state.AngleX = 47;
    state.AngleY = 301;
    host.Draw(TwoParts(), state, 0);
    const QImage first = host.view.grabPicture();
    host.view.InitGL();
    host.Draw(TwoParts(), state, 0);
    EXPECT_EQ(host.view.grabPicture(), first);
}

// Turning reuses the packed triangles; a changed model is packed again.
TEST(ViewWindow, TurningReusesThePackingAndAChangedModelIsDrawnAnew) {
    Host host;
    host.view.InitGL();
    TModel model = TwoParts();
    TViewState state;
    host.Draw(model, state, 0);
    const uint64_t packs = host.view.triangleCache().PackCount();
    for (int angle = 1; angle <= 5; ++angle) {
        state.AngleY = angle;
        host.Draw(model, state, 0);
    }
    EXPECT_EQ(host.view.triangleCache().PackCount(), packs);

    // The colour is not packed: a new colour shows without repacking.
    state.AngleY = 0;
    model.Details[0].Color = 0x00FF00;
    host.Draw(model, state, 0);
    EXPECT_TRUE(Near(host.view.grabPicture().pixel(PixelOf(-100, 0, 200)), qRgb(0, 255, 0), 1));

    // Geometry changed in place: the model's new revision tells the view.
    const Turn turn(state);
    for (auto* list : {&model.Details[0].VertexA, &model.Details[0].VertexB, &model.Details[0].VertexC})
        for (TVec3& p : *list)
            p = turn.ToModel([&] {
                TVec3 e = turn.ToEye(p);
                e.x += 200;  // the square moves to the right half
                return e;
            }());
    mesharo::MarkChanged(model);
    host.Draw(model, state, 0);
    QImage picture = host.view.grabPicture();
    EXPECT_TRUE(IsBackground(picture.pixel(PixelOf(-100, 0, 200))));
    EXPECT_TRUE(Near(picture.pixel(PixelOf(100, 0, 200)), qRgb(0, 255, 0), 1));

    // Another part, or another model, is packed anew.
    host.Draw(model, state, 1);
    EXPECT_TRUE(Near(host.view.grabPicture().pixel(PixelOf(100, 0, 200)), kBlue, 1));
    TModel replaced = TwoParts();
    host.Draw(replaced, state, 0);
    picture = host.view.grabPicture();
    EXPECT_TRUE(Near(picture.pixel(PixelOf(-100, 0, 200)), kRed, 1));
    EXPECT_TRUE(IsBackground(picture.pixel(PixelOf(100, 0, 200))));
}

}  // namespace

// A view of any size: the shorter side spans +-Zoom and squares stay square,
// wide or tall.
TEST(ViewWindow, AWideOrTallViewKeepsSquaresSquare) {
    for (const QSize size : {QSize(500, 300), QSize(300, 500), QSize(kSide, kSide)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Host host(false);
        host.top.setFixedSize(size + QSize(20, 20));
        host.view.resize(size);
        host.Show();
        host.view.InitGL();
        TModel model;
        model.Details.resize(1);
        model.DetailCount = 1;
        model.Details[0].Color = 0x0000FF;
        const TViewState state;
        AddSquare(model.Details[0], Turn(state), -100, -100, 100, 100, kExact);
        host.Draw(model, state, 0);
        const QImage picture = host.view.grabPicture();
        ASSERT_EQ(picture.size(), size * host.view.devicePixelRatioF());
        QRect red;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (Near(picture.pixel(x, y), kRed, 1)) red = red.united(QRect(x, y, 1, 1));
        // 100 of Zoom 200: half the shorter side, in the middle.
        const int shorter = std::min(picture.width(), picture.height());
        EXPECT_NEAR(red.width(), shorter / 2, 1);
        EXPECT_NEAR(red.height(), shorter / 2, 1);
        EXPECT_NEAR(red.center().x(), picture.width() / 2, 1);
        EXPECT_NEAR(red.center().y(), picture.height() / 2, 1);
    }
}
