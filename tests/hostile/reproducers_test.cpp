// The files that once cost minutes or gigabytes (hostile/reproducers.h),
// converted as a user converts them: each is read or refused as its row says,
// with its message, and its peak memory, as the kernel accounts it to the
// converter's process, stays within the row's bound. The sanitizers' shadow
// memory swamps any such bound, so the table runs in the plain build only.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "hostile_support.h"
#include "reproducers.h"
#include "support/run_program.h"

namespace mesharo::hostile {
namespace {

#ifndef MESHARO_UNDER_ASAN

TEST(Reproducers, EachIsReadOrRefusedAtOnceWithinItsMemory) {
    for (const Reproducer& row : Reproducers()) {
        SCOPED_TRACE(row.name);
        const test::ScratchFolder dir;
        const fs::path file = dir / row.name;
        test::WriteFile(file, row.bytes);
        for (const auto& [name, bytes] : row.beside) test::WriteFile(dir / name, bytes);
        const test::ProgramRun run = test::RunConvert({"--summary", file.string()});
        EXPECT_EQ(run.exit_code, row.exitCode) << run.err;
        if (!row.message.empty()) {
            EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        }
        ASSERT_GE(run.peak_memory, 0);
        EXPECT_LE(run.peak_memory, row.peakLimit) << "peak " << run.peak_memory / 1000000 << " MB";
        std::printf("%s: %lld MB\n", row.name.c_str(), run.peak_memory / 1000000);
    }
}

// The numbers past 64 bits read as what they are, not as zero.
TEST(Reproducers, NumbersPastSixtyFourBitsReadAsWritten) {
    const test::ScratchFolder dir;
    const fs::path file = dir / "numbers.wrl";
    test::WriteFile(file, Reproducers().front().bytes);
    const test::ProgramRun run = test::RunConvert({file.string(), "-l", "-"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* number : {"glVertex3f (1.844674407,0.000000000,0.000000000);",
                               "glVertex3f (0.000000000,1.84467440737095516E19,0.000000000);",
                               "glVertex3f (0.000000000,0.000000000,0.000036893);"})
        EXPECT_NE(run.out.find(number), std::string::npos) << number << " in\n" << run.out;
}

#endif

}  // namespace
}  // namespace mesharo::hostile
