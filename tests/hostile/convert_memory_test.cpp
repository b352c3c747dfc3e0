// The converter when memory runs out: the file that needs too much is
// reported as "Out of memory" and the others are still converted. The limit
// is set with ulimit -v, which the sanitizers' own address-space reservations
// do not survive, so the case runs in the plain build only.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "hostile_support.h"

namespace mesharo::hostile {
namespace {

#ifndef MESHARO_UNDER_ASAN

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HostileConvert, OutOfMemoryIsReportedAndTheOtherFilesAreConverted) {
    const fs::path dir = Scratch();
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
    WriteBytes(good, GoodFile());
    const fs::path out_dir = dir / "out";
    const fs::path err = dir / "stderr.txt";
    const std::string command = "ulimit -v 100000 && '" + std::string(MESHARO_CONVERT) + "' -j 1 --out-dir '" +
                                out_dir.string() + "' '" + big.string() + "' '" + good.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(("bash -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadText(err), big.string() + ": Out of memory\n");
    EXPECT_FALSE(fs::exists(out_dir / "big.ogl"));
    EXPECT_EQ(fs::file_size(out_dir / "good.ogl"), 5u + 146u + 5u + 2u * 120u);
}

#endif

}  // namespace
}  // namespace mesharo::hostile
