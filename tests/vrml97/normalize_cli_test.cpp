// mesharo-convert --normalize, run as a user runs it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "normalize_test_support.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

using namespace mesharo;
using namespace mesharo::test;

namespace {

using CommandRun = ProgramRun;

// Puts text in single quotes so that the shell takes it literally. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Paths with spaces
// therefore stay one argument.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the converter with `args` (quoted for the shell) in `scratch`, in
// `address_space` bytes if given.
CommandRun Convert(const std::string& args, const std::string& scratch, std::uint64_t address_space = 0) {
    // The program path is quoted here but args is passed on as it stands, so callers have to quote
    // their own paths. The default of 0 means no limit on address space.
    return RunShell(Quote(MESHARO_CONVERT) + " " + args, {.folder = scratch, .address_space = address_space});
}

// Returns a path that is already quoted for the command line. The expected messages build the same
// path without quotes.
std::string Data(const std::string& name) { return Quote(std::string(MESHARO_TEST_DATA) + "/normalize/" + name); }

TEST(NormalizeCommand, WritesWhatTheNormaliserMakesAndWarnsOnStandardError) {
    const ScratchFolder scratch;
    const std::string dir = scratch.string();
    // Warnings start with the input's path as it was given, then the line, so this prefix fits
    // both of them.
    const std::string where = std::string(MESHARO_TEST_DATA) + "/normalize/switch-lod-inline.wrl:";
    // The Inline names a file that is not there; with --no-inline it is not even looked for.
    for (const auto& [option, inline_warning] :
         {std::pair<std::string, std::string>{"",
                                              "24: warning: Inline \"elsewhere.wrl\" is not read: File not found\n"},
          {"--no-inline ", "24: warning: Inline nodes are skipped"}}) {
        // Names the option in a failure; the trace is empty for the run without one.
        SCOPED_TRACE(option);
        const CommandRun run =
            Convert("--normalize " + option + Data("switch-lod-inline.wrl") + " -o " + Quote(dir + "/out.wrl"), dir);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // Both runs give the same file. The Inline contributes no geometry either way, so the
        // option changes the warning and nothing else.
        EXPECT_EQ(ReadFile(dir + "/out.wrl"), NormalizeVrml(Fixture("switch-lod-inline.wrl")).text);
        // Looks for the warning inside the output, since standard error holds others as well.
        EXPECT_NE(run.err.find(where + inline_warning), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(where + "25: warning: Text nodes are skipped"), std::string::npos) << run.err;
    }
}

TEST(NormalizeCommand, TheTwoStepsOfTheReadmeWork) {
    const ScratchFolder scratch;
    const std::string dir = scratch.string();
    // The flat file is the input of the second step, so nothing after a failure here would mean
    // anything.
    ASSERT_EQ(Convert("--normalize " + Data("def-use.wrl") + " -o " + Quote(dir + "/flat.wrl"), dir).exit_code, 0);
    const CommandRun run = Convert("--summary " + Quote(dir + "/flat.wrl"), dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"defName\": \"Red\""), std::string::npos) << run.out;
    // Three of the four shapes in def-use.wrl share the Red appearance and end up in one part.
    EXPECT_NE(run.out.find("\"triangleCount\": 3"), std::string::npos) << run.out;
}

TEST(NormalizeCommand, OutDirTakesManyInputsAndAFailureLeavesTheOthers) {
    const ScratchFolder scratch;
    const std::string dir = scratch.string();
    // The faulty file is given first, with two good ones after it, so stopping at the first error
    // would leave both of those unwritten.
    const CommandRun run = Convert("--normalize " + Data("vrml1.wrl") + " " + Data("def-use.wrl") + " " +
                                       Data("nested-transforms.wrl") + " --out-dir " + Quote(dir + "/flat") + " -j 2",
                                   dir);
    // One refused input is enough for exit code 1, even though the other two are written.
    EXPECT_EQ(run.exit_code, 1);
    const std::string where = std::string(MESHARO_TEST_DATA) + "/normalize/vrml1.wrl:1: ";
    EXPECT_NE(run.err.find(where + "VRML 1.0 file: only VRML97 files"), std::string::npos) << run.err;
    // A refused file must not leave an empty or half-written output behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/flat/vrml1.wrl"));
    EXPECT_EQ(ReadFile(dir + "/flat/def-use.wrl"), NormalizeVrml(Fixture("def-use.wrl")).text);
    EXPECT_EQ(ReadFile(dir + "/flat/nested-transforms.wrl"), NormalizeVrml(Fixture("nested-transforms.wrl")).text);
}

TEST(NormalizeCommand, ADashWritesToStandardOutput) {
    const ScratchFolder scratch;
    const std::string dir = scratch.string();
    const CommandRun run = Convert("--normalize " + Data("quads-and-concave.wrl") + " -o -", dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The whole of standard output is compared, so a progress line or notice printed there would
    // break piping and fail this.
    EXPECT_EQ(run.out, NormalizeVrml(Fixture("quads-and-concave.wrl")).text);
}

TEST(NormalizeCommand, NeverWritesOverItsInput) {
    const ScratchFolder scratch;
    const std::string dir = scratch.string();
    const std::string input = dir + "/model.wrl";
    // Works on a copy in the scratch folder, because a failure of this rule would destroy the file
    // it reads.
    std::filesystem::copy_file(std::string(MESHARO_TEST_DATA) + "/normalize/def-use.wrl", input);
    // The output takes the input's file name, so the input's own folder as --out-dir makes the two
    // paths the same.
    const CommandRun run = Convert("--normalize " + Quote(input) + " --out-dir " + Quote(dir), dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("would overwrite its own input"), std::string::npos) << run.err;
    // The exit code alone would not show whether the file had been emptied before the refusal.
    EXPECT_EQ(ReadFile(input), Fixture("def-use.wrl"));
}

TEST(NormalizeCommand, MaxTrianglesSetsTheLimitOfTheScene) {
    const ScratchFolder scratch;
    const std::string dir = scratch.string();
    const std::string out = " -o " + Quote(dir + "/out.wrl");
    // The scene has exactly 714 triangles. 713 is refused and 714 accepted, so the limit itself is
    // still allowed.
    const CommandRun refused = Convert("--normalize --max-triangles 713 " + Data("primitives.wrl") + out, dir);
    EXPECT_EQ(refused.exit_code, 1);
    // Compared whole: the message has to name the file, the line, both counts and the option that
    // raises the limit.
    EXPECT_EQ(refused.err, std::string(MESHARO_TEST_DATA) +
                               "/normalize/primitives.wrl:51: the scene expands to 7 shapes and 714 triangles; the "
                               "limit is 713 triangles (--max-triangles N raises it)\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.wrl"));
    const CommandRun accepted = Convert("--normalize --max-triangles 714 " + Data("primitives.wrl") + out, dir);
    ASSERT_EQ(accepted.exit_code, 0) << accepted.err;
    // Raising the limit far enough gives the same text as the default limit does.
    EXPECT_EQ(ReadFile(dir + "/out.wrl"), NormalizeVrml(Fixture("primitives.wrl")).text);
}

#if !defined(__SANITIZE_ADDRESS__)
// Files of a few kilobytes that ask for gigabytes are refused by the
// converter run in 256 MB of address space, and the file after them is still
// converted. (The sanitizers' own reservations do not fit in such a limit.
// Each thread that allocates may reserve a malloc arena of 64 MB of address
// space, and the batch flushes on a thread of its own, so a tighter limit
// fails now and then for the arenas alone.)
TEST(NormalizeCommand, TinyFilesThatAskForGigabytesAreRefusedIn256MB) {
    const ScratchFolder scratch;
    const std::string dir = scratch.string();
    // The four files to be refused come first and the ordinary one last, so its output shows that
    // the batch goes on after each refusal.
    std::string inputs;
    for (const char* name : {"def-use-doubling.wrl", "proto-doubling.wrl", "proto-doubling-bound.wrl",
                             "extrusion-huge.wrl", "primitives.wrl"})
        inputs += " " + Data(name);
    // With one job the files are handled in turn, which gives the messages the fixed order
    // compared below.
    const CommandRun run =
        Convert("--normalize -j 1 --out-dir " + Quote(dir + "/flat") + inputs, dir, 256 * 1024 * 1024);
    EXPECT_EQ(run.exit_code, 1);
    const std::string where = std::string(MESHARO_TEST_DATA) + "/normalize/";
    const std::string limit = "; the limit is 6000000 triangles (--max-triangles N raises it)\n";
    // The counts are far beyond what fits in 256 MB, so they have to be worked out without
    // building the shapes. 67108863 is 2^26 - 1. 33554432 is 2^25, and with twelve triangles a
    // shape that makes 402653184. The bound on copied entries is 6000000 / 20 = 300000.
    EXPECT_EQ(run.err,
              where + "def-use-doubling.wrl:21: the scene expands to 67108863 shapes and 67108863 triangles" + limit +
                  where + "proto-doubling.wrl:21: the scene expands to 33554432 shapes and 402653184 triangles" +
                  limit + where +
                  "proto-doubling-bound.wrl:19: the PROTO instances of the file copy more than 300000 nodes, "
                  "fields and list entries to bind their fields; the limit is one for every 20 triangles of the "
                  "triangle limit (--max-triangles N raises it)\n" +
                  where + "extrusion-huge.wrl:3: the scene expands to 1 shape and 12494998 triangles" + limit);
    EXPECT_EQ(ReadFile(dir + "/flat/primitives.wrl"), NormalizeVrml(Fixture("primitives.wrl")).text);
    EXPECT_FALSE(std::filesystem::exists(dir + "/flat/extrusion-huge.wrl"));
}
#endif

}  // namespace
