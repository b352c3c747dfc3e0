// Redrawing a big part: the view's vertex-array drawing against one
// glBegin/glEnd pair per triangle, side by side in the same context, with a
// check that both give the same picture. Prints milliseconds per redraw,
// redraws per second and the ratio. Needs an X display (xvfb-run -a).
//
//   mesharo-view-bench [triangles] [redraws] [begin/end redraws]
//   (defaults 1000000, 20 and a quarter of the redraws, at least 3)

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "begin_end_reference.h"
#include "model/detail.h"
#include "view/SimpleWindow.h"
#include "view/gl_view.h"

namespace {

using mesharo::TDetail;
using mesharo::TModel;
using mesharo::TVec3;
using mesharo::TViewState;
using Clock = std::chrono::steady_clock;

// A torus tessellated into about `triangles` flat triangles, as a CAD export
// of a curved surface: tiny facets, each with its own normal, filling much
// of the view.
TDetail Torus(size_t triangles) {
    const size_t side = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(triangles) / 2.0)));
    const double big = 110.0, small = 55.0;
    auto point = [&](size_t i, size_t j) {
        const double u = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(side);
        const double v = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(side);
        return TVec3{(big + small * std::cos(v)) * std::cos(u), (big + small * std::cos(v)) * std::sin(u),
                     small * std::sin(v)};
    };
    auto normal = [](const TVec3& a, const TVec3& b, const TVec3& c) {
        const TVec3 e{b.x - a.x, b.y - a.y, b.z - a.z}, f{c.x - a.x, c.y - a.y, c.z - a.z};
        return TVec3{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
    };
    TDetail part;
    part.Color = 0x3080D0;
    for (size_t i = 0; i < side && part.Normals.size() < triangles; ++i)
        for (size_t j = 0; j < side && part.Normals.size() < triangles; ++j) {
            const TVec3 p = point(i, j), q = point(i + 1, j), r = point(i + 1, j + 1), s = point(i, j + 1);
            for (const auto& [a, b, c] : {std::tuple{p, q, r}, std::tuple{p, r, s}}) {
                part.Normals.push_back(normal(a, b, c));
                part.VertexA.push_back(a);
                part.VertexB.push_back(b);
                part.VertexC.push_back(c);
            }
        }
    part.TriangleCount = static_cast<int32_t>(part.Normals.size());
    return part;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of the whole process, the renderer's threads included: on a
// busy machine a fairer measure of the work than the wall clock.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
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
    model.Details.push_back(Torus(triangles));
    model.DetailCount = 1;
    std::printf("part: %d triangles (built in %.2f s)\n", model.Details[0].TriangleCount,
                Seconds(Clock::now() - built));

    view.InitGL();
    TViewState state;
    state.ShownDetail = 0;
    state.ViewReady = true;

    // The first drawing packs the part.
    auto start = Clock::now();
    view.DrawDetail(model, state, 0);
    const double first = Seconds(Clock::now() - start);

    std::printf("triangles sent per redraw: %zu of %d\n", view.triangleCache().SentTriangles(),
                model.Details[0].TriangleCount);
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
            mesharo::VisibleTriangles(packed.data(), triangles, extent, state, 380, 380, kept);
        }
        std::printf("choosing the visible triangles, one core: %.1f ms, processor time %.1f ms\n",
                    Seconds(Clock::now() - t0) / 5 * 1e3, (CpuSeconds() - cpu0) / 5 * 1e3);
    }

    // One scroll-bar step per redraw, as turning the part does.
    double cpu = CpuSeconds();
    start = Clock::now();
    for (int i = 1; i <= redraws; ++i) {
        state.AngleX = i;
        view.RefreshView(model, state);
        QCoreApplication::processEvents();
    }
    const double fast = Seconds(Clock::now() - start) / redraws;
    const double fastCpu = (CpuSeconds() - cpu) / redraws;

    const int slowRedraws = argc > 3 ? std::stoi(argv[3]) : std::max(3, redraws / 4);
    cpu = CpuSeconds();
    start = Clock::now();
    view.makeCurrent();
    for (int i = 1; i <= slowRedraws; ++i) {
        state.AngleX = i;
        viewtest::DrawPartBeginEnd(model.Details[0], state, TSimpleWindow::kSide, TSimpleWindow::kSide);
        ReadFrame();  // waits for the drawing, as the view's own redraw does
    }
    view.doneCurrent();
    const double slow = Seconds(Clock::now() - start) / std::max(1, slowRedraws);
    const double slowCpu = (CpuSeconds() - cpu) / std::max(1, slowRedraws);

    // The same picture both ways, at a turn that shows facets at every slant.
    state.AngleX = 37;
    state.AngleY = 211;
    view.makeCurrent();
    viewtest::DrawPartBeginEnd(model.Details[0], state, TSimpleWindow::kSide, TSimpleWindow::kSide);
    const QImage reference = ReadFrame();
    view.doneCurrent();
    view.DrawDetail(model, state, 0);
    const QImage picture = view.grabPicture();
    const bool identical = picture == reference;

    std::printf("first drawing (packing incl.): %8.1f ms\n", first * 1e3);
    std::printf("redraw, vertex array:          %8.1f ms  (%.1f redraws/s), processor time %.1f ms\n",
                fast * 1e3, 1.0 / fast, fastCpu * 1e3);
    std::printf("redraw, begin/end per triangle:%8.1f ms  (%.1f redraws/s), processor time %.1f ms\n",
                slow * 1e3, 1.0 / slow, slowCpu * 1e3);
    std::printf("speed-up: %.1fx (target >= 5); redraws/s %.1f (target >= 10); identical picture: %s\n",
                slow / fast, 1.0 / fast, identical ? "yes" : "NO");
    return identical ? 0 : 2;
}
