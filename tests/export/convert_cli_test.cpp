// The converter's export options, run as a user runs them: the built binary
// with its arguments, its exit code, standard output and standard error, and
// the files it writes. Cases that need no file read back are declared one
// line each in CMakeLists.txt.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using mesharo::test::ProgramRun;
using mesharo::test::ReadFile;
using mesharo::test::ScratchFolder;

namespace {

const fs::path kData = fs::path(MESHARO_TEST_DATA) / "export";

using Outcome = ProgramRun;

// Runs mesharo-convert with `args` in `dir`.
Outcome convert(const std::vector<std::string>& args, const fs::path& dir) {
    return mesharo::test::RunConvert(args, {.folder = dir});
}

const std::string input = (kData / "edge-numbers.wrl").string();

}  // namespace

TEST(ConvertCli, ListingAndOglOfOneInput) {
    const ScratchFolder dir;
    const Outcome run = convert({input, "-l", (dir / "out.txt").string(), "-o", (dir / "out.ogl").string()}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir / "out.txt"), ReadFile(kData / "edge-numbers.txt"));
    EXPECT_EQ(ReadFile(dir / "out.ogl"), ReadFile(kData / "edge-numbers.ogl"));

    const Outcome listing = convert({"--listing", "-", input}, dir);
    EXPECT_EQ(listing.exit_code, 0);
    EXPECT_EQ(listing.out, ReadFile(kData / "edge-numbers.txt")) << "LF line ends on standard output too";
    const Outcome ogl = convert({"--ogl", "-", input}, dir);
    EXPECT_EQ(ogl.exit_code, 0);
    EXPECT_EQ(ogl.out, ReadFile(kData / "edge-numbers.ogl"));
}

// Numbers past the double range are numbers: infinities go to the listing as
// INF and -INF and into the OGL file as IEEE infinities; a number below the
// range is zero.
TEST(ConvertCli, NumbersPastTheDoubleRangeConvert) {
    const ScratchFolder dir;
    const std::string far = (kData / "past-double-range.wrl").string();
    const Outcome run = convert({far, "-l", "-", "-o", (dir / "far.ogl").string()}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(kData / "past-double-range.txt"));
    EXPECT_NE(run.out.find("glVertex3f (INF,0.000000000,0.000000000);\n"), std::string::npos);
    EXPECT_NE(run.out.find("glVertex3f (0.000000000,-INF,0.000000000);\n"), std::string::npos);
    const std::string ogl = ReadFile(dir / "far.ogl");
    EXPECT_EQ(ogl, ReadFile(kData / "past-double-range.ogl"));
    EXPECT_NE(ogl.find(std::string("\0\0\0\0\0\0\xF0\x7F", 8)), std::string::npos) << "+infinity, little-endian";
    EXPECT_NE(ogl.find(std::string("\0\0\0\0\0\0\xF0\xFF", 8)), std::string::npos) << "-infinity, little-endian";
}

// --name renames after the default naming, as typing in the window's name box
// does: only the name sections of the file change.
TEST(ConvertCli, NamesReplaceTheDefaultNames) {
    const ScratchFolder dir;
    const Outcome run =
        convert({input, "--name", "1=Корпус €", "--name", "0=", "-o", (dir / "named.ogl").string()}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string named = ReadFile(dir / "named.ogl");
    const std::string plain = ReadFile(kData / "edge-numbers.ogl");
    EXPECT_EQ(named.substr(0, 9), std::string("\x01\x02\0\0\0\0\0\x08\0", 9));
    EXPECT_EQ(named.substr(9, 8), "\xCA\xEE\xF0\xEF\xF3\xF1\x20\x88");  // Windows-1251
    EXPECT_EQ(named.substr(17), plain.substr(19));

    const Outcome unknown = convert({input, "--name", "2=x", "-o", (dir / "none.ogl").string()}, dir);
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, input + ": --name 2: the model has 2 parts\n");
    EXPECT_FALSE(fs::exists(dir / "none.ogl"));
}

// A name with a character Windows-1251 lacks: the OGL file cannot hold it, so
// a conversion that writes one stops before it writes anything, naming the
// part and the character; the outputs that store UTF-8 keep it.
TEST(ConvertCli, ANameTheOglFileCannotHoldStopsTheConversionBeforeAnyOutput) {
    const ScratchFolder dir;
    const std::string refusal =
        input + ": Part 0 is named \"日本\": the OGL file stores names in Windows-1251, which has no \"日\" (U+65E5)\n";
    const Outcome one = convert({input, "--name", "0=日本", "-l", (dir / "a.txt").string(), "-o",
                                 (dir / "a.ogl").string(), "--c-source", (dir / "a.c").string()},
                                dir);
    EXPECT_EQ(one.exit_code, 1);
    EXPECT_EQ(one.err, refusal);
    const Outcome batch = convert({input, "--name", "0=日本", "--out-dir", (dir / "out").string()}, dir);
    EXPECT_EQ(batch.exit_code, 1);
    EXPECT_EQ(batch.err, refusal);
    EXPECT_EQ(mesharo::test::FileNames(dir), std::set<std::string>{});

    const Outcome source = convert({input, "--name", "0=日本", "--c-source", (dir / "b.c").string()}, dir);
    ASSERT_EQ(source.exit_code, 0) << source.err;
    // The UTF-8 bytes of 日本 in the C string, each as an octal escape.
    EXPECT_NE(ReadFile(dir / "b.c").find("\"\\346\\227\\245\\346\\234\\254\""), std::string::npos);

    const Outcome not_utf8 = convert({input, "--name", "0=\xC4\xE5", "-o", (dir / "c.ogl").string()}, dir);
    EXPECT_EQ(not_utf8.exit_code, 2);
    EXPECT_NE(not_utf8.err.find("--name 0: the text is not UTF-8"), std::string::npos) << not_utf8.err;
}

// Several inputs into one folder: each file on its own, failures reported as
// FILE:LINE: MESSAGE while the others are written, the same with one job or two.
TEST(ConvertCli, BatchIntoAFolder) {
    const ScratchFolder dir;
    fs::copy_file(kData / "edge-numbers.wrl", dir / "second.wrl");
    const std::string bad = (kData / "bad-number.wrl").string();
    const std::string missing = (dir / "missing.wrl").string();
    for (const char* jobs : {"1", "2", "3"}) {
        const fs::path out = dir / (std::string("out-") + jobs);
        const Outcome run =
            convert({"-j", jobs, "--out-dir", out.string(), input, bad, (dir / "second.wrl").string(), missing}, dir);
        EXPECT_EQ(run.exit_code, 1) << jobs;
        EXPECT_NE(run.err.find(bad + ":8: '0.8,' is not a valid floating point value\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(missing + ": File not found\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_EQ(mesharo::test::FileNames(out),
                  (std::set<std::string>{"edge-numbers.ogl", "edge-numbers.txt", "second.ogl", "second.txt"}));
        for (const char* stem : {"edge-numbers", "second"}) {
            EXPECT_EQ(ReadFile(out / (std::string(stem) + ".ogl")), ReadFile(kData / "edge-numbers.ogl")) << stem;
            EXPECT_EQ(ReadFile(out / (std::string(stem) + ".txt")), ReadFile(kData / "edge-numbers.txt")) << stem;
        }
    }
    const Outcome all_good = convert({"--out-dir", (dir / "good").string(), input, (dir / "second.wrl").string()}, dir);
    EXPECT_EQ(all_good.exit_code, 0) << all_good.err;
}

// An output that cannot be written is reported with its own path; the
// other output is still written.
TEST(ConvertCli, FailedOutputIsReportedAndTheOtherWritten) {
    const ScratchFolder dir;
    const std::string ogl = (dir / "no-such-folder" / "x.ogl").string();
    const Outcome run = convert({input, "-o", ogl, "-l", (dir / "x.txt").string()}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, ogl + ": Invalid filename\n");
    EXPECT_EQ(ReadFile(dir / "x.txt"), ReadFile(kData / "edge-numbers.txt"));
}

// Two inputs of the same name in different folders would write the same
// outputs; the other usage errors are declared in CMakeLists.txt.
TEST(ConvertCli, UsageErrorsExitWithTwo) {
    const ScratchFolder dir;
    const std::string twin = (dir / "edge-numbers.wrl").string();
    fs::copy_file(kData / "edge-numbers.wrl", twin);
    const Outcome run = convert({"--out-dir", "out", input, twin}, dir);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(input + " and " + twin + " would both write out/edge-numbers.ogl"), std::string::npos)
        << run.err;
    EXPECT_EQ(mesharo::test::FileNames(dir), std::set<std::string>{"edge-numbers.wrl"}) << "nothing written";
}
