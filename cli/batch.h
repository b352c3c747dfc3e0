#pragma once
// The converter's batch: every input converted on its own, several at once,
// each on a thread of the batch's own. A failure is reported and the others
// go on.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mesharo::cli {

// Inputs converted at once: `jobs` (-j/--jobs), or one per core when 0.
unsigned JobCount(unsigned jobs);

// Threads the listing of one file may use when `inputs` files are converted
// `jobs` at once.
unsigned ListingThreads(unsigned jobs, std::size_t inputs);

// Converts one input and returns its status (0 when all succeeded, 1 after
// reporting a failure of an output). A failure of the input itself (it cannot
// be read or named) is thrown: ForEachInput reports it. A conversion that
// calls `working_done` (it waits on the disk from then on) lets the next
// input start while it ends.
using ConvertFn = std::function<int(const std::string& input, const std::function<void()>& working_done)>;

// Runs `convert` for every input, `jobs` at a time (JobCount), and returns
// the highest status (0 when all succeeded). What a conversion throws is
// reported for its input (cli/console.h ReportError) and counts as 1.
// `jobs` conversions work at once, and as many more may be finishing their
// saves.
int ForEachInput(const std::vector<std::string>& inputs, unsigned jobs, const ConvertFn& convert);

}  // namespace mesharo::cli
