// mesharo-open-bench: the Open command in the real window on a generated
// model, from the confirmed file name to the part drawn and the listing shown,
// with the memory the Open adds at its peak and keeps. Run under a display
// (scripts/bench uses Xvfb): mesharo-open-bench [--general] [TRIANGLES],
// 5,000,000 unless said. The model is one part in the exporter layout, or with
// --general a general VRML97 file that inlines one part twenty times, each
// copy under a Transform of its own (the general reader's way, and its scene
// drawn twenty times).

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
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

bool writeFile(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return (f == nullptr || std::fclose(f) == 0) && written;
}

// The general file: twenty Transforms side by side, each inlining the part.
std::string inliningModel(int copies, const std::string& part) {
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < copies; ++i)
        text += "Transform { translation " + std::to_string(150 * (i % 5)) + " " + std::to_string(150 * (i / 5)) +
                " 0 children Inline { url \"" + part + "\" } }\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int64_t triangles = 5000000;
    bool general = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--general")
            general = true;
        else
            triangles = std::stoll(argv[i]);
    }
    constexpr int kCopies = 20;

    const fs::path file = fs::temp_directory_path() / "mesharo-open-bench.wrl";
    const fs::path part = fs::temp_directory_path() / "mesharo-open-bench-part.wrl";
    if (general) {
        const int64_t per_copy = std::max<int64_t>(1, triangles / kCopies);
        triangles = per_copy * kCopies;
        if (!writeFile(part,
                       mesharo::bench::GenerateGeneralModel({.seed = 12, .parts = 1, .trianglesPerPart = per_copy})) ||
            !writeFile(file, inliningModel(kCopies, part.filename().string())))
            return 1;
    } else if (!writeFile(file,
                          mesharo::bench::GenerateModel({.seed = 11, .parts = 1, .trianglesPerPart = triangles}))) {
        return 1;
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

    const char* const kind = general ? "general VRML97, one part inlined 20 times" : "exporter layout";
    std::printf("| Open in the window (%lld triangles, %s) | %.2f s | | | | |\n", static_cast<long long>(triangles),
                kind, seconds);
    std::printf(
        "| Open, %s: peak memory added | %.0f MB: %.0f bytes a triangle | 96 bytes a triangle the model | %.2f | <= "
        "250 bytes | %s |\n",
        kind, peak, peak_per, peak_per / 96.0, peak_per <= 250.0 ? "met" : "missed");
    std::printf(
        "| Open, %s: memory held afterwards | %.0f MB: %.0f bytes a triangle | 96 bytes a triangle the model | %.2f | "
        "<= 200 bytes | %s |\n",
        kind, held, held_per, held_per / 96.0, held_per <= 200.0 ? "met" : "missed");
    fs::remove(file);
    if (general) fs::remove(part);
    int64_t read = 0;
    for (const mesharo::TDetail& d : window.model().Details) read += d.TriangleCount;
    return read == triangles ? 0 : 1;
}
