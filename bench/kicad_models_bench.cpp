// mesharo-kicad-bench [FOLDER] [--rounds N]: reads every .wrl file below
// FOLDER (Debian's kicad-packages3d by default) in one step, as the window
// and the converter do, beside the floor for general VRML97 on the same
// files, in interleaved rounds. Prints one Markdown table row, and every file
// that did not read: a file that fails is a fault of the one-step rule.
//
// The package is 1.2 GB and not needed for anything else: where it is not
// installed the row says so and the program succeeds.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/parse_floor.h"
#include "model/errors.h"
#include "read/read_model.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Round {
    double seconds = 0;
    std::int64_t parts = 0;
    std::int64_t triangles = 0;
    std::vector<std::string> failures;  // "FILE: message"
};

Round readAll(const std::vector<std::string>& files) {
    Round round;
    const auto start = Clock::now();
    for (const std::string& file : files) {
        mesharo::TModel model;
        try {
            mesharo::ReadModel(model, file);
        } catch (const std::exception& error) {
            round.failures.push_back(file + ": " + mesharo::ErrorText(error));
            continue;
        }
        round.parts += model.DetailCount;
        for (const mesharo::TDetail& part : model.Details) round.triangles += part.TriangleCount;
    }
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return round;
}

double floorOf(const std::vector<std::string>& files) {
    const auto start = Clock::now();
    double sum = 0;
    for (const std::string& file : files) sum += mesharo::bench::VrmlTokenFloor(file).sum;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (sum == 0.125) std::puts("");  // the sum is used, so the floor's work stays
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reads every KiCad model in one step, beside the floor for general VRML97", "mesharo-kicad-bench"};
    std::string folder = "/usr/share/kicad/3dmodels";
    int rounds = 3;
    app.add_option("folder", folder, "Folder searched for .wrl files")->type_name("FOLDER");
    app.add_option("--rounds", rounds, "Interleaved rounds")->check(CLI::Range(1, 100));
    CLI11_PARSE(app, argc, argv);

    std::vector<std::string> files;
    std::uintmax_t bytes = 0;
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".wrl") continue;
            files.push_back(entry.path().string());
            bytes += entry.file_size();
        }
    }
    if (files.empty()) {
        std::printf("| every KiCad model in one step | skipped: no .wrl files in %s (Debian kicad-packages3d) | | |\n",
                    folder.c_str());
        return 0;
    }
    std::sort(files.begin(), files.end());

    std::vector<double> product, floor;
    Round last;
    for (int r = 0; r < rounds; ++r) {
        last = readAll(files);
        product.push_back(last.seconds);
        floor.push_back(floorOf(files));
    }
    const double product_min = *std::min_element(product.begin(), product.end());
    const double floor_min = *std::min_element(floor.begin(), floor.end());
    std::printf("| target | min / median | baseline | min / median | ratio |\n|---|---|---|---|---|\n");
    std::printf(
        "| every KiCad model in one step (%zu files, %.2f GB, %zu not read; %lld parts, %lld triangles) "
        "| %.2f s / %.2f s | floor | %.2f s / %.2f s | %.2f / %.2f |\n",
        files.size(), static_cast<double>(bytes) / 1e9, last.failures.size(), static_cast<long long>(last.parts),
        static_cast<long long>(last.triangles), product_min, median(product), floor_min, median(floor),
        product_min / floor_min, median(product) / median(floor));
    for (const std::string& failure : last.failures) std::printf("not read: %s\n", failure.c_str());
    return last.failures.empty() ? 0 : 1;
}
