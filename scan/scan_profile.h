#pragma once

// The measurements the image scan is built on: how much a signal differs
// from itself shifted by k samples, and how much unrelated samples differ.

#include <algorithm>
#include <cstdint>
#include <span>

namespace cartscope::scan {

// Whether the processor runs AVX2, which the scan's vector loops use where
// it is there (on x86-64 only).
bool avx2Available();

// Sum over i in [0, count) of |x[i] - x[i + k]|; `x` must hold count + k samples.
std::uint64_t differenceSum(const std::uint8_t* x, std::uint32_t count, std::uint32_t k);

// Running totals of |x[i] - x[i + k + s]| by groups of eight, at the
// SHIFTS_TOGETHER shifts k + s (s in 0 .. 3) at once, side by side:
// totals[4g + s] is the sum over i in [0, 8g), for g in [0, count / 8].
// `count` must be a multiple of 8 and `x` must hold count + k + 3 samples.
constexpr std::uint32_t SHIFTS_TOGETHER = 4;
void runningDifferenceTotalsOfFour(const std::uint8_t* x, std::uint32_t count, std::uint32_t k, std::uint32_t* totals);

// The largest magnitude laggedProductSum takes: its vector sums of products
// stay within 32 bits for a stretch of LAGGED_PRODUCT_STRETCH values.
constexpr int LAGGED_PRODUCT_LIMIT = 1024;

// Sum over i in [0, count) of x[i] * x[i + lag], exactly; `x` must hold
// count + lag values, each within ±LAGGED_PRODUCT_LIMIT.
std::int64_t laggedProductSum(const std::int16_t* x, std::uint32_t count, std::uint32_t lag);

// A count of each of the 256 values.
struct Histogram {
    std::uint32_t bins[256] = {};
    std::uint64_t total = 0;

    void add(std::span<const std::uint8_t> values);
    void addStrided(const std::uint8_t* values, std::uint32_t count, std::uint32_t stride);
    // The mean |a - b| over all pairs of counted values: how much two
    // samples taken at random differ.
    double meanPairDifference() const;
};

// The sum over i in [0, count) of |x[i + k] - x[i] - m|, m being the mean
// of x[i + k] - x[i] (rounded): how much two runs differ once a difference
// in overall brightness between them is set aside. `x` must hold count + k
// samples.
std::uint64_t differenceSumAroundMean(const std::uint8_t* x, std::uint32_t count, std::uint32_t k);

// differenceSumAroundMean at the five shifts firstShift .. firstShift + 4 of
// one run, into `sums`, in one pass over the run. `x` must hold
// count + firstShift + 4 samples.
void differenceSumsAroundMean(const std::uint8_t* x, std::uint32_t count, std::uint32_t firstShift,
                              std::uint64_t sums[5]);

// How far the difference at a width sinks below the lowest of the
// differences at the widths one and two away, from -1 through 0 (nothing)
// to 1 (a perfect notch). Comparing with the lowest keeps data that repeats
// every two samples from notching at every even width. `sums` holds the
// difference sums for widths width - 2 .. width + 2; a width below 1 counts
// as a sum of 0, so widths 1 and 2 never score above 0. `softening` keeps
// near-flat data from scoring by chance.
// Defined here so that the scan's loops over every row of every width can
// inline it; the first form takes the sum at the width and the lowest of
// its neighbours' already.
inline double notchDepth(double here, double nearest, double softening)
{
    return (nearest - here) / (nearest + here + softening);
}
inline double notchDepth(const double sums[5], std::uint32_t width, double softening)
{
    const auto at = [&](int offset) { return std::int64_t{width} + offset < 1 ? 0.0 : sums[offset + 2]; };
    return notchDepth(at(0), std::min({at(-2), at(-1), at(1), at(2)}), softening);
}

}  // namespace cartscope::scan
