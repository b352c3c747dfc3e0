// The converter's exchange formats and --formats, run through the built
// binary: --out-dir writes the very files the single-file options write, and
// a format that cannot hold a model fails alone.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using mesharo::test::FileNames;
using mesharo::test::ProgramRun;
using mesharo::test::ReadFile;
using mesharo::test::ScratchFolder;

namespace {

const fs::path kData = fs::path(MESHARO_TEST_DATA) / "export";

ProgramRun convert(const std::vector<std::string>& args, const fs::path& dir) {
    return mesharo::test::RunConvert(args, {.folder = dir});
}

}  // namespace

TEST(FormatsCli, OutDirWritesTheFilesOfTheSingleFileOptions) {
    const ScratchFolder dir;
    const std::string input = (kData / "edge-numbers.wrl").string();
    const ProgramRun batch = convert(
        {"--out-dir", "out", "--formats", "glb,gltf,obj,stl,c,txt,glb", "--scale", "2", "--c-prefix", "edge_", input},
        dir);
    ASSERT_EQ(batch.exit_code, 0) << batch.err;
    EXPECT_EQ(FileNames(dir / "out"),
              (std::set<std::string>{"edge-numbers.glb", "edge-numbers.gltf", "edge-numbers.bin", "edge-numbers.obj",
                                     "edge-numbers.mtl", "edge-numbers.stl", "edge-numbers.c", "edge-numbers.h",
                                     "edge-numbers.txt"}));
    fs::create_directory(dir / "one");
    const ProgramRun single =
        convert({input, "--scale", "2", "--c-prefix", "edge_", "--glb", "one/edge-numbers.glb", "--gltf",
                 "one/edge-numbers.gltf", "--obj", "one/edge-numbers.obj", "--stl", "one/edge-numbers.stl",
                 "--c-source", "one/edge-numbers.c", "-l", "one/edge-numbers.txt"},
                dir);
    ASSERT_EQ(single.exit_code, 0) << single.err;
    for (const std::string& name : FileNames(dir / "out")) {
        EXPECT_EQ(ReadFile(dir / "out" / name), ReadFile(dir / "one" / name)) << name;
    }
    EXPECT_NE(ReadFile(dir / "out" / "edge-numbers.h").find("extern const edge_part edge_parts[];"), std::string::npos);
}

// Infinite positions: STL and the OGL file hold them, glTF and OBJ cannot.
// Each of those fails on its own, named, and nothing of it is left behind.
TEST(FormatsCli, AFormatThatCannotHoldTheModelFailsAlone) {
    const ScratchFolder dir;
    const std::string input = (kData / "past-double-range.wrl").string();
    const ProgramRun run = convert({"--out-dir", "out", "--formats", "glb,stl,obj,ogl", input}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("out/past-double-range.glb: part 0: glTF holds finite positions only"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("out/past-double-range.obj: part 0: OBJ holds finite positions only"), std::string::npos)
        << run.err;
    EXPECT_EQ(FileNames(dir / "out"), (std::set<std::string>{"past-double-range.ogl", "past-double-range.stl"}));
    const ProgramRun single = convert({input, "--glb", "x.glb", "--stl", "x.stl"}, dir);
    EXPECT_EQ(single.exit_code, 1);
    EXPECT_TRUE(fs::exists(dir / "x.stl"));
    EXPECT_FALSE(fs::exists(dir / "x.glb"));
}

// --depfile names the first output and every file the conversion read: the
// model and each file it inlines, once, with the blanks of a path escaped.
TEST(FormatsCli, DepfileNamesTheModelAndEveryFileItInlines) {
    const ScratchFolder dir;
    fs::copy(fs::path(MESHARO_TEST_DATA) / "inline", dir / "my board", fs::copy_options::recursive);
    const ProgramRun run = convert({"my board/board.wrl", "--glb", "out put.glb", "--depfile", "board.d"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto escaped = [](const fs::path& path) {
        std::string out;
        for (char c : path.string()) out += c == ' ' ? std::string("\\ ") : std::string(1, c);
        return out;
    };
    // The inlined files as the reader resolved them; the resistor is inlined twice.
    const fs::path parts = fs::canonical(dir / "my board" / "parts");
    EXPECT_EQ(ReadFile(dir / "board.d"), "out\\ put.glb: my\\ board/board.wrl \\\n  " +
                                             escaped(parts / "resistor.wrl") + " \\\n  " +
                                             escaped(parts / "chip.wrl.gz") + "\n");
}
