// Redrawing a big part: the view's vertex-array drawing against one
// glBegin/glEnd pair per triangle, side by side in the same context, with a
// check that both give the same picture. Prints milliseconds per redraw,
// redraws per second and the ratio. Needs an X display (xvfb-run -a).
//
//   mesharo-view-bench [triangles] [redraws] [begin/end redraws] [rounds] [four]
//   (defaults 1000000, 20, a quarter of the redraws but at least 3, and 5;
//   "four" culls four lanes wide, as on a processor without AVX2)

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "begin_end_reference.h"
#include "model/detail.h"
#include "torus.h"
#include "view/SimpleWindow.h"
#include "view/gl_view.h"

namespace {

using mesharo::TDetail;
using mesharo::TModel;
using mesharo::TSimpleWindow;
using mesharo::TVec3;
using mesharo::TViewState;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of the whole process, the renderer's threads included: on a
// busy machine a fairer measure of the work than the wall clock.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QImage ReadFrame() {
    QImage frame(TSimpleWindow::kSide, TSimpleWindow::kSide, QImage::Format_RGBA8888);
    glReadPixels(0, 0, frame.width(), frame.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    return frame.mirrored().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const size_t triangles = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const int redraws = argc > 2 ? std::stoi(argv[2]) : 20;

    QWidget top;
    TSimpleWindow view(&top);
    top.show();
    if (!QTest::qWaitForWindowExposed(&top)) {
        std::fprintf(stderr, "no window: run under xvfb-run -a\n");
        return 1;
    }
    const auto built = Clock::now();
    TModel model;
    model.Details.push_back(viewtest::Torus(triangles));
    model.DetailCount = 1;
    std::printf("part: %d triangles (built in %.2f s)\n", model.Details[0].TriangleCount,
                Seconds(Clock::now() - built));

    view.InitGL();
    TViewState state;
    state.ShownDetail = 0;
    state.ViewReady = true;

    // The first drawing packs the part.
    view.setModel(&model);
    view.setViewState(state);
    auto start = Clock::now();
    view.DrawDetail(0);
    const double first = Seconds(Clock::now() - start);

    std::printf("triangles sent per redraw: %zu of %d\n", view.triangleCache().SentTriangles(),
                model.Details[0].TriangleCount);
    std::printf("the view holds %.1f bytes a triangle (the model itself %zu)\n",
                static_cast<double>(view.modelCache().HeldBytes()) / static_cast<double>(triangles),
                4 * sizeof(mesharo::TVec3));
    {
        std::vector<float> packed;
        auto t0 = Clock::now();
        const double extent = mesharo::PackTriangles(model.Details[0], triangles, packed);
        std::printf("packing alone: %.1f ms\n", Seconds(Clock::now() - t0) * 1e3);
        std::vector<float> kept;
        t0 = Clock::now();
        const double cpu0 = CpuSeconds();
        for (int i = 0; i < 5; ++i) {
            kept.clear();
            mesharo::VisibleTriangles(packed.data(), triangles, extent, state, 380, 380, mesharo::TRasterRules{8, 24},
                                      kept);
        }
        std::printf("choosing the triangles that show, one core: %.1f ms, processor time %.1f ms\n",
                    Seconds(Clock::now() - t0) / 5 * 1e3, (CpuSeconds() - cpu0) / 5 * 1e3);
    }

    // Rounds of one scroll-bar step per redraw, as turning the part does,
    // each followed by begin/end redraws of the same steps. Each way keeps
    // its best round: the machine's neighbours slow single rounds down, and
    // interleaving gives both ways the same chances.
    const int slowRedraws = argc > 3 ? std::stoi(argv[3]) : std::max(3, redraws / 4);
    const int rounds = argc > 4 ? std::stoi(argv[4]) : 5;
    const bool fourLanes = argc > 5 && std::string(argv[5]) == "four";
    mesharo::SetCullWidth(fourLanes ? mesharo::CullWidth::Four : mesharo::CullWidth::Widest);
    double fast = 1e9, fastCpu = 0, slow = 1e9, slowCpu = 0;
    for (int round = 0; round < rounds; ++round) {
        double cpu = CpuSeconds();
        start = Clock::now();
        for (int i = 1; i <= redraws; ++i) {
            state.AngleX = i;
            view.setAngleX(i);  // what a scroll-bar step does
            QCoreApplication::processEvents();
        }
        const double fastRound = Seconds(Clock::now() - start) / redraws;
        if (fastRound < fast) {
            fast = fastRound;
            fastCpu = (CpuSeconds() - cpu) / redraws;
        }

        // The same redraw with begin/end drawing: into the same framebuffer,
        // put on the screen the way the view does it.
        cpu = CpuSeconds();
        start = Clock::now();
        for (int i = 1; i <= slowRedraws; ++i) {
            state.AngleX = i;
            view.makeCurrent();
            viewtest::DrawPartBeginEnd(model.Details[0], state, TSimpleWindow::kSide, TSimpleWindow::kSide);
            view.doneCurrent();
            view.update();
            QCoreApplication::processEvents();
        }
        const double slowRound = Seconds(Clock::now() - start) / std::max(1, slowRedraws);
        if (slowRound < slow) {
            slow = slowRound;
            slowCpu = (CpuSeconds() - cpu) / std::max(1, slowRedraws);
        }
    }

    std::printf("triangles sent by the last turning redraw: %zu\n", view.triangleCache().SentTriangles());

    // The same picture both ways, at turns that show facets at every slant.
    bool identical = true;
    for (const auto& [ax, ay, zoom] :
         {std::tuple{37.0, 211.0, 200.0}, std::tuple{300.0, 45.0, -150.0}, std::tuple{150.0, 110.0, 90.0}}) {
        state.AngleX = ax;
        state.AngleY = ay;
        state.Zoom = zoom;
        view.makeCurrent();
        viewtest::DrawPartBeginEnd(model.Details[0], state, TSimpleWindow::kSide, TSimpleWindow::kSide);
        const QImage reference = ReadFrame();
        view.doneCurrent();
        view.setViewState(state);
        view.DrawDetail(0);
        identical = identical && view.grabPicture() == reference;
    }

    std::printf("first drawing (packing incl.): %8.1f ms\n", first * 1e3);
    std::printf("redraw, vertex array:          %8.1f ms  (%.1f redraws/s), processor time %.1f ms\n", fast * 1e3,
                1.0 / fast, fastCpu * 1e3);
    std::printf("redraw, begin/end per triangle:%8.1f ms  (%.1f redraws/s), processor time %.1f ms\n", slow * 1e3,
                1.0 / slow, slowCpu * 1e3);
    std::printf("culling %s lanes wide\n", fourLanes ? "four" : "the widest");
    std::printf(
        "best of %d rounds each; speed-up: %.1fx (target >= 5); redraws/s %.1f (target >= 10); "
        "identical picture: %s\n",
        rounds, slow / fast, 1.0 / fast, identical ? "yes" : "NO");
    return identical ? 0 : 2;
}
