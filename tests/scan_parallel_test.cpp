// The scan's loops spread over worker threads: every index done exactly
// once whatever the number of threads, and a failure (a stop asked for, no
// memory) reaching the caller with the rest left undone; and the order that
// hands out the costliest work first.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "scan/parallel.h"

namespace cartscope::scan {
namespace {

TEST(ForEachIndex, DoesEveryIndexOnceOnAnyNumberOfThreads)
{
    for (const std::size_t count : {0, 1, 2, 7, 1000})
        for (const unsigned threads : {1u, 2u, 8u}) {
            std::vector<std::atomic<int>> done(count);
            forEachIndex(count, threads, [&](std::size_t i) { ++done[i]; });
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(done[i], 1) << "index " << i << " of " << count << " on " << threads << " threads";
        }
}

TEST(ForEachIndex, EachThreadKeepsItsOwnState)
{
    std::atomic<int> made{0};
    std::vector<int> madeBy(100, -1);
    forEachIndex(
        madeBy.size(), 2, [&] { return made++; }, [&](int& state, std::size_t i) { madeBy[i] = state; });
    EXPECT_LE(made, 2);
    for (const int state : madeBy)
        EXPECT_TRUE(state >= 0 && state < made) << state;
}

TEST(CostliestFirst, OrdersIndicesByFallingCostTiesInIndexOrder)
{
    struct Case {
        std::vector<double> costs;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {{}, {}},
        {{5}, {0}},
        {{1, 3, 2}, {1, 2, 0}},
        {{2, 7, 2, 7, 0}, {1, 3, 0, 2, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(costliestFirst(c.costs), c.order) << c.costs.size() << " costs";
}

TEST(ForEachIndex, AFailureReachesTheCallerAndStopsTheRest)
{
    for (const unsigned threads : {1u, 2u}) {
        std::atomic<int> begun{0};
        EXPECT_THROW(forEachIndex(10000, threads,
                                  [&](std::size_t i) {
                                      ++begun;
                                      if (i == 3)
                                          throw std::runtime_error("stop");
                                  }),
                     std::runtime_error);
        EXPECT_LT(begun, 10000) << threads << " threads";
    }
}

}  // namespace
}  // namespace cartscope::scan
