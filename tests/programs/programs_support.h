#pragma once
// Shared by the tests that build and run programs from Mesharo's outputs:
// a scratch folder per test, files in and out, commands run through the
// shell with their output kept.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace programstest {

namespace fs = std::filesystem;

// A fresh, empty folder per test.
inline fs::path Scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(::testing::TempDir()) / "mesharo-programs" /
                         (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Outcome {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command in `dir`, its output going to a file there.
inline Outcome RunCommand(const fs::path& dir, const std::string& command) {
    const fs::path log = dir / "command.log";
    Outcome outcome;
    outcome.status = std::system(("cd '" + dir.string() + "' && " + command + " >'" + log.string() + "' 2>&1").c_str());
    outcome.output = ReadFile(log);
    return outcome;
}

}  // namespace programstest
