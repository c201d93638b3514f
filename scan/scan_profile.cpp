#include "scan/scan_profile.h"

#include <algorithm>
#include <cstdlib>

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

// runningDifferenceTotals for the whole 64-sample stretches of `count`. Two
// AVX2 sums of absolute differences give eight sums of eight samples; they
// are gathered in order into one register, summed into running totals there
// (within each half, then the lower half's last total into the upper half)
// and stored together. Returns how many samples it covered and leaves the
// last total in `total`.
__attribute__((target("avx2"))) std::uint32_t runningDifferenceTotalsAvx2(const std::uint8_t* x, std::uint32_t count,
                                                                          std::uint32_t k, std::uint32_t* totals,
                                                                          std::uint32_t& total)
{
    // The sums of eight fit in 11 bits, so the second register's sums go to
    // the upper 32 bits of each 64-bit lane, and this order of the 32-bit
    // parts then puts the eight sums in the order of their samples.
    const __m256i inSampleOrder = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i lastPart = _mm256_set1_epi32(7);
    __m256i carried = _mm256_set1_epi32(static_cast<int>(total));
    std::uint32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m256i first = differencesByEight(x + i, k);
        const __m256i second = differencesByEight(x + i + 32, k);
        __m256i sums =
            _mm256_permutevar8x32_epi32(_mm256_or_si256(first, _mm256_slli_epi64(second, 32)), inSampleOrder);
        sums = _mm256_add_epi32(sums, _mm256_slli_si256(sums, 4));
        sums = _mm256_add_epi32(sums, _mm256_slli_si256(sums, 8));
        const __m256i halfTotals = _mm256_shuffle_epi32(sums, 0xFF);
        sums = _mm256_add_epi32(sums, _mm256_permute2x128_si256(halfTotals, halfTotals, 0x08));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(totals + i / 8 + 1), _mm256_add_epi32(sums, carried));
        carried = _mm256_add_epi32(carried, _mm256_permutevar8x32_epi32(sums, lastPart));
    }
    total = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(carried));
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

// The sum of x[i + k] - x[i] over the whole 32-sample stretches of `count`,
// added to `total`; returns how many samples it covered.
__attribute__((target("avx2"))) std::uint32_t changeSumAvx2(const std::uint8_t* x, std::uint32_t count, std::uint32_t k,
                                                            std::int64_t& total)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i sumA = zero, sumB = zero;
    std::uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        sumA =
            _mm256_add_epi64(sumA, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)), zero));
        sumB = _mm256_add_epi64(sumB,
                                _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + k)), zero));
    }
    alignas(32) std::int64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), _mm256_sub_epi64(sumB, sumA));
    total += parts[0] + parts[1] + parts[2] + parts[3];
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
    return lanes + differenceSumScalar(x + whole, count - whole, k);
#else
    return differenceSumScalar(x, count, k);
#endif
}

void runningDifferenceTotals(const std::uint8_t* x, std::uint32_t count, std::uint32_t k, std::uint32_t* totals)
{
    std::uint32_t total = 0;
    totals[0] = 0;
    std::uint32_t i = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    if (hasAvx2())
        i = runningDifferenceTotalsAvx2(x, count, k, totals, total);
#endif
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + k));
        const __m128i sad = _mm_sad_epu8(a, b);
        total += static_cast<std::uint32_t>(_mm_cvtsi128_si32(sad));
        totals[i / 8 + 1] = total;
        total += static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sad, sad)));
        totals[i / 8 + 2] = total;
    }
#endif
    for (; i + 8 <= count; i += 8) {
        total += static_cast<std::uint32_t>(differenceSumScalar(x + i, 8, k));
        totals[i / 8 + 1] = total;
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
    if (total < 2)
        return 0;
    double below = 0, weightedBelow = 0, sum = 0;
    for (int value = 0; value < 256; ++value) {
        const double n = bins[value];
        sum += n * (value * below - weightedBelow);
        below += n;
        weightedBelow += n * value;
    }
    const double pairs = static_cast<double>(total) * static_cast<double>(total - 1) / 2;
    return sum / pairs;
}

std::uint64_t differenceSumAroundMean(const std::uint8_t* x, std::uint32_t count, std::uint32_t k)
{
    if (count == 0)
        return 0;
    std::int64_t total = 0;
    std::uint32_t i = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    const bool avx2 = hasAvx2();
    if (avx2)
        i = changeSumAvx2(x, count, k, total);
#endif
#if defined(__SSE2__)
    // Sums of each run against zero give the mean difference.
    const __m128i zero = _mm_setzero_si128();
    __m128i sumA = zero, sumB = zero;
    for (; i + 16 <= count; i += 16) {
        sumA = _mm_add_epi64(sumA, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)), zero));
        sumB = _mm_add_epi64(sumB, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + k)), zero));
    }
    const auto lanes = [](__m128i v) {
        return static_cast<std::int64_t>(_mm_cvtsi128_si64(v)) +
               static_cast<std::int64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    total += lanes(sumB) - lanes(sumA);
#endif
    for (; i < count; ++i)
        total += int{x[i + k]} - int{x[i]};
    const int mean = static_cast<int>(total >= 0 ? (total + count / 2) / count : -((-total + count / 2) / count));

    std::uint64_t sum = 0;
    i = 0;
#if defined(CARTSCOPE_SCAN_AVX2)
    if (avx2)
        i = spreadAroundAvx2(x, count, k, mean, sum);
#endif
#if defined(__SSE2__)
    // |b - a - mean| in 16-bit lanes, summed in 32-bit lanes.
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

}  // namespace cartscope::scan
