// KiCad's STEP models meshed and read through the one door, in models and
// triangles a second: the library of Debian's kicad-packages3d when it is
// installed (never required; the row says so when it is not).
//
//   mesharo-step-bench [--library DIR] [--every N] [--all]
//
// By default every 25th model of the library (sorted by path) is read, so
// that scripts/bench stays short; --all reads each of them.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "model/detail.h"
#include "model/errors.h"
#include "read/read_model.h"

int main(int argc, char** argv) {
    CLI::App app{"KiCad STEP models meshed and read, in models and triangles a second", "mesharo-step-bench"};
    std::string library = "/usr/share/kicad/3dmodels";
    unsigned every = 25;
    bool all = false;
    app.add_option("--library", library, "The folder of KiCad's *.3dshapes folders");
    app.add_option("--every", every, "Read every Nth model (sorted by path)")->check(CLI::PositiveNumber);
    app.add_flag("--all", all, "Read every model");
    CLI11_PARSE(app, argc, argv);

    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(library, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().extension() == ".step") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::printf("| target | result |\n|---|---|\n");
    if (files.empty()) {
        std::printf("| KiCad STEP models meshed and read | skipped: no STEP model under %s (kicad-packages3d) |\n",
                    library.c_str());
        return 0;
    }
    std::vector<std::filesystem::path> chosen;
    for (std::size_t i = 0; i < files.size(); i += all ? 1 : every) chosen.push_back(files[i]);

    std::size_t read = 0;
    std::uint64_t triangles = 0;
    std::vector<std::string> refused;
    const auto start = std::chrono::steady_clock::now();
    for (const std::filesystem::path& file : chosen) {
        mesharo::TModel model;
        try {
            mesharo::ReadModel(model, file.string());
            ++read;
            for (const mesharo::TDetail& part : model.Details)
                triangles += static_cast<std::uint64_t>(part.TriangleCount);
        } catch (const mesharo::MesharoError& e) {
            refused.push_back(file.filename().string() + ": " + e.what());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "| KiCad STEP models meshed and read (%zu of the library's %zu, one at a time) | %zu read, %zu refused "
        "in %.1f s: %.1f models/s, %.0f triangles/s |\n",
        chosen.size(), files.size(), read, refused.size(), seconds, static_cast<double>(chosen.size()) / seconds,
        static_cast<double>(triangles) / seconds);
    for (const std::string& why : refused) std::printf("\nrefused: %s\n", why.c_str());
    return 0;
}
