#pragma once
// The peak resident memory a piece of work adds, read from the process's own
// accounting: for tests that bound memory (never time).

#include <functional>

// The sanitizers' shadow memory swamps any bound on a peak: tests of one run
// in the plain build only.
#ifndef MESHARO_UNDER_ASAN
#if defined(__SANITIZE_ADDRESS__)
#define MESHARO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHARO_UNDER_ASAN 1
#endif
#endif
#endif

namespace mesharo::test {

// One figure of /proc/self/status in bytes ("VmRSS:", "VmHWM:", "VmSize:"...),
// -1 where the system has no such file or figure.
long long StatusBytes(const char* key);

// Peak resident memory, in bytes, that `work` adds to a fresh child process
// (forked from this one, with its peak reset first so this process's history
// does not count). -1 when it cannot be measured here. What `work` throws
// ends the child and counts as -1.
long long PeakGrowth(const std::function<void()>& work);

}  // namespace mesharo::test
