/*
 * Measures memory in a forked child, which runs the work and sends one number back through a pipe;
 * the parent's own memory stays untouched.
 */
#include "support/peak_memory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace mesharo::test {

long long StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        // The key includes the colon. The figure after it is in KiB: 1000 gives 1024000 bytes.
        if (word == key) {
            long long kib = -1;
            status >> kib;
            return kib < 0 ? -1 : kib * 1024;
        }
    }
    return -1;
}

long long PeakGrowth(const std::function<void()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        long long growth = -1;
        // Resets the peak to the present size, so the parent's history does not count.
        std::ofstream("/proc/self/clear_refs") << "5";
        // Taken after the reset and before the work, as the base the peak is measured from.
        const long long before = StatusBytes("VmRSS:");
        try {
            work();
            const long long peak = StatusBytes("VmHWM:");
            if (before >= 0 && peak >= 0) growth = peak - before;
        } catch (...) {
            growth = -1;
        }
        const auto written = ::write(channel[1], &growth, sizeof growth);
        ::_exit(written == sizeof growth ? 0 : 1);
    }
    ::close(channel[1]);
    long long growth = -1;
    // A child that dies early writes nothing; with the parent's write end closed, the read then
    // ends short and gives -1.
    if (::read(channel[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return growth;
}

}  // namespace mesharo::test
