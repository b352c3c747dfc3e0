#pragma once
// What the small harnesses around other programs' readers report of their own
// process: a monotonic clock, the peak resident memory, and the one line of
// figures that mesharo-bench reads back.

#include <charconv>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <time.h>

namespace mesharo::bench {

inline double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline long peakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Prints "SECONDS MEGABYTES TRIANGLES" on one line, in fixed notation with
// six decimals whatever the locale.
inline void printFigures(double seconds, double megabytes, double triangles) {
    std::string line;
    for (const double value : {seconds, megabytes, triangles}) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6).ptr;
        line.append(line.empty() ? "" : " ").append(buffer, end);
    }
    std::puts(line.c_str());
}

}  // namespace mesharo::bench
