// Redrawing a whole model of several parts, as the whole-model mode does:
// ten tori of 100 000 triangles each (1M in all), side by side and partly
// in front of each other, fitted and centred, turned one bar step per
// redraw. Beside it, the same model drawn with one glBegin/glEnd pair per
// triangle and nothing culled. Prints milliseconds per redraw and redraws
// per second against the target of 10. Needs an X display (xvfb-run -a).
//
//   mesharo-whole-bench [triangles per part] [parts] [redraws] [rounds]
//   (defaults 100000, 10, 20 and 5)

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <string>

#include "begin_end_reference.h"
#include "model/detail.h"
#include "torus.h"
#include "view/SimpleWindow.h"
#include "view/gl_view.h"
#include "view/view_geometry.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const size_t perPart = argc > 1 ? std::stoul(argv[1]) : 100000;
    const int parts = argc > 2 ? std::stoi(argv[2]) : 10;
    const int redraws = argc > 3 ? std::stoi(argv[3]) : 20;
    const int rounds = argc > 4 ? std::stoi(argv[4]) : 5;

    QWidget top;
    mesharo::TSimpleWindow view(&top);
    top.show();
    if (!QTest::qWaitForWindowExposed(&top)) {
        std::fprintf(stderr, "no window: run under xvfb-run -a\n");
        return 1;
    }
    mesharo::TModel model;
    size_t triangles = 0;
    for (int k = 0; k < parts; ++k) {
        mesharo::TDetail part = viewtest::Torus(perPart);
        // Side by side, each a little behind and above the one before.
        for (auto* list : {&part.VertexA, &part.VertexB, &part.VertexC})
            for (mesharo::TVec3& p : *list) p = {p.x + 150.0 * k, p.y + 40.0 * k, p.z - 30.0 * k};
        part.Color = 0x204080 + 0x101010 * k;
        triangles += static_cast<size_t>(part.TriangleCount);
        model.Details.push_back(std::move(part));
    }
    model.DetailCount = parts;
    std::printf("whole model: %d parts, %zu triangles\n", parts, triangles);

    view.InitGL();
    view.setModel(&model);
    mesharo::TViewState state;
    state.WholeModel = true;
    state.ShownDetail = 0;
    state.ViewReady = true;
    mesharo::FitStateTo(mesharo::ModelBoxOf(model), state);
    view.setViewState(state);
    view.DrawDetail(0);  // packs every part

    double fast = 1e9, slow = 1e9;
    const int slowRedraws = std::max(3, redraws / 4);
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        for (int i = 1; i <= redraws; ++i) {
            view.setAngleX(i);  // what a bar step, or a pixel of a drag, does
            QCoreApplication::processEvents();
        }
        fast = std::min(fast, Seconds(Clock::now() - start) / redraws);

        start = Clock::now();
        for (int i = 1; i <= slowRedraws; ++i) {
            mesharo::TViewState turned = state;
            turned.AngleX = i;
            view.makeCurrent();
            mesharo::SetupView(turned, mesharo::TSimpleWindow::kSide, mesharo::TSimpleWindow::kSide);
            for (const mesharo::TDetail& part : model.Details) {
                glColor3f(0.5f, 0.5f, 0.5f);
                viewtest::DrawTrianglesBeginEnd(part);
            }
            view.doneCurrent();
            view.update();
            QCoreApplication::processEvents();
        }
        slow = std::min(slow, Seconds(Clock::now() - start) / slowRedraws);
    }
    std::printf("triangles sent by the last redraw: %zu of %zu\n", view.modelCache().SentTriangles(), triangles);
    std::printf("the view holds %.1f bytes a triangle\n",
                static_cast<double>(view.modelCache().HeldBytes()) / static_cast<double>(triangles));
    std::printf("whole-model redraw:             %8.1f ms  (%.1f redraws/s)\n", fast * 1e3, 1.0 / fast);
    std::printf("begin/end per triangle, no cull:%8.1f ms  (%.1f redraws/s)\n", slow * 1e3, 1.0 / slow);
    std::printf("best of %d rounds each; whole-model redraws/s %.1f (target >= 10): %s\n", rounds, 1.0 / fast,
                1.0 / fast >= 10.0 ? "holds" : "MISSED");
    return 0;
}
