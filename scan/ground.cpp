/*
 * Counts how often pixel values occur, to find the value that fills most of a picture and tell
 * whether it is a key colour. keyColourValue ties the steps together: it takes the commonest raw
 * value from commonestPixel, turns it back into bytes, decodes those and puts the colour to
 * keyColour. Counting works on raw values, so only the winner is ever decoded. No state is kept
 * between calls.
 */
#include "scan/ground.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/pixel_format.h"
#include "scan/scan_code_length.h"

namespace cartscope::scan {

namespace {

// Pixels of at most this many bytes are counted in a table of every value
// they can take, when there are at least TABLE_LEAST_PIXELS of them: fewer
// are sorted faster than the table is cleared.
constexpr std::uint32_t TABLE_MOST_BYTES = 2;
constexpr std::size_t TABLE_LEAST_PIXELS = 4096;

// The commonest of `values` (the smallest of those taken most often) and
// how often it is taken.
std::pair<std::uint32_t, std::size_t> commonestBySorting(std::vector<std::uint32_t> values)
{
    std::sort(values.begin(), values.end());
    std::uint32_t value = 0;
    std::size_t most = 0;
    for (auto run = values.begin(); run != values.end();) {
        const auto next = std::upper_bound(run, values.end(), *run);
        // Strictly greater, so on a tie the earlier run, which has the smaller value, stays: 5, 3,
        // 5, 3 sorts to 3, 3, 5, 5 and gives value 3, taken 2 times.
        if (static_cast<std::size_t>(next - run) > most) {
            most = static_cast<std::size_t>(next - run);
            value = *run;
        }
        run = next;
    }
    return {value, most};
}

// The same for values below 2^(8 * sourceBytes), counted in a table.
std::pair<std::uint32_t, std::size_t> commonestByCounting(const std::vector<std::uint32_t>& values,
                                                          std::uint32_t sourceBytes)
{
    // 256 counters for one-byte pixels, 65536 for two-byte ones; a value at or above that size
    // would index past the end.
    std::vector<std::uint32_t> counts(std::size_t{1} << (8 * sourceBytes), 0);
    for (const std::uint32_t v : values)
        ++counts[v];
    // max_element returns the first of equal maxima, so ties go to the smallest value, as they do
    // when sorting.
    const auto most = std::max_element(counts.begin(), counts.end());
    return {static_cast<std::uint32_t>(most - counts.begin()), *most};
}

}  // namespace

Ground commonestPixel(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    // The zero test guards the division; trailing bytes short of a whole pixel are dropped.
    const std::size_t pixels = sourceBytes == 0 ? 0 : std::min(bytes.size() / sourceBytes, GROUND_PIXELS_READ);
    if (pixels == 0)
        return {};
    std::vector<std::uint32_t> values(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        values[i] = pixelValue(bytes.data() + i * sourceBytes, sourceBytes);
    const auto [value, most] = sourceBytes <= TABLE_MOST_BYTES && pixels >= TABLE_LEAST_PIXELS
                                   ? commonestByCounting(values, sourceBytes)
                                   : commonestBySorting(std::move(values));
    return {value, static_cast<double>(most) / static_cast<double>(pixels)};
}

double shareOfValue(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t value)
{
    // Unlike commonestPixel, this reads every whole pixel, without the GROUND_PIXELS_READ limit.
    const std::size_t pixels = sourceBytes == 0 ? 0 : bytes.size() / sourceBytes;
    if (pixels == 0)
        return 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        count += pixelValue(bytes.data() + i * sourceBytes, sourceBytes) == value;
    return static_cast<double>(count) / static_cast<double>(pixels);
}

bool keyColour(rules::Bgr colour)
{
    // With a slack of 24, off is 0 to 24 and full is 231 to 255; a channel of 128 is neither and
    // rules the colour out.
    const auto off = [](int channel) { return channel <= KEY_CHANNEL_SLACK; };
    const auto full = [](int channel) { return channel >= 255 - KEY_CHANNEL_SLACK; };
    const int channels[] = {colour.blue, colour.green, colour.red};
    return std::all_of(std::begin(channels), std::end(channels), [&](int c) { return off(c) || full(c); }) &&
           std::any_of(std::begin(channels), std::end(channels), full);
}

std::optional<std::uint32_t> keyColourValue(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    const PixelFormatInfo* info = findFormat(format);
    if (info == nullptr || info->decodeScalar == nullptr || info->sourceBytes == 0)
        return std::nullopt;
    const Ground ground = commonestPixel(bytes, info->sourceBytes);
    if (ground.share == 0)
        return std::nullopt;
    std::uint8_t pixel[4] = {};
    // Undoes the big-endian reading: a two-byte value 0x1234 becomes 0x12, then 0x34.
    for (std::uint32_t b = 0; b < info->sourceBytes; ++b)
        pixel[b] = static_cast<std::uint8_t>(ground.value >> (8 * (info->sourceBytes - 1 - b)));
    std::uint8_t decoded[3] = {};
    info->decodeScalar(std::span<const std::uint8_t>(pixel, info->sourceBytes), std::span<std::uint8_t>(decoded));
    if (!keyColour({decoded[0], decoded[1], decoded[2]}))
        return std::nullopt;
    // The raw value, not the decoded colour, so it can be compared with pixels read at the same
    // size.
    return ground.value;
}

}  // namespace cartscope::scan
