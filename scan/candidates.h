#pragma once

// Candidates: where in one family's samples there may be a picture, and at
// which width. The ROM is decoded and reduced to brightness samples, widths
// are proposed block by block by their row notches and grown into regions,
// and dithers, few-level stretches and smooth runs are proposed by their own
// searches.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/decode.h"
#include "scan/finds.h"
#include "scan/progress.h"
#include "scan/scan_dither.h"
#include "scan/scan_measure.h"
#include "scan/scan_smooth.h"

namespace cartscope::scan {

// The widths the search looks at, in groups that share blocks of luma: each
// block holds at least eight rows of the group's widest width, and the group
// reads luma smoothed with the box its widths need (see boxForWidth). Narrow
// rows have few samples, so noise lines up by chance more often in them: a
// block proposes a width when its best stretch of rows reaches the width's
// bar (above what noise, fills, code and compressed data reach in nearly all
// blocks; see WidthGroup::bar).
struct WidthGroup {
    std::uint32_t low, high, block;
    double evidence;

    // The width from which the bar falls as 1 / width (see bar).
    std::uint32_t chanceWidth = high;

    // What a block's best stretch must reach to propose `width`: `evidence`
    // up to `chanceWidth`, and from there on falling as 1 / width, as what
    // noise reaches does. Noise's best stretch in a block holds about
    // block / width rows whose notches each vary as 1 / sqrt(width), so it
    // reaches about sqrt(block / width) / sqrt(width). In random bytes read
    // in each format, the best stretch that one block in a hundred reaches
    // times its width was 2.9 to 4.2 for widths 8-32 (2.5 for 33-128);
    // `chanceWidth` is the width where `evidence` is what one block in a
    // hundred reaches (0.34-0.36 at 12). A bar fixed over 8-32 stood at what
    // one block in a hundred reaches at 12 but above what one in a thousand
    // reaches at 32 (0.14), and turned down 32-wide icons whose blocks reach
    // 0.26-0.28 there. Falling from 12, it found one icon more on the real
    // tuning set; from 10, an icon and a background were lost for an icon
    // and a sheet. The bar of 33-128 falling from 33 ranked one more sheet's
    // width first on the tuning set, but lost a generated 27 x 25 gradient
    // to a reading at 147 in another family; the wider groups' bars stand
    // above noise, whose stretches there seldom beat ROW_PRICE a row.
    constexpr double bar(std::uint32_t width) const
    {
        return width <= chanceWidth ? evidence : evidence * chanceWidth / width;
    }
};
constexpr WidthGroup WIDTH_GROUPS[] = {{SCAN_MIN_WIDTH, 32, 256, 0.36, 12},
                                       {33, 128, 1024, 0.07},
                                       {129, 512, 4096, 0.02},
                                       {513, SCAN_MAX_WIDTH, 8192, 0.015}};
constexpr std::uint32_t LARGEST_BLOCK = 8192;

// The widest rows are proposed from luma smoothed in boxes of 16, where a
// font's strokes or a fine texture are averaged away: their rows line up a
// pixel to either side nearly as well as at their width, and show no notch.
// So these widths are proposed once more from the samples before smoothing
// (marked `unsmoothed`), where noise's notches are far deeper: in 4 MiB of
// random bytes read as CrY, grey and RGB 8-8-8, a block's best stretch
// reached 0.04-0.05 (median), 0.065-0.075 (one block in a hundred) and 0.099
// at most, against 0.007 at most smoothed. The bar stands twice above the
// most; at 0.1 the second seed gained one picture more, for a tenth more of
// the generated 4 MiB ROM's scan time.
constexpr WidthGroup UNSMOOTHED_GROUP = {513, SCAN_MAX_WIDTH, 8192, 0.2};
constexpr std::uint32_t BOXES[] = {4, 8, 16};

// A width is measured at itself and at the two shifts to either side of it.
constexpr std::uint32_t SHIFTS_PER_WIDTH = 5;
// The proposals walk this many neighbouring widths together, and keep the
// shifts of those widths at once.
constexpr std::uint32_t WIDTHS_AT_ONCE = 4;
constexpr std::uint32_t SHIFTS_KEPT = SHIFTS_PER_WIDTH + WIDTHS_AT_ONCE - 1;

// Buffers whose every byte is written before it is read.
template <typename T>
std::unique_ptr<T[]> uninitialised(std::size_t size)
{
    return std::make_unique_for_overwrite<T[]>(size);
}

// The most pixels that `romBytes` of a ROM image hold: one a byte, and no
// more than a whole image's.
constexpr std::size_t mostPixels(std::size_t romBytes)
{
    return std::min<std::size_t>(romBytes, romsize);
}

// The buffers that one worker's family searches of ROM bytes reuse, sized
// for `romBytes` of them (at most a whole ROM image): a scan of a window,
// as `rankWidths` makes, clears and touches no more than the window needs.
struct Workspace {
    std::unique_ptr<std::uint8_t[]> luma[std::size(BOXES)];  // smoothed with each box
    std::unique_ptr<std::uint8_t[]> raw;                     // not smoothed
    std::unique_ptr<std::uint32_t[]> totals;  // running difference totals of one block, SHIFTS_KEPT shifts in fours
    std::unique_ptr<double[]> evidence;       // of each width in one block
    std::unique_ptr<double[]> widthScores;    // of a width and its divisors in one region
    std::unique_ptr<double[]> rows;           // row notches of one region

    explicit Workspace(std::size_t romBytes)
        : luma{uninitialised<std::uint8_t>(mostPixels(romBytes)), uninitialised<std::uint8_t>(mostPixels(romBytes)),
               uninitialised<std::uint8_t>(mostPixels(romBytes))},
          raw(uninitialised<std::uint8_t>(mostPixels(romBytes))),
          totals(uninitialised<std::uint32_t>(std::size_t{SHIFTS_KEPT} * (LARGEST_BLOCK / 8 + 1))),
          evidence(uninitialised<double>(SCAN_MAX_WIDTH + 1)),
          widthScores(uninitialised<double>(SCAN_MAX_WIDTH + 1)),
          rows(uninitialised<double>(mostPixels(romBytes) / SCAN_MIN_WIDTH + 1))
    { }
};

// A width that a block proposes, with the block's evidence for it.
struct BlockWidth {
    std::uint32_t width;
    std::uint32_t block;
    double evidence;
};

// Which of BOXES `box` is.
std::size_t boxIndex(std::uint32_t box);

// The part of a ROM that the viewer reads, and so the scan.
std::span<const std::uint8_t> asViewed(std::span<const std::uint8_t> rom);

// Proposes widths block by block for one group of widths.
std::vector<BlockWidth> proposeWidths(Samples luma, const WidthGroup& group, Workspace& work,
                                      const TaskProgress& progress);

// Proposals of one width in neighbouring blocks, joined into regions; those
// with too little evidence are left out.
std::vector<Region> growRegions(std::vector<BlockWidth> proposals, const WidthGroup& group);

// The cost of proposing the widths of one group, per sample: one running
// total for each shift it compares, and the notch of each row of each width
// (twice over for the widths proposed from unsmoothed samples too).
double proposingCost(const WidthGroup& group);

// Whether a smooth run is a picture at the width that codes it shortest:
// that width beats a typical one clearly, or a little while the rows show
// where they end. A smooth picture of few colour changes along the row
// codes nearly as short at any width.
bool smoothPicture(const scan::RunWidth& fit);

// A picture the dither searches found, as found by the search.
Found foundDither(const scan::DitheredPicture& picture);

// The samples a dithered picture covers, as a region.
Region regionOf(const scan::DitheredPicture& picture);

// A smooth run as a picture at the width `fit` that codes it shortest.
Found foundSmoothRun(const scan::SmoothRun& run, const scan::RunWidth& fit);

}  // namespace cartscope::scan
