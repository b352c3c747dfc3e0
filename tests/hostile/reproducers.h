#pragma once
// Files that once cost minutes or gigabytes to read, each with what the
// converter must now do with it: read it or refuse it, at once and within a
// bound on its peak memory. The files are made here, not stored: some are a
// gigabyte unpacked. The table test converts each; the fuzzer of the
// one-step reading starts from their small forms (scripts/fuzz).

#include <string>
#include <utility>
#include <vector>

namespace mesharo::hostile {

struct Reproducer {
    std::string name;                                         // the input's file name
    std::string bytes;                                        // its content
    std::vector<std::pair<std::string, std::string>> beside;  // other files of its folder (the ones it inlines)
    int exitCode = 0;                                         // the converter's, with --summary
    std::string message;      // what its standard error holds ("" for nothing to look for)
    long long peakLimit = 0;  // bytes of resident memory it may peak at
};

// The table. `small`: forms of each of at most 64 KB that keep the shape of
// the fault (the fuzzer's seeds); otherwise the sizes that showed it.
std::vector<Reproducer> Reproducers(bool small = false);

// `text` gzip-compressed as `members` members of one copy of it each.
std::string GzipMembers(const std::string& text, int members);

}  // namespace mesharo::hostile
