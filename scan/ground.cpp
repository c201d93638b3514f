/*
 * Finds the commonest pixel value by sorting a bounded sample and measuring its runs of equals,
 * and counts the share a given value takes.
 */
#include "scan/ground.h"

#include <algorithm>
#include <vector>

#include "scan/scan_code_length.h"

namespace cartscope::scan {

Ground commonestPixel(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    // A pixel size of 0 yields no pixels rather than a division by zero; a trailing partial pixel
    // is dropped.
    const std::size_t pixels = sourceBytes == 0 ? 0 : std::min(bytes.size() / sourceBytes, GROUND_PIXELS_READ);
    if (pixels == 0)
        return {};
    std::vector<std::uint32_t> values(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        values[i] = pixelValue(bytes.data() + i * sourceBytes, sourceBytes);
    std::sort(values.begin(), values.end());
    Ground ground;
    std::size_t most = 0;
    for (auto run = values.begin(); run != values.end();) {
        const auto next = std::upper_bound(run, values.end(), *run);
        // Runs come in ascending order, so a tie keeps the smallest value: 5 5 9 9 gives value 5,
        // share 0.5.
        if (static_cast<std::size_t>(next - run) > most) {
            most = static_cast<std::size_t>(next - run);
            ground.value = *run;
        }
        run = next;
    }
    ground.share = static_cast<double>(most) / static_cast<double>(pixels);
    return ground;
}

double shareOfValue(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t value)
{
    // Without the GROUND_PIXELS_READ cap, this share can differ from commonestPixel's on longer
    // input.
    const std::size_t pixels = sourceBytes == 0 ? 0 : bytes.size() / sourceBytes;
    if (pixels == 0)
        return 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        count += pixelValue(bytes.data() + i * sourceBytes, sourceBytes) == value;
    return static_cast<double>(count) / static_cast<double>(pixels);
}

}  // namespace cartscope::scan
