// mesharo-open-bench: the Open command in the real window on a generated
// model, from the confirmed file name to the part drawn and the listing shown,
// with the memory the Open adds at its peak and keeps. Run under a display
// (scripts/bench uses Xvfb): mesharo-open-bench [TRIANGLES], 5,000,000 unless said.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/model_generator.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;

namespace {

double statusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            double kib = -1;
            status >> kib;
            return kib / 1024.0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int64_t triangles = 5000000;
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
    QApplication::processEvents();

    // What the Open adds to the window already shown: the peak from here on
    // (the process's high-water mark, reset first) and what stays.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusMegabytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    window.OpenFile(QString::fromStdString(file.string()));
    // The read works off the window's thread; the window's next steps follow it.
    if (!QTest::qWaitFor([&] { return !window.working(); }, 600000)) return 1;
    QApplication::processEvents();  // the listing and the picture reach the screen
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double peak = statusMegabytes("VmHWM:") - before;
    const double held = statusMegabytes("VmRSS:") - before;
    const double n = static_cast<double>(triangles);
    const double peak_per = peak * 1024 * 1024 / n, held_per = held * 1024 * 1024 / n;

    std::printf("| Open in the window (%lld triangles, exporter layout) | %.2f s | | | | |\n",
                static_cast<long long>(triangles), seconds);
    std::printf(
        "| Open, peak memory added | %.0f MB: %.0f bytes a triangle | 96 bytes a triangle the model | %.2f | <= 250 "
        "bytes | %s |\n",
        peak, peak_per, peak_per / 96.0, peak_per <= 250.0 ? "met" : "missed");
    std::printf(
        "| Open, memory held afterwards | %.0f MB: %.0f bytes a triangle | 96 bytes a triangle the model | %.2f | <= "
        "200 bytes | %s |\n",
        held, held_per, held_per / 96.0, held_per <= 200.0 ? "met" : "missed");
    fs::remove(file);
    return window.model().DetailCount == 1 ? 0 : 1;
}
