#include "scan/ground.h"

#include <algorithm>
#include <vector>

namespace cartscope::scan {

namespace {

std::uint32_t pixelAt(std::span<const std::uint8_t> bytes, std::size_t pixel, std::uint32_t sourceBytes)
{
    std::uint32_t value = 0;
    for (std::uint32_t b = 0; b < sourceBytes; ++b)
        value = value << 8 | bytes[pixel * sourceBytes + b];
    return value;
}

}  // namespace

Ground commonestPixel(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    const std::size_t pixels = sourceBytes == 0 ? 0 : std::min(bytes.size() / sourceBytes, GROUND_PIXELS_READ);
    if (pixels == 0)
        return {};
    std::vector<std::uint32_t> values(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        values[i] = pixelAt(bytes, i, sourceBytes);
    std::sort(values.begin(), values.end());
    Ground ground;
    std::size_t most = 0;
    for (auto run = values.begin(); run != values.end();) {
        const auto next = std::upper_bound(run, values.end(), *run);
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
    const std::size_t pixels = sourceBytes == 0 ? 0 : bytes.size() / sourceBytes;
    if (pixels == 0)
        return 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        count += pixelAt(bytes, i, sourceBytes) == value;
    return static_cast<double>(count) / static_cast<double>(pixels);
}

}  // namespace cartscope::scan
