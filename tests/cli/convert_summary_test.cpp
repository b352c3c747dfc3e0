// mesharo-convert reading a file from another exporter, run as a user runs
// it, where the output has to be read back. The converter's other answers are
// declared one line each in CMakeLists.txt.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

using mesharo::test::ProgramRun;
using mesharo::test::RunConvert;

// A KiCad part, not in the exporter layout: the binary outputs read it in one
// step too (the summary and the listing are declared in CMakeLists.txt).
TEST(ConvertSummary, AFileFromAnotherExporterIsReadInOneStep) {
    const std::string note = "kicad_stepup_sot223_8.wrl: note: not in the exporter layout; read as general VRML97\n";
    const mesharo::test::ScratchFolder out_dir;
    const ProgramRun ogl = RunConvert({"-o", "-", "kicad_stepup_sot223_8.wrl"}, {.folder = MESHARO_REAL_SAMPLES});
    EXPECT_EQ(ogl.exit_code, 0);
    EXPECT_EQ(ogl.err, note);
    EXPECT_FALSE(ogl.out.empty());

    const ProgramRun files =
        RunConvert({"--out-dir", out_dir.string(), "kicad_stepup_sot223_8.wrl"}, {.folder = MESHARO_REAL_SAMPLES});
    EXPECT_EQ(files.exit_code, 0);
    EXPECT_EQ(files.err, note);
    EXPECT_EQ(files.out, "");
    EXPECT_NE(mesharo::test::ReadFile(out_dir / "kicad_stepup_sot223_8.txt").find("glVertex3f ("), std::string::npos);
}

}  // namespace
