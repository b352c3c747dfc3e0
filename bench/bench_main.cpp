// mesharo-bench: measures the product side by side with its baselines on
// generated models and prints one line per target with the ratio.
//
// Every figure is the best of a few runs (the least disturbed by the rest of
// the machine). Peak memory is measured in a child process that does only
// the one job, so earlier jobs do not inflate it.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/model_generator.h"
#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "io/file_io.h"
#include "model/vrml_import.h"

namespace fs = std::filesystem;
using namespace mesharo;
using Clock = std::chrono::steady_clock;

namespace {

double secondsOf(const std::function<void()>& job, int runs) {
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        job();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Peak resident memory (MB) of a child that runs `job`, minus the child's
// resident memory before the job.
double peakMegabytesOf(const std::function<void()>& job) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        job();
        rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const double mb = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
        [[maybe_unused]] auto n = ::write(pipe_fds[1], &mb, sizeof mb);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    double mb = -1;
    [[maybe_unused]] auto n = ::read(pipe_fds[0], &mb, sizeof mb);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return mb;
}

void writeFile(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// The parse floor: read the file, split it into lines with memchr and parse
// every number on every line with std::from_chars; nothing else.
double parseFloor(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    double sum = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol) eol = end;
        const char* q = p;
        while (q < eol) {
            const char c = *q;
            if ((c >= '0' && c <= '9') || c == '-') {
                double v = 0;
                const auto r = std::from_chars(q, eol, v);
                if (r.ec == std::errc()) {
                    sum += v;
                    q = r.ptr;
                    continue;
                }
            }
            ++q;
        }
        p = eol + 1;
    }
    return sum;
}

// The listing baseline: every number of the listing through to_chars(fixed, 9),
// with the same prefixes, into one string.
std::size_t toCharsListing(const TModel& model) {
    std::string out;
    char buffer[64];
    auto number = [&](double v) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 9);
        out.append(buffer, r.ptr);
    };
    auto line = [&](const char* prefix, const TVec3& v) {
        out += prefix;
        number(v.x); out += ','; number(v.y); out += ','; number(v.z);
        out += ");\n";
    };
    for (const TDetail& d : model.Details) {
        for (int i = 0; i < 6; ++i) line("glMaterialfv (GL_FRONT, GL_DIFFUSE, ", TVec3{0.8, 0.2, 0.2});
        for (std::size_t j = 0; j < d.VertexA.size(); ++j) {
            line("glNormal3f(", d.Normals[j]);
            line("glVertex3f (", d.VertexA[j]);
            line("glVertex3f (", d.VertexB[j]);
            line("glVertex3f (", d.VertexC[j]);
        }
    }
    return out.size();
}

void singleWrite(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

struct Row {
    std::string target, product, baseline, ratio, goal, verdict;
};

std::string fmt(double v, int decimals = 3) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    return std::string(b, r.ptr);
}

}  // namespace

int main(int argc, char** argv) {
    int64_t triangles = 1000000;
    int runs = 3;
    std::string dir = (fs::temp_directory_path() / "mesharo-bench").string();
    std::string converter;
    CLI::App app{"Mesharo benchmarks: the product beside its baselines"};
    app.add_option("--triangles", triangles, "triangles of the big model");
    app.add_option("--runs", runs, "runs per figure (best is kept)");
    app.add_option("--dir", dir, "scratch folder for the generated files");
    app.add_option("--converter", converter, "path of mesharo-convert, for the batch figure");
    CLI11_PARSE(app, argc, argv);

    fs::create_directories(dir);
    const fs::path big = fs::path(dir) / "big.wrl";
    writeFile(big, bench::GenerateModel({.seed = 7, .parts = 1, .trianglesPerPart = triangles}));
    std::vector<Row> rows;

    // 1. Import beside the parse floor, and its peak memory.
    {
        const double floor = secondsOf([&] { parseFloor(big.string()); }, runs);
        const double import = secondsOf([&] { TModel m; ImportVrml(m, big.string()); }, runs);
        const double mb = peakMegabytesOf([&] { TModel m; ImportVrml(m, big.string()); });
        const double model_mb = static_cast<double>(triangles) * 96.0 / (1024.0 * 1024.0);
        rows.push_back({"import time", fmt(import) + " s", fmt(floor) + " s (parse floor)",
                        fmt(import / floor, 2), "<= 1.0", import <= floor ? "met" : "missed"});
        rows.push_back({"import peak memory", fmt(mb, 1) + " MB", fmt(model_mb, 1) + " MB (model)",
                        fmt(mb / model_mb, 2), "<= 1.3", mb <= 1.3 * model_mb ? "met" : "missed"});
    }

    TModel model;
    ImportVrml(model, big.string());
    NameDetails(model);

    // 2. Listing beside to_chars(fixed, 9).
    {
        const double baseline = secondsOf([&] { toCharsListing(model); }, runs);
        const double listing = secondsOf([&] { std::string out; WriteListing(model, out); }, runs);
        rows.push_back({"listing", fmt(listing) + " s", fmt(baseline) + " s (to_chars fixed 9)",
                        fmt(listing / baseline, 2), "<= 0.5", listing <= 0.5 * baseline ? "met" : "missed"});
    }

    // 3. OGL file beside one write of as many bytes to the same folder.
    {
        const std::string bytes = OglBytes(model);
        const fs::path raw = fs::path(dir) / "raw.bin", ogl = fs::path(dir) / "big.ogl";
        const double baseline = secondsOf([&] { singleWrite(raw, bytes); }, runs);
        const double write = secondsOf([&] { WriteOglFile(model, ogl.string()); }, runs);
        rows.push_back({"OGL file speed", fmt(write) + " s", fmt(baseline) + " s (one write)",
                        fmt(baseline / write, 2), ">= 0.5", baseline / write >= 0.5 ? "met" : "missed"});
    }

    // 7. Growth: time per triangle at 10k, 100k and the big size, and many small parts.
    {
        struct Shape { const char* name; int parts; int64_t per; };
        const Shape shapes[] = {{"10k", 1, 10000}, {"100k", 1, 100000}, {"1M", 1, triangles},
                                {"10 x 10000", 10, 10000}, {"2000 x 50", 2000, 50}};
        double lo = 1e100, hi = 0;
        std::string detail;
        for (const Shape& s : shapes) {
            const fs::path file = fs::path(dir) / (std::string("growth-") + std::to_string(s.parts) + "-" + std::to_string(s.per) + ".wrl");
            writeFile(file, bench::GenerateModel({.seed = 3, .parts = s.parts, .trianglesPerPart = s.per}));
            const double t = secondsOf([&] {
                TModel m;
                ImportVrml(m, file.string());
                std::string out;
                WriteListing(m, out);
                // The OGL bytes go to a sink: a save's flush to disk costs the
                // same few milliseconds whatever the model's size, which says
                // nothing about how the work grows with the triangles.
                std::size_t bytes = 0;
                WriteOgl(m, [&](const char*, std::size_t n) { bytes += n; });
                if (bytes != OglSize(m)) std::abort();
            }, runs);
            const double ns = t * 1e9 / static_cast<double>(s.parts * s.per);
            lo = std::min(lo, ns);
            hi = std::max(hi, ns);
            detail += std::string(detail.empty() ? "" : ", ") + s.name + " " + fmt(ns, 0) + " ns";
        }
        rows.push_back({"growth (import+listing+OGL bytes per triangle)", detail, "", fmt(hi / lo, 2), "<= 1.5",
                        hi <= 1.5 * lo ? "met" : "missed"});
    }

    // 6. Batch: 20 files of 100k triangles, -j 2 beside -j 1.
    if (!converter.empty()) {
        std::vector<std::string> files;
        for (int i = 0; i < 20; ++i) {
            const fs::path f = fs::path(dir) / ("batch" + std::to_string(i) + ".wrl");
            writeFile(f, bench::GenerateModel({.seed = static_cast<uint32_t>(100 + i), .parts = 1, .trianglesPerPart = 100000}));
            files.push_back(f.string());
        }
        auto run = [&](int jobs) {
            std::string cmd = converter + " -j " + std::to_string(jobs) + " --out-dir " + (fs::path(dir) / "out").string();
            for (const auto& f : files) cmd += " " + f;
            fs::create_directories(fs::path(dir) / "out");
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "batch run failed: %s\n", cmd.c_str());
        };
        const double one = secondsOf([&] { run(1); }, runs);
        const double two = secondsOf([&] { run(2); }, runs);
        rows.push_back({"batch -j 2 vs -j 1", fmt(two) + " s", fmt(one) + " s (-j 1)", fmt(two / one, 2), "<= 0.6",
                        two <= 0.6 * one ? "met" : "missed"});
    }

    std::printf("| target | Mesharo | baseline | ratio | goal | |\n|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %s | %s | %s |\n", r.target.c_str(), r.product.c_str(), r.baseline.c_str(),
                    r.ratio.c_str(), r.goal.c_str(), r.verdict.c_str());
    return 0;
}
