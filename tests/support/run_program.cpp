#include "support/run_program.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace mesharo::test {
namespace {

// What a memory file holds; the output goes to memory files rather than
// pipes, so a program that writes much to both never waits on the test.
std::string contents(int fd) {
    std::string bytes;
    char block[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, block, sizeof block, at);
        if (n <= 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
        at += n;
    }
    return bytes;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    ProgramRun run;
    if (argv.empty()) {
        ADD_FAILURE() << "no program to run";
        return run;
    }
    // Everything the child needs is made before the fork: after it, only calls
    // that are safe in a copy of a process with threads.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string folder = options.folder.string();
    const int out = ::memfd_create("program-stdout", 0);
    const int err = ::memfd_create("program-stderr", 0);
    if (out < 0 || err < 0) {
        ADD_FAILURE() << "memfd_create failed";
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        if (options.address_space != 0) {
            const rlimit limit{options.address_space, options.address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        }
        if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(126);
        ::execvp(pointers[0], pointers.data());
        static const char kNotStarted[] = "the program could not be started\n";
        (void)!::write(STDERR_FILENO, kNotStarted, sizeof kNotStarted - 1);
        ::_exit(127);
    }
    if (child < 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
    } else {
        int status = 0;
        struct rusage usage {};
        while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {}
        run.peak_memory = static_cast<long long>(usage.ru_maxrss) * 1024;
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = contents(out);
        run.err = contents(err);
    }
    ::close(out);
    ::close(err);
    return run;
}

ProgramRun RunShell(const std::string& command, const RunOptions& options) {
    return RunProgram({"/bin/sh", "-c", command}, options);
}

}  // namespace mesharo::test
