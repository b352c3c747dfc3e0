// The converter when memory runs out: the file that needs too much is
// reported as "Out of memory" and the others are still converted. The limit
// is set as ulimit -v sets it, which the sanitizers' own address-space reservations
// do not survive, so the case runs in the plain build only.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "hostile_support.h"
#include "support/run_program.h"

namespace mesharo::hostile {
namespace {

#ifndef MESHARO_UNDER_ASAN

TEST(HostileConvert, OutOfMemoryIsReportedAndTheOtherFilesAreConverted) {
    const test::ScratchFolder dir;
    // A header line of 64 MB: holding it takes more than the 100 MB the
    // converter is given, starting it takes far less.
    const fs::path big = dir / "big.wrl";
    {
        std::ofstream out(big, std::ios::binary);
        out << "\tappearance DEF ";
        const std::string chunk(std::size_t{1} << 20, 'N');
        for (int i = 0; i < 64; ++i) out << chunk;
        out << " Appearance {\n";
    }
    const fs::path good = dir / "good.wrl";
    test::WriteFile(good, GoodFile());
    const fs::path out_dir = dir / "out";
    const test::ProgramRun run = test::RunConvert(
        {"-j", "1", "--out-dir", out_dir.string(), big.string(), good.string()}, {.address_space = 100000 * 1024});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, big.string() + ": Out of memory\n");
    EXPECT_FALSE(fs::exists(out_dir / "big.ogl"));
    EXPECT_EQ(fs::file_size(out_dir / "good.ogl"), 5u + 146u + 5u + 2u * 120u);
}

#endif

}  // namespace
}  // namespace mesharo::hostile
