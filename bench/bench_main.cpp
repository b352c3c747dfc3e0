// mesharo-bench: measures the product side by side with its baselines on
// generated models and prints one line per target with the ratio.
//
// Each target and its baseline run in interleaved rounds (target, baseline,
// target, baseline …), so that a burst of load from the rest of the machine
// falls on both alike; every figure is given as the minimum (the least
// disturbed run, the one claims rest on) and the median of the rounds. Peak
// memory is measured in a child process that does only the one job, so
// earlier jobs do not inflate it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/model_generator.h"
#include "bench/parse_floor.h"
#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "io/file_io.h"
#include "layout/vrml_import.h"
#include "model/huge_pages.h"
#include "read/read_model.h"
#include "vrml97/normalize.h"

namespace fs = std::filesystem;
using namespace mesharo;
using Clock = std::chrono::steady_clock;

namespace {

double secondsOf(const std::function<void()>& job) {
    const auto start = Clock::now();
    job();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One thing measured: `run` does it once and returns the seconds it took
// (most time themselves through secondsOf; a separate program reports its own).
struct Case {
    std::function<double()> run;
    std::vector<double> seconds;
};

struct Stats {
    double min = 0, median = 0;
};

Stats statsOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}

// Runs every case once a round, in the same order each round.
std::vector<Stats> interleave(std::vector<Case> cases, int rounds) {
    for (int r = 0; r < rounds; ++r)
        for (Case& c : cases) c.seconds.push_back(c.run());
    std::vector<Stats> stats;
    for (const Case& c : cases) stats.push_back(statsOf(c.seconds));
    return stats;
}

Case timed(std::function<void()> job) {
    return {[job = std::move(job)] { return secondsOf(job); }, {}};
}

// What a job adds to the peak resident memory of a fresh process: the
// bench runs itself again with --peak-of, so that neither the memory its
// earlier jobs used nor the allocator's free lists it inherits hide any.
double peakOfJob(const std::function<void()>& job) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    job();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    return static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}

void writeFile(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> values;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n')) ++p;
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) break;
        values.push_back(v);
        p = r.ptr;
    }
    return values;
}

// The numbers a program prints on its standard output; none when it fails.
std::vector<double> numbersPrintedBy(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (::pclose(pipe) != 0) return {};
    return numbersIn(out);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A program run in a process of its own, as a user runs it: its wall time,
// the peak resident memory of that process (from wait4) and what it printed.
struct ProcessRun {
    double seconds = -1, megabytes = -1;
    bool ok = false;
    std::string out;
};

pid_t spawn(const std::vector<std::string>& argv, int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

ProcessRun runProcess(const std::vector<std::string>& argv, bool capture = false) {
    ProcessRun run;
    int channel[2] = {-1, -1};
    if (capture && ::pipe(channel) != 0) return run;
    const auto start = Clock::now();
    const pid_t pid = spawn(argv, capture ? channel[1] : -1);
    if (capture) ::close(channel[1]);
    if (pid < 0) {
        if (capture) ::close(channel[0]);
        return run;
    }
    if (capture) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            run.out.append(buffer, static_cast<std::size_t>(got));
        ::close(channel[0]);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs every command, `jobs` at a time, and returns the wall time of all and
// how many failed.
std::pair<double, std::size_t> runMany(const std::vector<std::vector<std::string>>& commands, unsigned jobs) {
    const auto start = Clock::now();
    std::size_t next = 0, running = 0, failed = 0;
    while (next < commands.size() || running > 0) {
        while (running < jobs && next < commands.size()) {
            if (spawn(commands[next++], -1) < 0) {
                ++failed;
            } else {
                ++running;
            }
        }
        int status = 0;
        if (::wait(&status) < 0) break;
        --running;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), failed};
}

// What mesharo-vtk-bench prints for one file: its read time, the peak memory
// the read added, and the triangles it read.
struct VtkRun {
    double seconds = -1, megabytes = -1, triangles = -1;
};

VtkRun runVtk(const std::string& program, const fs::path& file) {
    const std::vector<double> values = numbersPrintedBy(quoted(program) + " " + quoted(file.string()));
    if (values.size() != 3) return {};
    return {values[0], values[1], values[2]};
}

// Peak memory (MB) that reading `file` the way `kind` names adds, measured
// in a fresh run of this program.
double peakMegabytesOf(const std::string& kind, const fs::path& file) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::vector<double> values =
        numbersPrintedBy(quoted(self) + " --peak-of " + kind + " --dir " + quoted(file.string()));
    return values.size() == 1 ? values[0] : -1;
}

// The general file as the product reads it to a model: parsed, its shapes
// collected, and the model made straight from them.
void readGeneral(TModel& model, const std::string& path) { ReadModel(model, path); }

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
        number(v.x);
        out += ',';
        number(v.y);
        out += ',';
        number(v.z);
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

std::string fmt(double v, int decimals = 3) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    return std::string(b, r.ptr);
}

std::string fmt(const Stats& s, const char* unit = " s", int decimals = 3) {
    return fmt(s.min, decimals) + " / " + fmt(s.median, decimals) + unit;
}

struct Row {
    std::string target, product, baseline, ratio, goal, verdict;
};

// A row whose goal is a ratio to a baseline, judged on the minima.
Row ratioRow(std::string target, const Stats& product, const Stats& baseline, std::string baseline_name, double goal,
             bool at_most = true) {
    const double by_min = product.min / baseline.min, by_median = product.median / baseline.median;
    const bool met = at_most ? by_min <= goal : by_min >= goal;
    return {std::move(target),
            fmt(product),
            fmt(baseline) + " (" + baseline_name + ")",
            fmt(by_min, 2) + " / " + fmt(by_median, 2),
            (at_most ? "≤ " : "≥ ") + fmt(goal, std::round(goal * 10) == goal * 10 ? 1 : 2),
            met ? "met" : "missed"};
}

// One read of `file` by the converter, in a process of its own: what a user's
// single conversion costs, process start included. The rounds in this
// process reuse memory it touched before; a fresh process does not.
Case freshRead(const std::string& converter, const fs::path& file) {
    const std::string command = quoted(converter) + " --summary " + quoted(file.string()) + " >/dev/null 2>&1";
    return timed([command] {
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "fresh read failed: %s\n", command.c_str());
    });
}

// The row of a fresh-process read beside the floor the rounds here use.
Row freshRow(std::string target, const Stats& fresh, const Stats& floor, const char* floor_name) {
    Row row = ratioRow(std::move(target), fresh, floor, floor_name, 1.0);
    row.goal = row.verdict = "";
    return row;
}

double loadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, f)) std::from_chars(buffer, buffer + std::strlen(buffer), load);
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t triangles = 1000000;
    int rounds = 9;
    std::string dir = (fs::temp_directory_path() / "mesharo-bench").string();
    std::string converter, vtk;
    CLI::App app{"Mesharo benchmarks: the product beside its baselines"};
    app.add_option("--triangles", triangles, "triangles of the big models");
    app.add_option("--rounds", rounds, "interleaved rounds per figure")->check(CLI::PositiveNumber);
    app.add_option("--dir", dir, "scratch folder for the generated files");
    app.add_option("--converter", converter, "path of mesharo-convert, for the batch figure");
    app.add_option("--vtk", vtk, "path of mesharo-vtk-bench, for the comparison with VTK's importer");
    std::string coin;
    app.add_option("--coin", coin, "path of mesharo-coin-bench, for the comparison with Coin's reader");
    unsigned real_jobs = 4;
    app.add_option("--jobs", real_jobs, "processes or threads at once for the batch of real files")
        ->check(CLI::Range(1u, 256u));
    std::string kicad = "/usr/share/kicad/3dmodels";
    app.add_option("--kicad", kicad,
                   "folder of Debian's kicad-packages3d models, for the real-files row (skipped where missing)");
    bool no_ten = false;
    app.add_flag("--no-tenfold", no_ten, "leave out the general read at ten times --triangles");
    std::string floor_of;
    app.add_option("--floor-of", floor_of, "internal: run one floor (layout, general) on the file --dir names")
        ->check(CLI::IsMember({"layout", "general"}));
    std::string only;
    app.add_option("--only", only,
                   "run only these cases: import (the exporter-layout import, its floor and its memory), general "
                   "(the general VRML97 figures: time, peak memory, per triangle)")
        ->check(CLI::IsMember({"import", "general"}));
    std::string peak_of;
    app.add_option("--peak-of", peak_of,
                   "internal: print the peak memory of one read (import, general) of the file --dir names")
        ->check(CLI::IsMember({"import", "general"}));
    CLI11_PARSE(app, argc, argv);
    const bool general_only = only == "general";

    if (!floor_of.empty()) {
        const bench::FloorResult r =
            floor_of == "layout" ? bench::ExporterLayoutFloor(dir) : bench::VrmlTokenFloor(dir);
        return r.numbers > 0 ? 0 : 1;
    }
    if (!peak_of.empty()) {
        const double mb = peakOfJob([&] {
            TModel m;
            if (peak_of == "import")
                ImportVrml(m, dir);
            else
                readGeneral(m, dir);
        });
        std::puts(fmt(mb, 1).c_str());
        return 0;
    }

    // The rounds read one model after another in this process, as a batch
    // conversion does, and so with the batch's way of keeping freed memory;
    // the peak of a single read is measured in a fresh process with the
    // default, as a single conversion runs.
    KeepFreedMemoryForReuse();
    fs::create_directories(dir);
    std::vector<Row> rows;
    const double load_before = loadAverage();
    const auto report = [&] {
        std::printf(
            "| target | Mesharo, min / median | baseline, min / median | ratio, min / median | goal | |\n"
            "|---|---|---|---|---|---|\n");
        for (const Row& r : rows)
            std::printf("| %s | %s | %s | %s | %s | %s |\n", r.target.c_str(), r.product.c_str(), r.baseline.c_str(),
                        r.ratio.c_str(), r.goal.c_str(), r.verdict.c_str());
        std::printf("\n%d interleaved rounds; load average %s before, %s after (%u processors).\n", rounds,
                    fmt(load_before, 2).c_str(), fmt(loadAverage(), 2).c_str(),
                    static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));
        return 0;
    };
    const double model_mb = static_cast<double>(triangles) * 96.0 / 1e6;
    const std::string model_name = fmt(model_mb, 1) + " MB (the model, 96 bytes a triangle)";

    const fs::path big = fs::path(dir) / "big.wrl";
    if (!general_only) writeFile(big, bench::GenerateModel({.seed = 7, .parts = 1, .trianglesPerPart = triangles}));
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    // 0. What a user sees: each file read once by a fresh process of each
    // reader, in interleaved rounds. Mesharo is `mesharo-convert --summary`
    // (read to the model, a one-line summary out); VTK and Coin are the small
    // harnesses beside this program; the floor is this program run again
    // with --floor-of, storing nothing. Times and peaks are whole processes.
    if (!converter.empty() && only.empty()) {
        const int64_t per_part = std::max<int64_t>(1, triangles / 10);
        struct FreshFile {
            std::string name;
            fs::path path;
            const char* floor;  // layout or general
        };
        std::vector<FreshFile> files = {
            {"exporter layout", big, "layout"},
            {"general VRML97 (the bench's own: 4 decimals, 4 a line)", fs::path(dir) / "fresh-general.wrl", "general"},
            {"general, CAD exporter style (6 significant digits, a point a line, 3 Transforms deep)",
             fs::path(dir) / "fresh-cad.wrl", "general"},
            {"general, modeller style (5 significant digits, 3 a line, every second material reused)",
             fs::path(dir) / "fresh-modeller.wrl", "general"},
        };
        writeFile(files[1].path, bench::GenerateGeneralModel({.seed = 5, .parts = 10, .trianglesPerPart = per_part}));
        writeFile(files[2].path,
                  bench::GenerateGeneralModel(
                      {.seed = 6, .parts = 10, .trianglesPerPart = per_part, .digits = 6, .perLine = 1, .nesting = 3}));
        writeFile(
            files[3].path,
            bench::GenerateGeneralModel(
                {.seed = 8, .parts = 10, .trianglesPerPart = per_part, .reuseEvery = 2, .digits = 5, .perLine = 3}));
        struct Readers {
            std::vector<double> floor, ours, vtk, coin;
            double ours_mb = 0, vtk_mb = 0, coin_mb = 0, vtk_tri = 0, coin_tri = 0;
            bool failed = false;
        };
        std::vector<Readers> seen(files.size());
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t f = 0; f < files.size(); ++f) {
                const std::string file = files[f].path.string();
                Readers& k = seen[f];
                k.floor.push_back(runProcess({self, "--floor-of", files[f].floor, "--dir", file}).seconds);
                const ProcessRun ours = runProcess({converter, "--summary", file});
                k.failed = k.failed || !ours.ok;
                k.ours.push_back(ours.seconds);
                k.ours_mb = std::max(k.ours_mb, ours.megabytes);
                if (!vtk.empty()) {
                    const ProcessRun v = runProcess({vtk, file}, true);
                    k.vtk.push_back(v.seconds);
                    k.vtk_mb = std::max(k.vtk_mb, v.megabytes);
                    const std::vector<double> printed = numbersIn(v.out);
                    if (printed.size() == 3) k.vtk_tri = printed[2];
                }
                if (!coin.empty()) {
                    const ProcessRun c = runProcess({coin, file}, true);
                    k.coin.push_back(c.seconds);
                    k.coin_mb = std::max(k.coin_mb, c.megabytes);
                    const std::vector<double> printed = numbersIn(c.out);
                    if (printed.size() == 3) k.coin_tri = printed[2];
                }
            }
        }
        for (std::size_t f = 0; f < files.size(); ++f) {
            const Readers& k = seen[f];
            const bool general_file = std::string(files[f].floor) == "general";
            const Stats ours = statsOf(k.ours);
            Row floor = ratioRow("fresh process, " + files[f].name + ": Mesharo", ours, statsOf(k.floor),
                                 "floor in a fresh process, stores nothing", general_file ? 1.25 : 1.5);
            if (!general_file) floor.goal = floor.verdict = "";
            if (k.failed) floor.verdict = "failed";
            rows.push_back(floor);
            if (!k.vtk.empty()) {
                Row row = ratioRow("fresh process, " + files[f].name + ": beside VTK", ours, statsOf(k.vtk),
                                   "VTK 9.1 vtkVRMLImporter, fresh process", 0.25);
                if (!general_file) row.goal = row.verdict = "";
                if (k.vtk_tri != static_cast<double>(triangles))
                    row.verdict += " (VTK read " + fmt(k.vtk_tri, 0) + " triangles)";
                rows.push_back(row);
            }
            if (!k.coin.empty()) {
                Row row = ratioRow("fresh process, " + files[f].name + ": beside Coin", ours, statsOf(k.coin),
                                   "Coin 4 SoDB::readAll + triangle walk, fresh process", 0);
                row.goal = row.verdict = "";
                if (k.coin_tri != static_cast<double>(triangles))
                    row.verdict = "Coin read " + fmt(k.coin_tri, 0) + " triangles";
                rows.push_back(row);
            }
            std::string others;
            if (!k.vtk.empty()) others += "VTK " + fmt(k.vtk_mb, 0) + " MB";
            if (!k.coin.empty())
                others += std::string(others.empty() ? "" : ", ") + "Coin " + fmt(k.coin_mb, 0) + " MB";
            rows.push_back({"fresh process, " + files[f].name + ": peak memory", fmt(k.ours_mb, 0) + " MB", others,
                            k.vtk.empty() ? "" : fmt(k.ours_mb / k.vtk_mb, 2) + " of VTK's", "", ""});
        }

        // -l: the listing streams to its file; the peak is the model's and a
        // bounded amount of text.
        const fs::path listing = fs::path(dir) / "big.txt";
        const ProcessRun l = runProcess({converter, "-l", listing.string(), big.string()});
        const double model_mb_here = static_cast<double>(triangles) * 96.0 / (1024.0 * 1024.0);
        rows.push_back({"-l peak memory (fresh process, exporter layout)", fmt(l.megabytes, 0) + " MB",
                        fmt(model_mb_here, 0) + " MB the model + 64 MB",
                        fmt(l.megabytes - model_mb_here, 0) + " MB over the model", "≤ +64 MB",
                        l.ok && l.megabytes <= model_mb_here + 64 ? "met" : "missed"});
        fs::remove(listing);

        // Ten times the size: the general read's time per triangle and its
        // peak, and --normalize's peak, in fresh processes.
        if (!no_ten) {
            const fs::path ten = fs::path(dir) / "fresh-general-tenfold.wrl";
            writeFile(ten, bench::GenerateGeneralModel({.seed = 5, .parts = 10, .trianglesPerPart = per_part * 10}));
            // Past the converter's default --max-triangles: the limit is raised for it.
            const std::string limit = std::to_string(per_part * 100 + 1000);
            std::vector<double> one_s, ten_s;
            double ten_mb = 0;
            bool ten_ok = true;
            const int few = std::max(1, std::min(rounds, 3));
            for (int r = 0; r < few; ++r) {
                one_s.push_back(runProcess({converter, "--summary", files[1].path.string()}).seconds);
                const ProcessRun t = runProcess({converter, "--max-triangles", limit, "--summary", ten.string()});
                ten_ok = ten_ok && t.ok;
                ten_s.push_back(t.seconds);
                ten_mb = std::max(ten_mb, t.megabytes);
            }
            const double n1 = static_cast<double>(per_part * 10), n10 = static_cast<double>(per_part * 100);
            const Stats a = statsOf(one_s), b = statsOf(ten_s);
            const double ratio = (b.min / n10) / (a.min / n1);
            rows.push_back(
                {"general read, per triangle at " + fmt(n1, 0) + " and " + fmt(n10, 0) + " triangles (fresh)",
                 fmt(a.min * 1e9 / n1, 0) + " / " + fmt(b.min * 1e9 / n10, 0) + " ns (minima)", "",
                 fmt(ratio, 2) + " tenfold / once", "≤ 1.3",
                 !ten_ok        ? "failed"
                 : ratio <= 1.3 ? "met"
                                : "missed"});
            const double model10 = n10 * 96.0 / (1024.0 * 1024.0);
            rows.push_back({"general read, peak at " + fmt(n10, 0) + " triangles (fresh)", fmt(ten_mb, 0) + " MB",
                            fmt(model10, 0) + " MB the model", fmt(ten_mb / model10, 2), "≤ 1.15",
                            !ten_ok                    ? "failed"
                            : ten_mb <= 1.15 * model10 ? "met"
                                                       : "missed"});
            const fs::path rewritten = fs::path(dir) / "rewritten.wrl";
            const ProcessRun n = runProcess(
                {converter, "--max-triangles", limit, "--normalize", ten.string(), "-o", rewritten.string()});
            rows.push_back({"--normalize, peak at " + fmt(n10, 0) + " triangles (fresh)", fmt(n.megabytes, 0) + " MB",
                            fmt(model10, 0) + " MB the model", fmt(n.megabytes / model10, 2), "≤ 1.5",
                            !n.ok                          ? "failed"
                            : n.megabytes <= 1.5 * model10 ? "met"
                                                           : "missed"});
            fs::remove(rewritten);
            fs::remove(ten);
        }

        // Real files: Debian's kicad-packages3d, every .wrl converted by one
        // batch (-j jobs, the OGL file and the listing of each), beside VTK
        // reading each in a process of its own, as many at once.
        std::vector<std::string> real;
        std::error_code missing;
        for (const auto& folder : fs::directory_iterator(kicad, missing)) {
            if (!folder.is_directory()) continue;
            for (const auto& entry : fs::directory_iterator(folder.path(), missing))
                if (entry.path().extension() == ".wrl") real.push_back(entry.path().string());
        }
        std::sort(real.begin(), real.end());
        if (!real.empty()) {
            double bytes = 0;
            for (const std::string& f : real) bytes += static_cast<double>(fs::file_size(f));
            const fs::path out = fs::path(dir) / "kicad-out";
            fs::create_directories(out);
            std::vector<std::string> batch = {converter, "-j", std::to_string(real_jobs), "--out-dir", out.string()};
            batch.insert(batch.end(), real.begin(), real.end());
            const ProcessRun b = runProcess(batch);
            fs::remove_all(out);
            const std::string files_text =
                fmt(static_cast<double>(real.size()), 0) + " files, " + fmt(bytes / 1e6, 0) + " MB";
            std::string baseline, ratio;
            if (!vtk.empty()) {
                std::vector<std::vector<std::string>> each;
                for (const std::string& f : real) each.push_back({vtk, f});
                const auto [seconds, failed] = runMany(each, real_jobs);
                baseline = fmt(seconds, 1) + " s: " + fmt(bytes / 1e6 / seconds, 1) + " MB/s, " +
                           fmt(static_cast<double>(real.size()) / seconds, 0) + " files/s (VTK, a process a file, " +
                           std::to_string(real_jobs) + " at once; " + std::to_string(failed) + " failed)";
                ratio = fmt(b.seconds / seconds, 2);
            }
            rows.push_back(
                {"real files: kicad-packages3d, " + files_text + ", one batch -j " + std::to_string(real_jobs),
                 fmt(b.seconds, 1) + " s: " + fmt(bytes / 1e6 / b.seconds, 1) + " MB/s, " +
                     fmt(static_cast<double>(real.size()) / b.seconds, 0) + " files/s" +
                     (b.ok ? "" : " (some files refused)"),
                 baseline, ratio, "", ""});
        }
    }

    // 1. The exporter-layout file: import beside the floor (and VTK), in this process.
    if (!general_only) {
        std::vector<Case> cases = {timed([&] { bench::ExporterLayoutFloor(big.string()); }), timed([&] {
                                       TModel m;
                                       ImportVrml(m, big.string());
                                   })};
        if (!vtk.empty()) cases.push_back({[&] { return runVtk(vtk, big).seconds; }, {}});
        if (!converter.empty()) cases.push_back(freshRead(converter, big));
        const std::vector<Stats> s = interleave(std::move(cases), rounds);
        const char* const floor_name = "floor, stores nothing: blocks, memchr lines, from_chars every number";
        rows.push_back(ratioRow("import, exporter layout", s[1], s[0], floor_name, 1.5));
        if (!vtk.empty()) {
            Row row = ratioRow("import in this process beside VTK in a fresh one", s[1], s[2],
                               "VTK 9.1 vtkVRMLImporter's own read time, same file", 1.0);
            row.goal = row.verdict = "";
            rows.push_back(row);
        }
        if (!converter.empty())
            rows.push_back(freshRow("import, one read in a fresh process (mesharo-convert --summary)", s.back(), s[0],
                                    floor_name));
        const double mb = peakMegabytesOf("import", big);
        rows.push_back({"import peak memory", fmt(mb, 1) + " MB", model_name, fmt(mb / model_mb, 2), "≤ 1.1",
                        mb <= 1.1 * model_mb ? "met" : "missed"});
    }
    if (only == "import") return report();

    // 2. A general VRML97 file (ten parts under nested Transforms, shared
    // points, normalIndex, DEF/USE) read to a model in this process, beside
    // its token floor (also here); and the per-triangle cost of that read at
    // three sizes.
    {
        const int64_t per_part = std::max<int64_t>(1, triangles / 10);
        fs::path general;
        std::vector<fs::path> sizes;
        for (const int64_t total : {per_part / 10, per_part, per_part * 10}) {
            const fs::path file = fs::path(dir) / ("general-" + std::to_string(total) + ".wrl");
            writeFile(file, bench::GenerateGeneralModel(
                                {.seed = 5, .parts = 10, .trianglesPerPart = std::max<int64_t>(1, total / 10)}));
            sizes.push_back(file);
        }
        general = sizes.back();
        std::vector<Case> cases = {timed([&] { bench::VrmlTokenFloor(general.string()); }), timed([&] {
                                       TModel m;
                                       readGeneral(m, general.string());
                                   }),
                                   timed([&] { NormalizeVrml(ReadWholeFile(general.string())); })};
        if (!vtk.empty()) cases.push_back({[&] { return runVtk(vtk, general).seconds; }, {}});
        for (std::size_t k = 0; k + 1 < sizes.size(); ++k)
            cases.push_back(timed([&, k] {
                TModel m;
                readGeneral(m, sizes[k].string());
            }));
        if (!converter.empty()) cases.push_back(freshRead(converter, general));
        const std::vector<Stats> s = interleave(std::move(cases), rounds);
        const char* const floor_name = "floor, stores nothing: blocks, VRML tokens, from_chars every number token";
        rows.push_back(ratioRow("general VRML97 to the model", s[1], s[0], floor_name, 2.5));
        if (!converter.empty())
            rows.push_back(freshRow("general VRML97, one read in a fresh process (mesharo-convert --summary)", s.back(),
                                    s[0], floor_name));
        Row normalize = ratioRow("general VRML97, normalising alone", s[2], s[0], floor_name, 0);
        normalize.goal = normalize.verdict = "";
        rows.push_back(normalize);
        std::size_t next = 3;
        if (!vtk.empty()) {
            Row row = ratioRow("general VRML97 in this process beside VTK in a fresh one", s[1], s[next++],
                               "VTK 9.1 vtkVRMLImporter's own read time, same file", 0);
            row.goal = row.verdict = "";
            rows.push_back(row);
        }
        const double mb = peakMegabytesOf("general", general);
        rows.push_back({"general VRML97 peak memory", fmt(mb, 1) + " MB", model_name, fmt(mb / model_mb, 2), "≤ 1.5",
                        mb <= 1.5 * model_mb ? "met" : "missed"});
        if (!vtk.empty()) {
            const VtkRun v = runVtk(vtk, general);
            // A comparison only holds when both read the same triangles.
            TModel m;
            readGeneral(m, general.string());
            double ours = 0;
            for (const TDetail& d : m.Details) ours += static_cast<double>(d.VertexA.size());
            rows.push_back(
                {"VTK's peak memory, same file", fmt(v.megabytes, 1) + " MB", model_name,
                 fmt(v.megabytes / model_mb, 2), "",
                 v.triangles == ours ? "" : "VTK read " + fmt(v.triangles, 0) + " triangles, Mesharo " + fmt(ours, 0)});
        }
        // Per triangle at a hundredth, a tenth and all of the big size: the
        // files hold per_part / 10, per_part and per_part * 10 triangles.
        const auto held = [](int64_t total) { return static_cast<double>(10 * std::max<int64_t>(1, total / 10)); };
        const double counts[] = {held(per_part / 10), held(per_part), held(per_part * 10)};
        const Stats per_size[] = {s[next], s[next + 1], s[1]};
        double lo = 1e100, hi = 0;
        std::string detail;
        for (int k = 0; k < 3; ++k) {
            const double ns = per_size[k].min * 1e9 / counts[k];
            lo = std::min(lo, ns);
            hi = std::max(hi, ns);
            detail += (k ? ", " : "") + fmt(ns, 0);
        }
        rows.push_back({"general VRML97 per triangle (1/100, 1/10, all of it)", detail + " ns (minima)", "",
                        fmt(hi / lo, 2) + " max/min", "≤ 1.5", hi <= 1.5 * lo ? "met" : "missed"});
    }

    TModel model;
    if (!general_only) {
        ImportVrml(model, big.string());
        NameDetails(model);
    }

    // 3. Listing beside to_chars(fixed, 9).
    if (!general_only) {
        const std::vector<Stats> s = interleave({timed([&] { toCharsListing(model); }), timed([&] {
                                                     std::string out;
                                                     WriteListing(model, out);
                                                 })},
                                                rounds);
        rows.push_back(ratioRow("listing", s[1], s[0], "to_chars(fixed, 9) of the same numbers", 0.5));
    }

    // 4. OGL file beside one write of as many bytes to the same folder.
    if (!general_only) {
        const std::string bytes = OglBytes(model);
        const fs::path raw = fs::path(dir) / "raw.bin", ogl = fs::path(dir) / "big.ogl";
        const std::vector<Stats> s = interleave(
            {timed([&] { singleWrite(raw, bytes); }), timed([&] { WriteOglFile(model, ogl.string()); })}, rounds);
        // A speed: the baseline's time over ours.
        Row row = ratioRow("OGL file", s[1], s[0], "one write of as many bytes, fsync", 0.5, false);
        row.ratio = fmt(s[0].min / s[1].min, 2) + " / " + fmt(s[0].median / s[1].median, 2) + " speed";
        row.verdict = s[0].min / s[1].min >= 0.5 ? "met" : "missed";
        rows.push_back(row);
    }

    // 5. Growth: time per triangle at 10k, 100k and the big size, and many small parts.
    if (!general_only) {
        struct Shape {
            const char* name;
            int parts;
            int64_t per;
        };
        const Shape shapes[] = {{"10k", 1, 10000},
                                {"100k", 1, 100000},
                                {"1M", 1, triangles},
                                {"10 × 10,000", 10, 10000},
                                {"2,000 × 50", 2000, 50}};
        std::vector<Case> cases;
        std::vector<fs::path> files;
        for (const Shape& shape : shapes) {
            files.push_back(fs::path(dir) /
                            ("growth-" + std::to_string(shape.parts) + "-" + std::to_string(shape.per) + ".wrl"));
            writeFile(files.back(),
                      bench::GenerateModel({.seed = 3, .parts = shape.parts, .trianglesPerPart = shape.per}));
        }
        // The page faults of each shape's last round, per thousand triangles:
        // memory the process already holds is reused without faults, fresh
        // memory costs a fault and the kernel's zeroing, so they show how much
        // of the growth is the memory rather than the work.
        std::vector<long> faults(files.size());
        for (std::size_t k = 0; k < files.size(); ++k) {
            const fs::path file = files[k];
            cases.push_back(timed([file, &fault = faults[k]] {
                rusage before{};
                ::getrusage(RUSAGE_SELF, &before);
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
                rusage after{};
                ::getrusage(RUSAGE_SELF, &after);
                fault = after.ru_minflt - before.ru_minflt;
            }));
        }
        const std::vector<Stats> s = interleave(std::move(cases), rounds);
        double lo = 1e100, hi = 0, lo_med = 1e100, hi_med = 0;
        std::string detail, fault_detail;
        for (std::size_t k = 0; k < s.size(); ++k) {
            const double n = static_cast<double>(shapes[k].parts * shapes[k].per);
            const double ns = s[k].min * 1e9 / n, ns_med = s[k].median * 1e9 / n;
            lo = std::min(lo, ns);
            hi = std::max(hi, ns);
            lo_med = std::min(lo_med, ns_med);
            hi_med = std::max(hi_med, ns_med);
            detail += std::string(k ? ", " : "") + shapes[k].name + " " + fmt(ns, 0);
            fault_detail += std::string(k ? ", " : "") + fmt(static_cast<double>(faults[k]) * 1000.0 / n, 1);
        }
        rows.push_back({"growth: import + listing + OGL bytes per triangle", detail + " ns (minima)", "",
                        fmt(hi / lo, 2) + " / " + fmt(hi_med / lo_med, 2) + " max/min", "≤ 1.5",
                        hi <= 1.5 * lo ? "met" : "missed"});
        rows.push_back({"growth: page faults per 1,000 triangles, same shapes", fault_detail, "", "", "", ""});
    }

    // 6. Batch: 20 files of 100k triangles, -j 2 beside -j 1, each a run of
    // the converter, and beside the disk's own time for what the batch must
    // store: a batch saves every output durably (written, flushed, renamed
    // over the last one), and once the work is cheap those saves are most
    // of its time. The processor time a run used is kept beside its wall
    // time, which shows whether it waited for the cores or the disk.
    if (!converter.empty() && !general_only) {
        std::vector<std::string> files;
        for (int i = 0; i < 20; ++i) {
            const fs::path f = fs::path(dir) / ("batch" + std::to_string(i) + ".wrl");
            writeFile(f, bench::GenerateModel(
                             {.seed = static_cast<uint32_t>(100 + i), .parts = 1, .trianglesPerPart = 100000}));
            files.push_back(f.string());
        }
        const fs::path out = fs::path(dir) / "out", disk = fs::path(dir) / "disk";
        fs::create_directories(out);
        fs::create_directories(disk);
        struct Used {
            double cpu = 0, wall = 0;
        } one, two;
        auto run = [&](int jobs, Used* used) {
            std::string cmd = converter + " -j " + std::to_string(jobs) + " --out-dir " + out.string();
            for (const auto& f : files) cmd += " " + f;
            rusage before{}, after{};
            ::getrusage(RUSAGE_CHILDREN, &before);
            const double seconds = secondsOf([&] {
                if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "batch run failed: %s\n", cmd.c_str());
            });
            ::getrusage(RUSAGE_CHILDREN, &after);
            const auto total = [](const rusage& u) {
                return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                       static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
            };
            if (used) {
                used->cpu += total(after) - total(before);
                used->wall += seconds;
            }
            return seconds;
        };
        // The outputs' names and sizes, from one run.
        run(2, nullptr);
        std::vector<std::pair<std::string, std::size_t>> outputs;
        std::size_t largest = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            outputs.emplace_back(entry.path().filename().string(), static_cast<std::size_t>(entry.file_size()));
            largest = std::max(largest, outputs.back().second);
        }
        const std::string filler(largest, 'x');
        const auto saveAlike = [&] {
            for (const auto& [name, size] : outputs) {
                const fs::path target = disk / name, temporary = disk / (name + ".tmp");
                const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::write(fd, filler.data(), size) != static_cast<ssize_t>(size) || ::fdatasync(fd) != 0 ||
                    ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
                    std::perror(temporary.c_str());
                    std::exit(1);
                }
            }
        };
        const std::vector<Stats> s = interleave(
            {{[&] { return run(1, &one); }, {}}, {[&] { return run(2, &two); }, {}}, timed(saveAlike)}, rounds);
        Row jobs = ratioRow("batch, 20 files of 100k, -j 2", s[1], s[0], "-j 1", 0);
        jobs.goal = jobs.verdict = "";
        rows.push_back(jobs);
        rows.push_back(ratioRow("batch, 20 files of 100k, -j 2, beside the disk", s[1], s[2],
                                "the same 40 files written, flushed and renamed over the last ones by one thread",
                                1.25));
        // Near 2 for -j 2 on free cores with a fast disk; lower when the
        // run waits on its saves, or when a busy machine shares its cores
        // between sessions, whatever the threads of each.
        rows.push_back({"batch, cores used (processor time / wall time)", fmt(two.cpu / two.wall, 2) + " (-j 2)",
                        fmt(one.cpu / one.wall, 2) + " (-j 1)", "", "", ""});
    }

    return report();
}
