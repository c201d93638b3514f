#include "scan/scan_smooth.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "scan/scan_dither.h"
#include "scan/scan_profile.h"

namespace cartscope::scan {
namespace {

// Runs are told window by window: a window is smooth when at most
// MOST_LARGE_STEPS of its samples step by more than SMALL_STEP from the one
// before, flat when none steps at all, and rough otherwise.
constexpr std::uint32_t WINDOW = 8;
constexpr int SMALL_STEP = 6;
constexpr int MOST_LARGE_STEPS = 3;
// A run goes on over this many rough windows in a row (a picture's own
// texture is rough here and there)...
constexpr std::uint32_t MOST_ROUGH_WINDOWS = 1;
// ...and ends at a flat stretch this long, which is fill between pictures.
constexpr std::uint32_t LONG_FLAT = 1024;
// A run is at least this long, and at least this share of it is smooth windows.
constexpr std::uint32_t SHORTEST_RUN = 64;
constexpr double LEAST_SMOOTH_SHARE = 0.1;

// A run's width is found from at most this many of its first samples...
constexpr std::uint32_t CODED_SAMPLES = 8192;
// ...among the widths whose rows differ least from the row above, this many
// of them, each coded in full...
constexpr std::size_t CANDIDATE_WIDTHS = 48;
// ...and compared with the middle one of the coding lengths at this many
// widths spread over the range.
constexpr std::uint32_t TYPICAL_WIDTHS = 9;
constexpr std::uint32_t FEWEST_ROWS = 3;
// A row's end stands out when at one place of the row at least this share of
// the rows step by more than this many times the mean step.
constexpr double ROW_END_SHARE = 1.0 / 3;
constexpr double ROW_END_STANDOUT = 2;

enum class Window { Rough, Flat, Smooth };

Window classify(const std::uint8_t* x)
{
    int large = 0;
    bool flat = true;
    for (std::uint32_t i = 0; i < WINDOW; ++i) {
        const int step = std::abs(int{x[i]} - int{x[std::ptrdiff_t(i) - 1]});
        large += step > SMALL_STEP;
        flat = flat && step == 0;
    }
    return flat ? Window::Flat : large <= MOST_LARGE_STEPS ? Window::Smooth : Window::Rough;
}

// Bits per pixel to code `bytes` as rows of `width` pixels, over the whole rows.
double bitsPerPixel(std::span<const std::uint8_t> bytes, const FieldLayout& layout, std::uint32_t width)
{
    const std::size_t rows = bytes.size() / layout.sourceBytes / width;
    const std::size_t pixels = rows * width;
    return codeLength(bytes.first(pixels * layout.sourceBytes), width, layout) / double(pixels);
}

}  // namespace

std::vector<SmoothRun> findSmoothRuns(Samples samples)
{
    std::vector<SmoothRun> runs;
    bool open = false;
    SmoothRun run;
    std::uint32_t smoothWindows = 0, roughWindows = 0, flatSamples = 0;
    const auto close = [&] {
        const std::uint32_t length = run.end - run.begin;
        if (open && length >= SHORTEST_RUN && double(smoothWindows) * WINDOW >= LEAST_SMOOTH_SHARE * length)
            runs.push_back(run);
        open = false;
    };
    // Each window is compared with the sample before it, so the first starts one window in.
    for (std::uint32_t at = WINDOW; std::uint64_t{at} + WINDOW <= samples.count; at += WINDOW) {
        switch (classify(samples.x + at)) {
        case Window::Flat:
            flatSamples += WINDOW;
            if (flatSamples >= LONG_FLAT)
                close();
            break;
        case Window::Smooth:
            if (!open) {
                open = true;
                run.begin = at;
                smoothWindows = 0;
            }
            ++smoothWindows;
            run.end = at + WINDOW;
            roughWindows = flatSamples = 0;
            break;
        case Window::Rough:
            if (++roughWindows > MOST_ROUGH_WINDOWS)
                close();
            flatSamples = 0;
            break;
        }
    }
    close();
    return runs;
}

RunWidth smoothRunWidth(std::span<const std::uint8_t> bytes, const FieldLayout& layout, Samples samples,
                        std::uint32_t lowest, std::uint32_t highest)
{
    // Dithered pixels code shortest a few periods of their pattern apart,
    // whatever the picture's width.
    if (layout.sourceBytes == 0 || lowest == 0 || orderedDither(samples))
        return {};
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>({samples.count, CODED_SAMPLES, bytes.size() / layout.sourceBytes}));
    highest = std::min(highest, count / FEWEST_ROWS);
    if (highest < lowest)
        return {};
    bytes = bytes.first(std::size_t{count} * layout.sourceBytes);

    // Coding is slow; the widths whose rows differ least from the row above
    // are the ones worth coding.
    std::vector<std::pair<double, std::uint32_t>> nearest;
    for (std::uint32_t width = lowest; width <= highest; ++width)
        nearest.emplace_back(double(differenceSum(samples.x, count - width, width)) / (count - width), width);
    const std::size_t candidates = std::min(CANDIDATE_WIDTHS, nearest.size());
    std::partial_sort(nearest.begin(), nearest.begin() + std::ptrdiff_t(candidates), nearest.end());

    RunWidth best;
    double bestBits = 0;
    for (std::size_t i = 0; i < candidates; ++i) {
        const double bits = bitsPerPixel(bytes, layout, nearest[i].second);
        if (best.width == 0 || bits < bestBits) {
            best.width = nearest[i].second;
            bestBits = bits;
        }
    }

    double typical[TYPICAL_WIDTHS];
    for (std::uint32_t i = 0; i < TYPICAL_WIDTHS; ++i)
        typical[i] = bitsPerPixel(bytes, layout, lowest + (highest - lowest) * (2 * i + 1) / (2 * TYPICAL_WIDTHS));
    std::nth_element(typical, typical + TYPICAL_WIDTHS / 2, typical + TYPICAL_WIDTHS);
    const double middle = typical[TYPICAL_WIDTHS / 2];
    best.gain = middle > 0 ? std::max(0.0, (middle - bestBits) / middle) : 0;
    best.rowEnds = rowEndsStandOut(samples.first(count), best.width);
    return best;
}

bool rowEndsStandOut(Samples samples, std::uint32_t width)
{
    const std::uint32_t rows = width < 2 ? 0 : samples.count / width;
    if (rows < FEWEST_ROWS)
        return false;
    const std::uint32_t count = rows * width;
    double total = 0;
    for (std::uint32_t i = 0; i + 1 < count; ++i)
        total += std::abs(int{samples.x[i + 1]} - int{samples.x[i]});
    const double large = ROW_END_STANDOUT * total / (count - 1) + 1;
    // How many rows take a large step at each place, the step out of a row
    // counted at its last place.
    std::vector<std::uint32_t> largeSteps(width, 0);
    for (std::uint32_t i = 0; i + 1 < count; ++i)
        largeSteps[i % width] += std::abs(int{samples.x[i + 1]} - int{samples.x[i]}) > large;
    return *std::max_element(largeSteps.begin(), largeSteps.end()) >= ROW_END_SHARE * rows;
}

}  // namespace cartscope::scan
