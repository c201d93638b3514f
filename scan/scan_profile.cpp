#include "scan/scan_profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define CARTSCOPE_SCAN_AVX2 1
#endif

namespace cartscope::scan {
namespace {

std::uint64_t differenceSumScalar(const std::uint8_t* x, std::uint32_t count, std::uint32_t k)
{
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        sum += static_cast<std::uint32_t>(std::abs(int{x[i]} - int{x[i + k]}));
    return sum;
}

// total / count to the nearest whole number, halves away from zero.
int roundedMean(std::int64_t total, std::uint32_t count)
{
    return static_cast<int>(total >= 0 ? (total + count / 2) / count : -((-total + count / 2) / count));
}

// The sum of `count` samples.
std::int64_t sampleSum(const std::uint8_t* x, std::uint32_t count)
{
    std::int64_t sum = 0;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    for (; i + 16 <= count; i += 16)
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)), zero));
    sum = _mm_cvtsi128_si64(lanes) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes));
#endif
    for (; i < count; ++i)
        sum += x[i];
    return sum;
}

#if defined(CARTSCOPE_SCAN_AVX2)
bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// The four sums of |x[i] - x[i + k]| over eight samples each, for the 32 samples from `x`.
__attribute__((target("avx2"))) __m256i differencesByEight(const std::uint8_t* x, std::uint32_t k)
{
    return _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)));
}

// differenceSum for the whole 32-sample stretches of `count`, added to
// `sum`; returns how many samples it covered.
__attribute__((target("avx2"))) std::uint32_t differenceSumAvx2(const std::uint8_t* x, std::uint32_t count,
                                                                std::uint32_t k, std::uint64_t& sum)
{
    __m256i total = _mm256_setzero_si256();
    std::uint32_t i = 0;
    for (; i + 32 <= count; i += 32)
        total = _mm256_add_epi64(total, differencesByEight(x + i, k));
    alignas(32) std::uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), total);
    sum += parts[0] + parts[1] + parts[2] + parts[3];
    return i;
}

// runningDifferenceTotalsOfFour for the whole 32-sample stretches of
// `count`. The sums of eight of the four shifts, from four AVX2 sums of
// absolute differences of the same samples, are gathered into two registers
// by groups of eight samples, a group's four shifts side by side: the
// running totals then add up from one group to the next in whole 128-bit
// halves, without shuffling values within them. Returns how many samples it
// covered and leaves the last totals in `last`.
__attribute__((target("avx2"))) std::uint32_t runningDifferenceTotalsOfFourAvx2(const std::uint8_t* x,
                                                                                std::uint32_t count, std::uint32_t k,
                                                                                std::uint32_t* totals, __m128i& last)
{
    __m256i carried = _mm256_broadcastsi128_si256(last);
    std::uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        // The sums of eight fit in 11 bits: each 64-bit lane takes two shifts'.
        const __m256i firstTwo =
            _mm256_or_si256(differencesByEight(x + i, k), _mm256_slli_epi64(differencesByEight(x + i, k + 1), 32));
        const __m256i lastTwo =
            _mm256_or_si256(differencesByEight(x + i, k + 2), _mm256_slli_epi64(differencesByEight(x + i, k + 3), 32));
        // Groups 0 and 2 of the four, and 1 and 3, each group's four shifts
        // in a half, summed into the totals within the stretch.
        __m256i even = _mm256_unpacklo_epi64(firstTwo, lastTwo);
        __m256i odd = _mm256_add_epi32(even, _mm256_unpackhi_epi64(firstTwo, lastTwo));
        const __m256i firstPair = _mm256_permute2x128_si256(odd, odd, 0x08);
        even = _mm256_add_epi32(even, firstPair);
        odd = _mm256_add_epi32(odd, firstPair);
        // The totals before the stretch are added last, so that one stretch
        // waits for the one before by a single addition.
        const __m256i stretchTotal = _mm256_permute2x128_si256(odd, odd, 0x11);
        std::uint32_t* const to = totals + (i / 8 + 1) * SHIFTS_TOGETHER;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_add_epi32(_mm256_permute2x128_si256(even, odd, 0x20), carried));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8),
                            _mm256_add_epi32(_mm256_permute2x128_si256(even, odd, 0x31), carried));
        carried = _mm256_add_epi32(carried, stretchTotal);
    }
    last = _mm256_castsi256_si128(carried);
    return i;
}

// How many values laggedProductSum sums in 32-bit lanes before it widens
// them: each lane takes at most two products of LAGGED_PRODUCT_LIMIT² (2^21)
// per step, and a stretch makes at most 2^9 steps of a lane, 2^30 in all.
constexpr std::uint32_t LAGGED_PRODUCT_STRETCH = 4096;

// laggedProductSum for the whole stretches of 16 values of `count`; returns
// how many values it covered and adds their sum to `sum`.
__attribute__((target("avx2"))) std::uint32_t laggedProductSumAvx2(const std::int16_t* x, std::uint32_t count,
                                                                   std::uint32_t lag, std::int64_t& sum)
{
    std::uint32_t i = 0;
    while (i + 16 <= count) {
        const std::uint32_t end = std::min(count & ~15u, i + LAGGED_PRODUCT_STRETCH);
        __m256i lanes = _mm256_setzero_si256();
        for (; i < end; i += 16)
            lanes = _mm256_add_epi32(
                lanes, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + lag))));
        alignas(32) std::int32_t parts[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), lanes);
        for (const std::int32_t part : parts)
            sum += part;
    }
    return i;
}

// The sum of |x[i + k] - x[i] - mean| over the whole 32-sample stretches of
// `count`, in 16-bit lanes summed in 32-bit lanes, added to `sum`; returns
// how many samples it covered.
__attribute__((target("avx2"))) std::uint32_t spreadAroundAvx2(const std::uint8_t* x, std::uint32_t count,
                                                               std::uint32_t k, int mean, std::uint64_t& sum)
{
    const __m256i shift = _mm256_set1_epi16(static_cast<short>(mean));
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i acc = _mm256_setzero_si256();
    std::uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (const std::uint32_t half : {0u, 16u}) {
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + half)));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + half + k)));
            const __m256i magnitude = _mm256_abs_epi16(_mm256_sub_epi16(_mm256_sub_epi16(b, a), shift));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(magnitude, ones));
        }
    }
    alignas(32) std::int32_t parts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), acc);
    for (const std::int32_t part : parts)
        sum += static_cast<std::uint64_t>(part);
    return i;
}

// `step` samples (4 or 8) from `p` in 16-bit lanes, the rest of the eight
// lanes zero.
__attribute__((target("avx2"))) inline __m128i shortStep(const std::uint8_t* p, std::uint32_t step)
{
    if (step == 8)
        return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    std::int32_t four;
    std::memcpy(&four, p, sizeof four);
    return _mm_cvtepu8_epi16(_mm_cvtsi32_si128(four));
}

// spreadAroundAvx2 at the five shifts from `firstShift` of a run of 4 to 15
// samples: a step of 8 samples (4, for a run of fewer than 8) from its start
// and one to its end, the samples both cover counted once.
__attribute__((target("avx2"))) void shortSpreadsAvx2(const std::uint8_t* x, std::uint32_t count,
                                                      std::uint32_t firstShift, const int means[5],
                                                      std::uint64_t sums[5])
{
    const std::uint32_t step = count >= 8 ? 8 : 4;
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i inStep = _mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<short>(step)));
    const __m128i notCounted =
        _mm_andnot_si128(_mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<short>(2 * step - count))), inStep);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i first = shortStep(x, step), last = shortStep(x + count - step, step);
    for (int s = 0; s < 5; ++s) {
        const __m128i shift = _mm_set1_epi16(static_cast<short>(means[s]));
        const std::uint8_t* const b = x + firstShift + s;
        const __m128i fromStart =
            _mm_and_si128(_mm_abs_epi16(_mm_sub_epi16(_mm_sub_epi16(shortStep(b, step), first), shift)), inStep);
        const __m128i toEnd = _mm_and_si128(
            _mm_abs_epi16(_mm_sub_epi16(_mm_sub_epi16(shortStep(b + count - step, step), last), shift)), notCounted);
        alignas(16) std::int32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(parts),
                        _mm_add_epi32(_mm_madd_epi16(fromStart, ones), _mm_madd_epi16(toEnd, ones)));
        sums[s] += static_cast<std::uint64_t>(parts[0]) + parts[1] + parts[2] + parts[3];
    }
}

// spreadAroundAvx2 at the five shifts from `firstShift` at once, 16 samples
// a step, each run's samples loaded once for all five; a run of a step or
// more is covered whole.
__attribute__((target("avx2"))) std::uint32_t spreadsAroundAvx2(const std::uint8_t* x, std::uint32_t count,
                                                                std::uint32_t firstShift, const int means[5],
                                                                std::uint64_t sums[5])
{
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i shifts[5], acc[5];
    for (int s = 0; s < 5; ++s) {
        shifts[s] = _mm256_set1_epi16(static_cast<short>(means[s]));
        acc[s] = _mm256_setzero_si256();
    }
    std::uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)));
        for (int s = 0; s < 5; ++s) {
            const __m256i b =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + firstShift + s)));
            const __m256i magnitude = _mm256_abs_epi16(_mm256_sub_epi16(_mm256_sub_epi16(b, a), shifts[s]));
            acc[s] = _mm256_add_epi32(acc[s], _mm256_madd_epi16(magnitude, ones));
        }
    }
    // The last few samples of a run of a step or more: the last whole step,
    // the samples counted already masked out.
    if (i < count && count >= 16) {
        const std::uint32_t counted = 16 - (count - i);
        const __m256i left = _mm256_cmpgt_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                _mm256_set1_epi16(static_cast<short>(counted - 1)));
        const std::uint8_t* const last = x + count - 16;
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last)));
        for (int s = 0; s < 5; ++s) {
            const __m256i b =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last + firstShift + s)));
            const __m256i magnitude =
                _mm256_and_si256(_mm256_abs_epi16(_mm256_sub_epi16(_mm256_sub_epi16(b, a), shifts[s])), left);
            acc[s] = _mm256_add_epi32(acc[s], _mm256_madd_epi16(magnitude, ones));
        }
        i = count;
    }
    for (int s = 0; s < 5; ++s) {
        alignas(32) std::int32_t parts[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), acc[s]);
        for (const std::int32_t part : parts)
            sums[s] += static_cast<std::uint64_t>(part);
    }
    return i;
}
#endif

}  // namespace

std::int64_t laggedProductSum(const std::int16_t* x, std::uint32_t count, std::uint32_t lag)
{
    std::int64_t sum = 0;
    std::uint32_t i = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    if (hasAvx2())
        i = laggedProductSumAvx2(x, count, lag, sum);
#endif
    for (; i < count; ++i)
        sum += std::int32_t{x[i]} * x[i + lag];
    return sum;
}

std::uint64_t differenceSum(const std::uint8_t* x, std::uint32_t count, std::uint32_t k)
{
    std::uint64_t sum = 0;
    std::uint32_t done = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    if (hasAvx2())
        done = differenceSumAvx2(x, count, k, sum);
    x += done;
    count -= done;
#endif
#if defined(__SSE2__)
    // Sixteen absolute differences at a time, summed in two 64-bit lanes.
    const std::uint32_t whole = count & ~15u;
    __m128i total = _mm_setzero_si128();
    for (std::uint32_t i = 0; i < whole; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + k));
        total = _mm_add_epi64(total, _mm_sad_epu8(a, b));
    }
    const std::uint64_t lanes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
                                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
    return sum + lanes + differenceSumScalar(x + whole, count - whole, k);
#else
    return sum + differenceSumScalar(x, count, k);
#endif
}

bool avx2Available()
{
#if defined(CARTSCOPE_SCAN_AVX2)
    return hasAvx2();
#else
    return false;
#endif
}

void runningDifferenceTotalsOfFour(const std::uint8_t* x, std::uint32_t count, std::uint32_t k, std::uint32_t* totals)
{
    std::uint32_t last[SHIFTS_TOGETHER] = {};
    std::uint32_t i = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    if (hasAvx2()) {
        __m128i lastTotals = _mm_setzero_si128();
        i = runningDifferenceTotalsOfFourAvx2(x, count, k, totals, lastTotals);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last), lastTotals);
    }
#endif
    std::fill_n(totals, SHIFTS_TOGETHER, 0u);
    for (; i + 8 <= count; i += 8)
        for (std::uint32_t s = 0; s < SHIFTS_TOGETHER; ++s) {
            last[s] += static_cast<std::uint32_t>(differenceSumScalar(x + i, 8, k + s));
            totals[(i / 8 + 1) * SHIFTS_TOGETHER + s] = last[s];
        }
}

void Histogram::add(std::span<const std::uint8_t> values)
{
    for (const std::uint8_t value : values)
        ++bins[value];
    total += values.size();
}

void Histogram::addStrided(const std::uint8_t* values, std::uint32_t count, std::uint32_t stride)
{
    for (std::uint32_t i = 0; i < count; ++i)
        ++bins[values[std::size_t{i} * stride]];
    total += count;
}

double Histogram::meanPairDifference() const
{
    // Sum over pairs a < b of (b - a) count(a) count(b), in one pass: each
    // value adds its distance to everything counted below it.
    // In whole numbers, exactly: the sum is at most 255 · total² / 2, which
    // 64 bits hold for up to 2^27 values.
    if (total < 2)
        return 0;
    std::uint64_t below = 0, weightedBelow = 0, sum = 0;
    for (std::uint32_t value = 0; value < 256; ++value) {
        const std::uint64_t n = bins[value];
        sum += n * (value * below - weightedBelow);
        below += n;
        weightedBelow += n * value;
    }
    const double pairs = static_cast<double>(total) * static_cast<double>(total - 1) / 2;
    return static_cast<double>(sum) / pairs;
}

std::uint64_t differenceSumAroundMean(const std::uint8_t* x, std::uint32_t count, std::uint32_t k)
{
    if (count == 0)
        return 0;
    // The mean difference from the sums of the two runs.
    const int mean = roundedMean(sampleSum(x + k, count) - sampleSum(x, count), count);

    std::uint64_t sum = 0;
    std::uint32_t i = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    if (hasAvx2())
        i = spreadAroundAvx2(x, count, k, mean, sum);
#endif
#if defined(__SSE2__)
    // |b - a - mean| in 16-bit lanes, summed in 32-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_set1_epi16(static_cast<short>(mean));
    const __m128i ones = _mm_set1_epi16(1);
    __m128i acc = zero;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + k));
        for (const bool high : {false, true}) {
            const __m128i a16 = high ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
            const __m128i b16 = high ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
            const __m128i d = _mm_sub_epi16(_mm_sub_epi16(b16, a16), shift);
            const __m128i magnitude = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(magnitude, ones));
        }
    }
    alignas(16) std::int32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), acc);
    sum += static_cast<std::uint64_t>(parts[0]) + parts[1] + parts[2] + parts[3];
#endif
    for (; i < count; ++i)
        sum += static_cast<std::uint32_t>(std::abs(int{x[i + k]} - int{x[i]} - mean));
    return sum;
}

void differenceSumsAroundMean(const std::uint8_t* x, std::uint32_t count, std::uint32_t firstShift,
                              std::uint64_t sums[5])
{
    std::fill(sums, sums + 5, 0);
    if (count == 0)
        return;
    // Each shift's mean difference: the run's own sum, taken once, from the
    // shifted run's, which slides a sample along from one shift to the next.
    const std::int64_t own = sampleSum(x, count);
    std::int64_t shifted = sampleSum(x + firstShift, count);
    int means[5];
    for (std::uint32_t s = 0; s < 5; ++s) {
        if (s > 0)
            shifted += int{x[firstShift + s - 1 + count]} - int{x[firstShift + s - 1]};
        means[s] = roundedMean(shifted - own, count);
    }
    std::uint32_t i = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    if (hasAvx2()) {
        if (count >= 16)
            i = spreadsAroundAvx2(x, count, firstShift, means, sums);
        else if (count >= 4)
            shortSpreadsAvx2(x, count, firstShift, means, sums), i = count;
    }
#endif
    for (std::uint32_t s = 0; s < 5; ++s)
        for (std::uint32_t j = i; j < count; ++j)
            sums[s] += static_cast<std::uint32_t>(std::abs(int{x[j + firstShift + s]} - int{x[j]} - means[s]));
}

}  // namespace cartscope::scan
