#include "scan/scan_measure.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "core/pixel_format.h"
#include "scan/scan_profile.h"

namespace cartscope::scan {
namespace {

// A difference this small per sample counts as nothing, so that a few stray
// values in near-flat rows do not look like structure.
constexpr double SOFTENING_PER_SAMPLE = 0.1;

// How far a smaller divisor's score must reach to claim a width.
constexpr double DIVISOR_SHARE = 0.5;

}  // namespace

void smoothedLuma(const std::uint8_t* conv, std::uint32_t pixels, std::uint32_t box, std::uint8_t* out)
{
    const auto luma = [&](std::uint32_t i) {
        const std::uint8_t* p = conv + std::size_t{i} * 3;
        return unsigned{p[0]} + 2u * p[1] + p[2];  // 0 .. 1020
    };
    // A running sum of `box` pixels' brightness; near the end, of what is left.
    unsigned window = 0;
    std::uint32_t inWindow = 0;
    for (std::uint32_t i = 0; i < std::min(box, pixels); ++i, ++inWindow)
        window += luma(i);
    // While the window is whole, its mean is a shift away: every box is a
    // power of two.
    std::uint32_t i = 0;
    if (inWindow == box && std::has_single_bit(box)) {
        const int shift = std::countr_zero(4 * box);
        for (; i + box < pixels; ++i) {
            out[i] = static_cast<std::uint8_t>((window + 2 * box) >> shift);
            window += luma(i + box) - luma(i);
        }
    }
    for (; i < pixels; ++i) {
        out[i] = static_cast<std::uint8_t>((window + 2 * inWindow) / (4 * inWindow));
        window -= luma(i);
        if (i + box < pixels)
            window += luma(i + box);
        else
            --inWindow;
    }
}

void smoothedLumaInBoxes(std::span<const std::uint8_t> bytes, const PixelFormatInfo& format, std::uint8_t* raw,
                         std::uint8_t* const smoothed[3])
{
    const std::uint32_t size = format.sourceBytes;
    const auto pixels = static_cast<std::uint32_t>(bytes.size() / size);
    // Where every box is whole, the sums of 2, 4, 8 and 16 pixels' brightness
    // each come from two of the sums half as long, a chunk of pixels at a
    // time (at most 16 · 1020, so 16 bits hold them).
    constexpr std::uint32_t CHUNK = 4096, LONGEST = 16;
    std::uint8_t conv[3 * (CHUNK + LONGEST)];
    std::uint16_t l[CHUNK + LONGEST], s2[CHUNK + LONGEST], s4[CHUNK + LONGEST], s8[CHUNK + LONGEST], s16[CHUNK];
    // The brightness of `count` pixels from `first` into `l`.
    const auto brightness = [&](std::uint32_t first, std::uint32_t count) {
        format.decode(bytes.subspan(std::size_t{first} * size, std::size_t{count} * size),
                      std::span(conv, std::size_t{count} * 3));
        for (std::uint32_t j = 0; j < count; ++j)
            l[j] = static_cast<std::uint16_t>(unsigned{conv[3 * j]} + 2u * conv[3 * j + 1] + conv[3 * j + 2]);
    };
    const std::uint32_t whole = pixels >= LONGEST ? pixels - (LONGEST - 1) : 0;
    for (std::uint32_t from = 0; from < whole; from += CHUNK) {
        const std::uint32_t n = std::min(CHUNK, whole - from);
        brightness(from, n + LONGEST - 1);
        for (std::uint32_t j = 0; j < n + 14; ++j)
            s2[j] = static_cast<std::uint16_t>(l[j] + l[j + 1]);
        for (std::uint32_t j = 0; j < n + 12; ++j)
            s4[j] = static_cast<std::uint16_t>(s2[j] + s2[j + 2]);
        for (std::uint32_t j = 0; j < n + 8; ++j)
            s8[j] = static_cast<std::uint16_t>(s4[j] + s4[j + 4]);
        for (std::uint32_t j = 0; j < n; ++j)
            s16[j] = static_cast<std::uint16_t>(s8[j] + s8[j + 8]);
        // The mean of a box of b pixels, as smoothedLuma rounds it. (The
        // outputs are named here, as a byte written through one of them
        // might otherwise be one of the pointers, read again for each byte.)
        std::uint8_t *const rawOut = raw + from, *const out4 = smoothed[0] + from, *const out8 = smoothed[1] + from,
                            *const out16 = smoothed[2] + from;
        for (std::uint32_t j = 0; j < n; ++j) {
            rawOut[j] = static_cast<std::uint8_t>((l[j] + 2) >> 2);
            out4[j] = static_cast<std::uint8_t>((s4[j] + 8) >> 4);
            out8[j] = static_cast<std::uint8_t>((s8[j] + 16) >> 5);
            out16[j] = static_cast<std::uint8_t>((s16[j] + 32) >> 6);
        }
    }
    // The last pixels, whose boxes run off the end, average what is left.
    brightness(whole, pixels - whole);
    for (std::uint32_t i = whole; i < pixels; ++i) {
        std::uint8_t* const outs[] = {raw, smoothed[0], smoothed[1], smoothed[2]};
        const std::uint32_t boxes[] = {1, 4, 8, LONGEST};
        for (std::size_t b = 0; b < std::size(boxes); ++b) {
            const std::uint32_t end = std::min(pixels, i + boxes[b]);
            unsigned window = 0;
            for (std::uint32_t j = i; j < end; ++j)
                window += l[j - whole];
            const std::uint32_t inWindow = end - i;
            outs[b][i] = static_cast<std::uint8_t>((window + 2 * inWindow) / (4 * inWindow));
        }
    }
}

std::uint32_t boxForWidth(std::uint32_t width)
{
    return width <= 32 ? 4 : width <= 128 ? 8 : 16;
}

std::uint32_t measurableRows(Samples samples, std::uint32_t width)
{
    if (width == 0 || samples.count < std::uint64_t{2} * width + 2)
        return 0;
    return (samples.count - width - 2) / width;
}

std::uint32_t rowNotches(Samples samples, std::uint32_t width, std::uint32_t firstRow, std::uint32_t count, double* out)
{
    const std::uint32_t rows = measurableRows(samples, width);
    if (firstRow >= rows)
        return 0;
    count = std::min(count, rows - firstRow);
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::uint8_t* row = samples.x + std::size_t{firstRow + r} * width;
        double sums[5];
        if (width >= 3) {
            std::uint64_t spreads[5];
            differenceSumsAroundMean(row, width, width - 2, spreads);
            std::copy(std::begin(spreads), std::end(spreads), sums);
        } else {
            for (int offset = -2; offset <= 2; ++offset) {
                const std::int64_t shift = std::int64_t{width} + offset;
                sums[offset + 2] = shift < 1 ? 0.0 : double(differenceSumAroundMean(row, width, std::uint32_t(shift)));
            }
        }
        out[r] = notchDepth(sums, width, SOFTENING_PER_SAMPLE * width);
    }
    return count;
}

double meanRowNotch(Samples samples, std::uint32_t width, std::uint32_t rows)
{
    double notches[64];
    double sum = 0;
    std::uint32_t counted = 0;
    while (counted < rows) {
        const std::uint32_t got =
            rowNotches(samples, width, counted, std::min<std::uint32_t>(64, rows - counted), notches);
        if (got == 0)
            break;
        for (std::uint32_t i = 0; i < got; ++i)
            sum += notches[i];
        counted += got;
    }
    return counted == 0 ? 0.0 : sum / counted;
}

void preferSmallestWidth(std::span<double> scores, std::uint32_t smallestDivisor)
{
    // Widest first: a width's divisors are all smaller, so their scores are
    // still the original ones when it is judged.
    for (std::size_t width = scores.size() - 1; width >= 2 && width < scores.size(); --width) {
        if (scores[width] <= 0)
            continue;
        for (std::size_t divisor = std::max<std::size_t>(smallestDivisor, 1); divisor * 2 <= width; ++divisor) {
            if (width % divisor != 0 || scores[divisor] <= 0)
                continue;
            if (scores[divisor] >= DIVISOR_SHARE * scores[width]) {
                scores[width] = std::min(scores[width], scores[divisor]) * 0.5;
                break;
            }
        }
    }
}

std::vector<std::uint8_t> pixelBrightness(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    const PixelFormatInfo* info = findFormat(format);
    const auto pixels = static_cast<std::uint32_t>(bytes.size() / info->sourceBytes);
    std::vector<std::uint8_t> conv(std::size_t{pixels} * 3), luma(pixels);
    info->decode(bytes.first(std::size_t{pixels} * info->sourceBytes), conv);
    smoothedLuma(conv.data(), pixels, 1, luma.data());
    return luma;
}

}  // namespace cartscope::scan
