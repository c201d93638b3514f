#pragma once

// What the stages of the image scan hand each other: regions of samples
// that may hold a picture, pictures found in one family's samples, and views
// of ROM bytes kept over all families.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "scan/image_scan.h"

namespace cartscope::scan {

// Each row of a picture must beat unrelated rows by this much.
constexpr double ROW_PRICE = 0.005;
// A row that lines up worse (a thin diagonal line lines up a pixel or two
// to the side) counts no worse than this when finding a picture's extent.
constexpr double ROW_FLOOR = -0.03;

// An ordered dither's thresholds repeat every this many rows and pixels.
constexpr std::uint32_t DITHER_PERIOD = 4;

// A picture has at least this many rows...
constexpr std::uint32_t MIN_ROWS = 4;
// ...and is fully convincing from this many pixels on.
constexpr double FULL_SIZE = 4096;

// Samples where neighbouring blocks proposed one width.
struct Region {
    std::uint32_t width;
    std::uint32_t begin, end;  // pixels
    std::uint32_t margin;      // how far the true edges may lie outside
    double evidence;
    bool unsmoothed = false;  // proposed from the samples before smoothing (UNSMOOTHED_GROUP)
};

// A picture found in one family's samples, counted in its pixels.
struct Found {
    std::uint32_t start = 0;  // pixel of the first row
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    double quality = 0;  // mean row notch
    double fitness = 0;  // how well the format explains the bytes
    double score = 0;
    bool dithered = false;    // its width was told by its dither pattern
    bool smoothOnly = false;  // its width was told only by how short it codes
    bool checkered = false;   // its width was told by the checkerboard of its dither
    bool fewLevels = false;   // it was found only as a small stretch of a few values
    bool savingOnly = false;  // its rows were told only by the bits they save
    bool unsmoothed = false;  // its region was proposed from unsmoothed samples
};

// Whether pixels hold one byte value over and over, as the fill between the
// parts of a ROM does. A flat colour in pixels of two or four bytes seldom
// does, so rows of it are taken for part of a picture.
struct ByteFill {
    std::span<const std::uint8_t> rom;
    std::uint32_t sourceBytes = 1;
    std::uint32_t firstPixel = 0;  // of the samples that pixel numbers count from

    bool covers(std::uint32_t pixel, std::uint32_t count) const
    {
        const std::size_t begin = (std::size_t{firstPixel} + pixel) * sourceBytes;
        const std::size_t end = std::min(rom.size(), begin + std::size_t{count} * sourceBytes);
        return begin < end &&
               std::all_of(rom.begin() + begin, rom.begin() + end, [&](std::uint8_t b) { return b == rom[begin]; });
    }
    std::uint8_t firstByteOf(std::uint32_t pixel) const
    {
        const std::size_t at = (std::size_t{firstPixel} + pixel) * sourceBytes;
        return at < rom.size() ? rom[at] : 0;
    }
    ByteFill from(std::uint32_t pixel) const { return {rom, sourceBytes, firstPixel + pixel}; }
};

// A view of ROM bytes, as a result reports it, with the bytes it covers.
struct Hit {
    ImageHit view;
    double evidence = 0;  // how well the search found it line up; the score is set from the rows' saving
    std::uint32_t romBegin = 0, romEnd = 0;
    double fitness = 0;
    bool dithered = false;    // its format and width show a dither pattern
    bool smoothOnly = false;  // its rows do not line up convincingly, but it codes shortest at its width
    bool checkered = false;   // its format and width show a dither's checkerboard
    bool fewLevels = false;   // it was found only as a small stretch of a few values
    bool savingOnly = false;  // its rows line up only by the bits they save
    bool unsmoothed = false;  // found from a region proposed from unsmoothed samples
    // The most it may score: a view grown by groups of rows
    // (takeInGroupsOfRowsThatSave) scores as it would have without them.
    double scoreCap = std::numeric_limits<double>::infinity();
};

}  // namespace cartscope::scan
