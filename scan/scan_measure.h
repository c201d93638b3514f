#pragma once

// Row-by-row measurements of a picture signal at a candidate width.

#include <cstdint>
#include <span>
#include <vector>

#include "core/pixel_format.h"

namespace cartscope::scan {

// One brightness sample per pixel, smoothed along the row, as the search
// reads decoded pixels (see smoothedLuma).
struct Samples {
    const std::uint8_t* x = nullptr;
    std::uint32_t count = 0;

    Samples from(std::uint32_t first) const { return first < count ? Samples{x + first, count - first} : Samples{}; }
    Samples first(std::uint32_t n) const { return Samples{x, n < count ? n : count}; }
};

// The brightness of each decoded pixel of `conv` (blue, green, red) averaged
// with the `box` - 1 pixels after it (fewer near the end), into `out`, which
// must hold `pixels` samples. Ordered dithering, and the byte pattern of
// wider pixels read in a narrower format, repeat every 2, 4, 8 or 16
// samples; an average over a whole period makes them flat, while an edge
// keeps the full height of its difference at shifts up to `box`. Narrow
// widths need a short box, which leaves rows apart.
void smoothedLuma(const std::uint8_t* conv, std::uint32_t pixels, std::uint32_t box, std::uint8_t* out);

// The whole pixels of `bytes`, decoded in `format` (which must have a
// decoder), smoothed as smoothedLuma smooths with boxes of 1, 4, 8 and 16
// at once, into `raw` and `smoothed` (4, 8, 16), each holding a sample per
// pixel: the same samples, with each pixel decoded, a chunk at a time, and
// its brightness worked out once.
void smoothedLumaInBoxes(std::span<const std::uint8_t> bytes, const PixelFormatInfo& format, std::uint8_t* raw,
                         std::uint8_t* const smoothed[3]);

// The brightness of each whole pixel of `bytes` decoded in `format` (which
// must have a decoder), unsmoothed: one sample per pixel.
std::vector<std::uint8_t> pixelBrightness(std::span<const std::uint8_t> bytes, std::uint16_t format);

// The box that smoothedLuma uses for rows of `width`.
std::uint32_t boxForWidth(std::uint32_t width);

// The rows of width `width` that can be measured: each needs the row below
// it and two samples more.
std::uint32_t measurableRows(Samples samples, std::uint32_t width);

// How much row r resembles row r + 1 compared with the rows shifted by one
// and two samples either way (see notchDepth), once each pair's difference
// in overall brightness is set aside, for `count` rows from
// `firstRow` on, into `out`. Rows that cannot be measured are left out; the
// number written is returned.
std::uint32_t rowNotches(Samples samples, std::uint32_t width, std::uint32_t firstRow, std::uint32_t count,
                         double* out);

// The mean of rowNotches over the first `rows` rows (fewer if fewer exist).
double meanRowNotch(Samples samples, std::uint32_t width, std::uint32_t rows);

// Rewrites `scores` (index = width, 0 unused) so that a width whose score a
// smaller divisor of it (from `smallestDivisor` on) nearly reaches ranks
// below that divisor: a picture also lines up at twice and three times its
// width.
void preferSmallestWidth(std::span<double> scores, std::uint32_t smallestDivisor);

}  // namespace cartscope::scan
