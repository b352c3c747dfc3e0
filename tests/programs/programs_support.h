#pragma once
// Shared by the tests that build and run programs from Mesharo's outputs:
// commands run through the shell in the test's scratch folder, with their
// output kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace programstest {

namespace fs = std::filesystem;
using mesharo::test::ReadFile;
using mesharo::test::ScratchFolder;
using mesharo::test::WriteFile;

struct Outcome {
    int status = -1;
    std::string output;  // standard output, then standard error
};

// Runs a shell command in `dir`.
inline Outcome RunCommand(const fs::path& dir, const std::string& command) {
    const mesharo::test::ProgramRun run = mesharo::test::RunShell(command, {.folder = dir});
    return {run.exit_code, run.out + run.err};
}

}  // namespace programstest
