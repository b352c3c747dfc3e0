// mesharo-open-bench: the Open command in the real window on a generated
// model, from the confirmed file name to the part drawn and the listing shown,
// with the process's peak memory. Run under a display (scripts/bench uses Xvfb).

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "bench/model_generator.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int64_t triangles = 1000000;
    if (argc > 1) triangles = std::stoll(argv[1]);

    const fs::path file = fs::temp_directory_path() / "mesharo-open-bench.wrl";
    {
        const std::string text = mesharo::bench::GenerateModel({.seed = 11, .parts = 1, .trianglesPerPart = triangles});
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) return 1;
    }

    mesharo::TForm1 window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    QElapsedTimer timer;
    timer.start();
    window.OpenFile(QString::fromStdString(file.string()));
    QApplication::processEvents();  // the listing and the picture reach the screen
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("| Open in the window (%lld triangles) | %.2f s | | | <= 2 s | %s |\n",
                static_cast<long long>(triangles), seconds, seconds <= 2.0 ? "met" : "missed");
    std::printf("| Open peak memory (whole process) | %.0f MB | | | <= 1024 MB | %s |\n", peak_mb,
                peak_mb <= 1024.0 ? "met" : "missed");
    fs::remove(file);
    return window.model().DetailCount == 1 ? 0 : 1;
}
