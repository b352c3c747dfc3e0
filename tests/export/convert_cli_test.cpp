// The converter's export options, run as a user runs them: the built binary
// with its arguments, its exit code, standard output and standard error.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(MESHARO_TEST_DATA) / "export";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(::testing::TempDir()) / "mesharo-convert" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct Outcome {
    int exit_code = -1;
    std::string out, err;
};

// Runs mesharo-convert with `args`; standard output and error go through files.
Outcome convert(const std::vector<std::string>& args, const fs::path& dir) {
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {MESHARO_CONVERT};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, MESHARO_CONVERT, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << MESHARO_CONVERT;
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(out);
    run.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

const std::string input = (kData / "edge-numbers.wrl").string();

}  // namespace

TEST(ConvertCli, VersionAndHelp) {
    const fs::path dir = scratch();
    const Outcome version = convert({"--version"}, dir);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("mesharo-convert ") + MESHARO_VERSION + "\n");
    const Outcome help = convert({"--help"}, dir);
    EXPECT_EQ(help.exit_code, 0);
    for (const char* option : {"-l,--listing FILE", "-o,--ogl FILE", "--name INDEX=TEXT", "--out-dir DIR", "-j,--jobs N"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(ConvertCli, ListingAndOglOfOneInput) {
    const fs::path dir = scratch();
    const Outcome run = convert({input, "-l", (dir / "out.txt").string(), "-o", (dir / "out.ogl").string()}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir / "out.txt"), readFile(kData / "edge-numbers.txt"));
    EXPECT_EQ(readFile(dir / "out.ogl"), readFile(kData / "edge-numbers.ogl"));

    const Outcome listing = convert({"--listing", "-", input}, dir);
    EXPECT_EQ(listing.exit_code, 0);
    EXPECT_EQ(listing.out, readFile(kData / "edge-numbers.txt")) << "LF line ends on standard output too";
    const Outcome ogl = convert({"--ogl", "-", input}, dir);
    EXPECT_EQ(ogl.exit_code, 0);
    EXPECT_EQ(ogl.out, readFile(kData / "edge-numbers.ogl"));
}

// Numbers past the double range are numbers: infinities go to the listing as
// INF and -INF and into the OGL file as IEEE infinities; a number below the
// range is zero.
TEST(ConvertCli, NumbersPastTheDoubleRangeConvert) {
    const fs::path dir = scratch();
    const std::string far = (kData / "past-double-range.wrl").string();
    const Outcome run = convert({far, "-l", "-", "-o", (dir / "far.ogl").string()}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, readFile(kData / "past-double-range.txt"));
    EXPECT_NE(run.out.find("glVertex3f (INF,0.000000000,0.000000000);\n"), std::string::npos);
    EXPECT_NE(run.out.find("glVertex3f (0.000000000,-INF,0.000000000);\n"), std::string::npos);
    const std::string ogl = readFile(dir / "far.ogl");
    EXPECT_EQ(ogl, readFile(kData / "past-double-range.ogl"));
    EXPECT_NE(ogl.find(std::string("\0\0\0\0\0\0\xF0\x7F", 8)), std::string::npos) << "+infinity, little-endian";
    EXPECT_NE(ogl.find(std::string("\0\0\0\0\0\0\xF0\xFF", 8)), std::string::npos) << "-infinity, little-endian";
}

// --name renames after the default naming, as typing in the window's name box
// does: only the name sections of the file change.
TEST(ConvertCli, NamesReplaceTheDefaultNames) {
    const fs::path dir = scratch();
    const Outcome run = convert({input, "--name", "1=Корпус €", "--name", "0=", "-o", (dir / "named.ogl").string()}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string named = readFile(dir / "named.ogl");
    const std::string plain = readFile(kData / "edge-numbers.ogl");
    EXPECT_EQ(named.substr(0, 9), std::string("\x01\x02\0\0\0\0\0\x08\0", 9));
    EXPECT_EQ(named.substr(9, 8), "\xCA\xEE\xF0\xEF\xF3\xF1\x20\x88");  // Windows-1251
    EXPECT_EQ(named.substr(17), plain.substr(19));

    const Outcome unknown = convert({input, "--name", "2=x", "-o", (dir / "none.ogl").string()}, dir);
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, input + ": --name 2: the model has 2 parts\n");
    EXPECT_FALSE(fs::exists(dir / "none.ogl"));
}

// Several inputs into one folder: each file on its own, failures reported as
// FILE:LINE: MESSAGE while the others are written, the same with one job or two.
TEST(ConvertCli, BatchIntoAFolder) {
    const fs::path dir = scratch();
    fs::copy_file(kData / "edge-numbers.wrl", dir / "second.wrl");
    const std::string bad = (kData / "bad-number.wrl").string();
    const std::string missing = (dir / "missing.wrl").string();
    for (const char* jobs : {"1", "2", "3"}) {
        const fs::path out = dir / (std::string("out-") + jobs);
        const Outcome run = convert({"-j", jobs, "--out-dir", out.string(), input, bad, (dir / "second.wrl").string(), missing}, dir);
        EXPECT_EQ(run.exit_code, 1) << jobs;
        EXPECT_NE(run.err.find(bad + ":8: '0.8,' is not a valid floating point value\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(missing + ": File not found\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_EQ(namesIn(out), (std::set<std::string>{"edge-numbers.ogl", "edge-numbers.txt", "second.ogl", "second.txt"}));
        for (const char* stem : {"edge-numbers", "second"}) {
            EXPECT_EQ(readFile(out / (std::string(stem) + ".ogl")), readFile(kData / "edge-numbers.ogl")) << stem;
            EXPECT_EQ(readFile(out / (std::string(stem) + ".txt")), readFile(kData / "edge-numbers.txt")) << stem;
        }
    }
    const Outcome all_good = convert({"--out-dir", (dir / "good").string(), input, (dir / "second.wrl").string()}, dir);
    EXPECT_EQ(all_good.exit_code, 0) << all_good.err;
}

// An output that cannot be written is reported with its own path; the
// other output is still written.
TEST(ConvertCli, FailedOutputIsReportedAndTheOtherWritten) {
    const fs::path dir = scratch();
    const std::string ogl = (dir / "no-such-folder" / "x.ogl").string();
    const Outcome run = convert({input, "-o", ogl, "-l", (dir / "x.txt").string()}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, ogl + ": Invalid filename\n");
    EXPECT_EQ(readFile(dir / "x.txt"), readFile(kData / "edge-numbers.txt"));
}

TEST(ConvertCli, UsageErrorsExitWithTwo) {
    const fs::path dir = scratch();
    const std::string twin = (dir / "edge-numbers.wrl").string();
    fs::copy_file(kData / "edge-numbers.wrl", twin);
    struct Case { std::vector<std::string> args; const char* message; };
    const std::vector<Case> cases = {
        {{input}, "Nothing to do"},
        {{"-o", "x.ogl", input, twin}, "take exactly one input file"},
        {{"-l", "x.txt", input, twin}, "take exactly one input file"},
        {{"--name", "first=x", "-o", "x.ogl", input}, "--name wants INDEX=TEXT"},
        {{"--name", "-1=x", "-o", "x.ogl", input}, "--name wants INDEX=TEXT"},
        {{"-l", "-", "-o", "-", input}, "Only one output can go to standard output"},
        {{"--out-dir", "out", input, twin}, "would both write"},
        {{"-j", "0", "--out-dir", "out", input}, "--jobs"},
        {{"--no-such-option", input}, "no-such-option"},
    };
    for (const Case& c : cases) {
        const Outcome run = convert(c.args, dir);
        EXPECT_EQ(run.exit_code, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"edge-numbers.wrl"}) << "nothing written";
}
