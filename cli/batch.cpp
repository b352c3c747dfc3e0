#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/console.h"

namespace mesharo::cli {

unsigned JobCount(unsigned jobs) { return jobs > 0 ? jobs : std::max(1u, std::thread::hardware_concurrency()); }

unsigned ListingThreads(unsigned jobs, std::size_t inputs) {
    const unsigned count = JobCount(jobs);
    const auto at_once = static_cast<unsigned>(std::clamp<std::size_t>(inputs, 1, count));
    return std::max(1u, count / at_once);
}

int ForEachInput(const std::vector<std::string>& inputs, unsigned jobs, const ConvertFn& convert) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> status{0};
    // Slots for the conversions at work: a conversion that waits on the disk
    // gives its slot to the next input.
    const std::size_t slots = std::min<std::size_t>(JobCount(jobs), inputs.size());
    std::counting_semaphore<> working(static_cast<std::ptrdiff_t>(slots));
    const auto work = [&] {
        for (;;) {
            // The slot first, then the input: inputs start in their order.
            working.acquire();
            const std::size_t i = next++;
            if (i >= inputs.size()) {
                working.release();
                return;
            }
            bool holding = true;
            const auto done = [&] {
                if (std::exchange(holding, false)) working.release();
            };
            int result = 1;
            try {
                result = convert(inputs[i], done);
            } catch (const std::exception& error) {  // running out of memory too: the other files go on
                ReportError(inputs[i], error);
            }
            done();
            int seen = status.load();
            while (result > seen && !status.compare_exchange_weak(seen, result)) {}
        }
    };
    const std::size_t workers = std::min<std::size_t>(2 * slots, inputs.size());
    std::vector<std::thread> threads;
    try {
        for (std::size_t k = 1; k < workers; ++k) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those running share the inputs.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    return status.load();
}

}  // namespace mesharo::cli
