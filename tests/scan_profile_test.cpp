// The difference sums and smoothed brightness of the image scan against
// plain loops: the vector code takes whole stretches of 16, 32 or 64
// samples (or chunks of pixels) and leaves the rest to a loop of its own, so
// every length, start alignment and shift must come out as the plain sums
// do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/pixel_format.h"
#include "scan/scan_measure.h"
#include "scan/scan_profile.h"

namespace cartscope::scan {
namespace {

// Longest run measured: a block of the widest width group, and a shift past
// the widest width.
constexpr std::uint32_t LONGEST = 8192;
constexpr std::uint32_t WIDEST_SHIFT = 1030;
// Room before the samples to start them at any alignment of a 64-byte line.
constexpr std::uint32_t ALIGNMENTS = 64;

// Samples from a small linear congruential generator, with runs of the
// extremes 0 and 255 so that the largest differences occur too.
std::vector<std::uint8_t> testSamples()
{
    std::vector<std::uint8_t> x(ALIGNMENTS + LONGEST + WIDEST_SHIFT);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < x.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const std::uint8_t value = static_cast<std::uint8_t>(state >> 24);
        x[i] = (i / 97) % 3 == 0 ? (value & 1 ? 255 : 0) : value;
    }
    return x;
}

std::uint32_t plainDifference(const std::uint8_t* x, std::uint32_t i, std::uint32_t k)
{
    return static_cast<std::uint32_t>(std::abs(int{x[i]} - int{x[i + k]}));
}

struct Case {
    std::uint32_t count, shift, alignment;
};

// Lengths around the 16-, 32- and 64-sample stretches and the block sizes
// the scan uses, shifts from 0 to past the widest width, odd alignments.
const Case CASES[] = {
    {0, 1, 0},      {8, 1, 0},       {16, 3, 1},    {24, 7, 5},      {32, 8, 3},      {40, 31, 0},
    {56, 33, 17},   {64, 2, 63},     {72, 64, 1},   {120, 65, 9},    {128, 6, 32},    {136, 127, 0},
    {248, 250, 7},  {256, 30, 0},    {264, 34, 13}, {1024, 130, 0},  {1024, 99, 47},  {1032, 514, 3},
    {4096, 514, 0}, {4096, 258, 21}, {8184, 1, 2},  {8192, 1026, 0}, {8192, 515, 61}, {8192, 0, 11},
};

TEST(ScanProfile, RunningTotalsMatchPlainSums)
{
    const std::vector<std::uint8_t> samples = testSamples();
    for (const Case& c : CASES) {
        const std::uint8_t* x = samples.data() + c.alignment;
        std::vector<std::uint32_t> totals((c.count / 8 + 1) * SHIFTS_TOGETHER, 0xDEADBEEF);
        runningDifferenceTotalsOfFour(x, c.count, c.shift, totals.data());
        for (std::uint32_t s = 0; s < SHIFTS_TOGETHER; ++s) {
            std::uint32_t expected = 0;
            for (std::uint32_t g = 0; g <= c.count / 8; ++g) {
                ASSERT_EQ(totals[g * SHIFTS_TOGETHER + s], expected) << "count " << c.count << " shift " << c.shift + s
                                                                     << " alignment " << c.alignment << " group " << g;
                for (std::uint32_t i = 8 * g; i < 8 * g + 8 && i < c.count; ++i)
                    expected += plainDifference(x, i, c.shift + s);
            }
        }
    }
}

TEST(ScanProfile, DifferenceSumsMatchPlainSums)
{
    const std::vector<std::uint8_t> samples = testSamples();
    for (const Case& c : CASES) {
        for (const std::uint32_t count : {c.count, c.count + 1, c.count + 7, c.count + 15}) {
            if (count > LONGEST)
                continue;
            const std::uint8_t* x = samples.data() + c.alignment;
            std::uint64_t sum = 0;
            std::int64_t change = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                sum += plainDifference(x, i, c.shift);
                change += int{x[i + c.shift]} - int{x[i]};
            }
            const std::int64_t half = count / 2;
            const int mean = count == 0    ? 0
                             : change >= 0 ? static_cast<int>((change + half) / count)
                                           : -static_cast<int>((-change + half) / count);
            std::uint64_t aroundMean = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                aroundMean += static_cast<std::uint32_t>(std::abs(int{x[i + c.shift]} - int{x[i]} - mean));
            EXPECT_EQ(differenceSum(x, count, c.shift), sum) << "count " << count << " shift " << c.shift;
            EXPECT_EQ(differenceSumAroundMean(x, count, c.shift), aroundMean)
                << "count " << count << " shift " << c.shift;
        }
    }
}

// The five shifts of one row at once, as a row of every width is measured
// against its neighbours: each as the one-shift sum gives it, at every
// short length (which take steps of 4 and 8 samples that overlap) and some
// long ones, from samples held in exactly as many bytes as the sums may
// read, so that a read past them shows under the address sanitizer.
TEST(ScanProfile, FiveShiftsAtOnceMatchEachShiftAlone)
{
    const std::vector<std::uint8_t> samples = testSamples();
    std::vector<std::uint32_t> counts;
    for (std::uint32_t count = 0; count <= 70; ++count)
        counts.push_back(count);
    counts.insert(counts.end(), {127, 128, 129, 511, 1023, 1024});
    for (const std::uint32_t count : counts) {
        for (const std::uint32_t firstShift : {count > 2 ? count - 2 : 1u, 1u, 33u}) {
            const std::uint32_t alignment = count % 13;
            const std::vector<std::uint8_t> held(samples.begin() + alignment,
                                                 samples.begin() + alignment + count + firstShift + 4);
            std::uint64_t sums[5];
            differenceSumsAroundMean(held.data(), count, firstShift, sums);
            for (std::uint32_t s = 0; s < 5; ++s)
                EXPECT_EQ(sums[s], differenceSumAroundMean(held.data(), count, firstShift + s))
                    << "count " << count << " shift " << firstShift + s;
        }
    }
}

// Every box at once, as the family search smooths, against each box alone
// on the decoded pixels: in formats of 1, 2 and 4 bytes, at lengths shorter
// than the longest box, around the chunks it works in, and over bright
// pixels, whose sums of 16 need all 16 bits.
TEST(ScanProfile, BrightnessInEveryBoxAtOnceMatchesEachBoxAlone)
{
    const std::vector<std::uint8_t> samples = testSamples();
    for (const std::uint16_t code : {FMT_PAL_8, FMT_RGB_5_5_6, FMT_RGB_8_8_8_68K}) {
        const PixelFormatInfo& format = *findFormat(code);
        for (const std::uint32_t pixels : {0u, 1u, 5u, 15u, 16u, 17u, 31u, 4095u, 4110u, 4111u, 4112u, 4127u, 9000u}) {
            for (const bool bright : {false, true}) {
                // A part of a pixel over, which is not a pixel.
                std::vector<std::uint8_t> bytes(std::size_t{pixels} * format.sourceBytes + format.sourceBytes - 1);
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    const std::uint8_t c = samples[i % samples.size()];
                    bytes[i] = bright ? static_cast<std::uint8_t>(255 - c / 16) : c;
                }
                std::vector<std::uint8_t> raw(pixels), box4(pixels), box8(pixels), box16(pixels);
                std::uint8_t* const smoothed[] = {box4.data(), box8.data(), box16.data()};
                smoothedLumaInBoxes(bytes, format, raw.data(), smoothed);

                std::vector<std::uint8_t> conv(std::size_t{pixels} * 3);
                format.decode(std::span(bytes).first(std::size_t{pixels} * format.sourceBytes), conv);
                const std::pair<std::uint32_t, const std::vector<std::uint8_t>*> boxes[] = {
                    {1, &raw}, {4, &box4}, {8, &box8}, {16, &box16}};
                for (const auto& [box, got] : boxes) {
                    std::vector<std::uint8_t> alone(pixels);
                    smoothedLuma(conv.data(), pixels, box, alone.data());
                    EXPECT_EQ(*got, alone)
                        << format.cliName << ", " << pixels << " pixels, box " << box << (bright ? ", bright" : "");
                }
            }
        }
    }
}

TEST(ScanProfile, LaggedProductsMatchPlainSums)
{
    // Values at both ends of the allowed range as well as between, so that
    // a sum of products that overflowed its lanes would show.
    std::vector<std::int16_t> values(ALIGNMENTS + LONGEST * 2 + WIDEST_SHIFT);
    std::uint32_t state = 777;
    for (std::size_t i = 0; i < values.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const int spread = 2 * LAGGED_PRODUCT_LIMIT + 1;
        values[i] = (i / 300) % 2 == 0 ? static_cast<std::int16_t>(i % 2 ? LAGGED_PRODUCT_LIMIT : -LAGGED_PRODUCT_LIMIT)
                                       : static_cast<std::int16_t>(int(state >> 8) % spread - LAGGED_PRODUCT_LIMIT);
    }
    for (const Case& c : CASES) {
        for (const std::uint32_t count : {c.count, c.count + 3, c.count * 2 + 9}) {
            const std::int16_t* x = values.data() + c.alignment;
            std::int64_t expected = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                expected += std::int64_t{x[i]} * x[i + c.shift];
            EXPECT_EQ(laggedProductSum(x, count, c.shift), expected) << "count " << count << " lag " << c.shift;
        }
    }
}

}  // namespace
}  // namespace cartscope::scan
