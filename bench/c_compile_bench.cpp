// mesharo-c-compile-bench: how long gcc takes to compile a big model's C
// source, and the memory it needs, in the blob form (--c-blob, the numbers
// taken in by the assembler's .incbin) beside the form with the numbers
// written out. One compile of each (the written-out form of 1M triangles
// takes the better part of a minute), each in a fresh process whose peak
// memory the kernel reports (wait4's ru_maxrss, the compiler proper and the
// assembler included: gcc's children are waited for and counted).
//
//   mesharo-c-compile-bench --converter PATH [--triangles N] [--folder DIR]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/model_generator.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    double peak_mb = 0;
    int status = -1;
};

// Runs argv in `folder` and measures it; the peak is the largest of the
// process and the children it waited for.
Run measure(const std::vector<std::string>& argv, const fs::path& folder) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::string converter;
    std::int64_t triangles = 1000000;
    std::string folder = (fs::temp_directory_path() / "mesharo-c-compile-bench").string();
    CLI::App app{"Compiles a big model's C source in both forms and prints the row beside its baseline"};
    app.add_option("--converter", converter, "mesharo-convert")->required();
    app.add_option("--triangles", triangles, "triangles of the model")->check(CLI::PositiveNumber);
    app.add_option("--folder", folder, "scratch folder (removed afterwards)");
    CLI11_PARSE(app, argc, argv);

    converter = fs::absolute(converter).string();  // the runs below start in the scratch folder
    const fs::path dir = folder;
    fs::remove_all(dir);
    fs::create_directories(dir / "blob");
    fs::create_directories(dir / "numbers");
    mesharo::bench::GeneratorOptions options;
    options.trianglesPerPart = triangles;
    const std::string text = mesharo::bench::GenerateModel(options);
    {
        FILE* out = std::fopen((dir / "model.wrl").c_str(), "wb");
        if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
            std::perror("model.wrl");
            return 1;
        }
    }
    const std::string model = (dir / "model.wrl").string();
    if (measure({converter, model, "--c-source", "blob/model.c", "--c-blob"}, dir).status != 0 ||
        measure({converter, model, "--c-source", "numbers/model.c"}, dir).status != 0) {
        std::fprintf(stderr, "the converter failed\n");
        return 1;
    }
    const std::vector<std::string> compile = {"gcc", "-std=c99", "-O0", "-c", "model.c", "-o", "model.o"};
    const Run blob = measure(compile, dir / "blob");
    const Run numbers = measure(compile, dir / "numbers");
    fs::remove_all(dir);
    if (blob.status != 0 || numbers.status != 0) {
        std::fprintf(stderr, "gcc failed\n");
        return 1;
    }
    const bool met = blob.seconds <= 5.0 && blob.peak_mb <= 512.0;
    std::printf(
        "| C source of %lld triangles, `gcc -std=c99 -O0 -c` (`--c-blob`) | %.2f s, %.0f MB | %.2f s, %.0f MB "
        "(the numbers written out) | %.3f / %.3f | ≤ 5 s, ≤ 512 MB | %s |\n",
        static_cast<long long>(triangles), blob.seconds, blob.peak_mb, numbers.seconds, numbers.peak_mb,
        blob.seconds / numbers.seconds, blob.peak_mb / numbers.peak_mb, met ? "met" : "missed");
    return 0;
}
