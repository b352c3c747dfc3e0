#pragma once
// What the small harnesses around other programs' readers report of their own
// process: a monotonic clock and the peak resident memory.

#include <sys/resource.h>
#include <time.h>

namespace mesharo::bench {

inline double now() {
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline long peakKilobytes() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace mesharo::bench
