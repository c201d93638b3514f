#pragma once

// Pictures reduced to a few levels by a 4 x 4 ordered dither. Their rows
// hardly resemble the next row, so the row-to-row search misses them or
// takes them for pictures two or four times as wide; the dither pattern
// itself tells them instead.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "scan/scan_measure.h"

namespace cartscope::scan {

// How much samples `lag` apart differ, against `unrelated` (how much two
// samples taken at random differ); below 0 when there are too few samples.
double lagRatio(Samples samples, std::uint32_t lag, double unrelated);

// How much two of the samples taken at random differ.
double unrelatedDifference(Samples samples);

// Whether the samples (one per pixel, unsmoothed) follow a 2- or 4-pixel
// ordered-dither pattern along the row: neighbours differ more than pixels
// two apart, and those not much less than pixels four apart.
bool orderedDither(Samples raw);

// The width of the dithered picture whose first row starts at the first of
// `raw`, and how convincing it is (a notch depth); {0, 0} when the samples
// show no dither pattern.
std::pair<std::uint32_t, double> ditheredViewWidth(Samples raw);

// The width at which rows of `raw` show the steps of a dither best, and how
// convincingly (a notch depth); {0, 0} when no width shows them. Unlike
// ditheredViewWidth, the samples need not fill a block of the search.
std::pair<std::uint32_t, double> ditherStepsWidth(Samples raw);

// How clearly rows of `width` show the steps of a 4 x 4 ordered dither: a
// pixel is more like the ones below and to either side of it than like the
// one just below, and rows two and four apart line up. 0 when they do not, or
// when there are too few samples to tell.
double ditherStepsAt(Samples raw, std::uint32_t width);

// Whether `bytes`, taken for dithered pixels of `sourceBytes` bytes, are
// rather smooth pixels of a wider format: wider pixels read in a narrower
// format alternate between their parts much as a dither alternates.
bool smoothInWiderPixels(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes);

// How strongly rows of `width` show the checkerboard an ordered dither
// leaves, from 0 (not at all) to 1: each sample is set off against its two
// neighbours in the row, and the sign of that flips from sample to sample
// and from row to row. It is 0 too when few samples differ from their
// neighbours, or when the rows do not take turns in sign, as they do not
// where wider pixels read in a narrower format repeat along the row. Only
// the picture's own width shows it among its multiples and even divisors.
double checkerboardStrength(Samples raw, std::uint32_t width);

struct DitheredPicture {
    std::uint32_t start = 0;  // sample of the first row
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    double score = 0;
};

// Looks through `raw` (one unsmoothed sample per pixel of a whole ROM) for
// stretches whose rows of an even width show a dither's checkerboard, as
// pictures dithered to many levels do that show neither the dither along
// the row nor rows that line up, and for each the picture's width and
// extent, appended to `out`.
void findCheckeredPictures(Samples raw, std::vector<DitheredPicture>& out);

// The stretches [begin, end) of `raw` (one unsmoothed sample per pixel of a
// whole ROM) that may hold a picture dithered to a few levels, too small to
// fill a block of findDitheredPictures: they take few brightness values,
// changing often, where code, compressed data and noise take many.
std::vector<std::pair<std::uint32_t, std::uint32_t>> fewLevelStretches(Samples raw);

// The dithered picture in the stretch [begin, end) of `raw`, when its rows
// show a dither's steps at some width; none for a stretch too short to tell
// (under 64 samples) or not inside `raw`.
std::optional<DitheredPicture> fewLevelPicture(Samples raw, std::uint32_t begin, std::uint32_t end);

// Looks through `raw` (one unsmoothed sample per pixel of a whole ROM) for
// stretches that show an ordered-dither pattern, and for each the width
// and extent of the picture, appended to `out`.
// Blocks of samples are looked at from the start and, when `halfBlockOn`,
// again half a block on among what is left, so that a picture of about a
// block's size fills one of them.
void findDitheredPictures(Samples raw, std::vector<DitheredPicture>& out, bool halfBlockOn);

}  // namespace cartscope::scan
