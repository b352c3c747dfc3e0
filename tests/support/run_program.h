#pragma once
// Runs a program as a user runs it and keeps what it did: its exit code, its
// standard output and its standard error. The one runner of every test that
// starts the converter, a compiler or a shell.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mesharo::test {

struct ProgramRun {
    int exit_code = -1;  // 128 + the signal's number for a program a signal ended
    std::string out;
    std::string err;
    // The program's peak resident memory in bytes, as the kernel accounts it
    // to the process (ru_maxrss of its wait4).
    long long peak_memory = -1;
};

struct RunOptions {
    std::filesystem::path folder{};   // the working folder; empty: the test's own
    std::uint64_t address_space = 0;  // bytes the program may map (as ulimit -v sets it); 0: no limit
};

// argv[0] is a path, or a name looked up in PATH. A program that cannot be
// started exits with 127, as in the shell.
ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// A shell command line, run with /bin/sh -c.
ProgramRun RunShell(const std::string& command, const RunOptions& options = {});

#ifdef MESHARO_CONVERT
// The built converter with `args`.
inline ProgramRun RunConvert(std::vector<std::string> args, const RunOptions& options = {}) {
    args.insert(args.begin(), MESHARO_CONVERT);
    return RunProgram(args, options);
}
#endif

}  // namespace mesharo::test
