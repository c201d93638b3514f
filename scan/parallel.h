#pragma once

// Work spread over the scan's worker threads: each index of a loop done
// once, by whichever worker is free, this thread among them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

namespace cartscope::scan {

// Calls work(state, i) for every i in [0, count), on up to `threads`
// threads at once; each thread first makes its own state with makeState()
// (buffers it reuses from one index to the next). What the first call to
// fail throws is thrown here, once every thread has ended; the indices not
// yet begun are then left undone. Where no more threads can be had, this
// one does the rest.
template <typename MakeState, typename Work>
void forEachIndex(std::size_t count, unsigned threads, MakeState makeState, Work work)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto worker = [&] {
        try {
            auto state = makeState();
            for (std::size_t i; !failed && (i = next.fetch_add(1)) < count;)
                work(state, i);
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::max<std::size_t>(1, std::min<std::size_t>(threads, count));
    try {
        for (std::size_t t = 1; t < wanted; ++t)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had.
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Calls work(i) for every i in [0, count), as above, with no state.
template <typename Work>
void forEachIndex(std::size_t count, unsigned threads, Work work)
{
    forEachIndex(
        count, threads, [] { return 0; }, [&](int, std::size_t i) { work(i); });
}

// The indices of `costs` by falling cost, ties in index order. Handed out
// in this order, the costliest work begins first and the workers end
// nearly together, where a costly index begun last would keep one of them
// going alone.
inline std::vector<std::size_t> costliestFirst(const std::vector<double>& costs)
{
    std::vector<std::size_t> order(costs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return costs[a] > costs[b]; });
    return order;
}

}  // namespace cartscope::scan
