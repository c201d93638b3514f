#include "scan/image_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "core/cry_tables.h"
#include "core/decode.h"
#include "core/pixel_format.h"
#include "scan/scan_code_length.h"
#include "scan/scan_dither.h"
#include "scan/scan_measure.h"
#include "scan/scan_profile.h"
#include "scan/scan_smooth.h"
#include "scan/signed_samples.h"

namespace cartscope {
namespace {

using scan::Samples;

// ---------------------------------------------------------------- tuning

// A difference this small per sample counts as nothing.
constexpr double SOFTENING_PER_SAMPLE = 0.1;
// Luma rows whose unrelated pixels differ less than this are flat fill.
constexpr double FLAT_CONTRAST = 1.5;
// A block proposes at most this many widths.
constexpr int WIDTHS_PER_BLOCK = 3;
// Blocks of one width with at most this many others between them form a region.
constexpr std::uint32_t BLOCK_GAP = 2;
// A region needs this many times a block's evidence, summed over its blocks,
// to be examined.
constexpr double REGION_EVIDENCE = 1.5;
// At most this many regions of one format are examined, the best first.
constexpr std::size_t REGIONS_EXAMINED = 600;
// Each row of a picture must beat unrelated rows by this much.
constexpr double ROW_PRICE = 0.005;
// A row that lines up worse (a thin diagonal line lines up a pixel or two
// to the side) counts no worse than this when finding a picture's extent.
constexpr double ROW_FLOOR = -0.03;
// A picture's rows must resemble each other on average by at least this much.
constexpr double PICTURE_QUALITY = 0.02;
// At most this many bytes are coded to compare two views.
constexpr std::uint32_t MOST_CODED_BYTES = 262144;
// A CrY and an RGB 5-5-x view of the same bytes that code within this share
// of each other are told apart by their colours instead.
constexpr double CLOSE_CODING_SHARE = 0.05;
// A dither's CrY intensities and its RGB channels are told apart by how
// many values they take when these counts differ by this many or more.
constexpr std::size_t LEVELS_APART = 2;
// Of a CrY and an RGB 5-5-x view that code alike, the one with more small
// steps is the picture's when it has this many more, and this share more.
constexpr std::uint32_t LEAST_MORE_STEPS = 2;
constexpr double MORE_STEPS_SHARE = 1.2;
// Pixels of this many of the eight pure colours, and no others, are RGB.
constexpr int PURE_COLOURS = 3;
// Walking back to a picture's first pixel goes by this many samples while
// they differ from those a row below by at most the larger of the floor and
// the factor times the picture's typical difference.
constexpr std::uint32_t START_WINDOW = 4;
constexpr std::uint32_t START_ROWS = 2;
constexpr double START_DIFFERENCE_FLOOR = 4.0;
constexpr double START_DIFFERENCE_FACTOR = 2.5;
// More rows than this all alike, one after another, are fill, not a
// picture, unless their value takes up this share of the picture.
constexpr double BACKGROUND_SHARE = 0.1;
constexpr std::uint32_t MOST_FLAT_ROWS = 8;
// A row is background when this share of it lies within this much of the
// typical value of the picture row next to it.
constexpr double BACKGROUND_ROW_SHARE = 0.75;
constexpr int BACKGROUND_STEP = 12;
// A picture has at least this many rows...
constexpr std::uint32_t MIN_ROWS = 4;
// ...and is fully convincing from this many pixels on.
constexpr double FULL_SIZE = 4096;
// Widths are ranked on the first rows of the view: as many as make this many
// samples, from 16 to RANKED_ROWS rows.
constexpr std::uint32_t RANKED_SAMPLES = 16384;
constexpr std::uint32_t RANKED_ROWS = 64;
// A narrow width must keep this share of its notch with a box of 16.
constexpr double WIDE_BOX_SHARE = 0.25;
// Telling a dithered view's width reads at most this many samples.
constexpr std::uint32_t DITHER_SAMPLES = 16384;
// How far beyond the blocks that proposed a width its picture may extend.
constexpr std::uint32_t SEARCHED_ROWS = 256;
constexpr std::uint32_t SEARCHED_SAMPLES = 65536;
// A smooth run is a picture when the width that codes it shortest beats a
// typical width by this share. A picture known only by its smoothness is
// less certain than one whose rows line up: its score is this share of the
// gain, grown with its size like any other.
constexpr double SMOOTH_GAIN = 0.05;
constexpr double SMOOTH_SCORE_SHARE = 0.1;
// A smooth run whose rows show where they end needs only this much gain.
constexpr double LEAST_SMOOTH_GAIN = 0.01;
// A view starts with a smooth run when the run begins this close to its start.
constexpr std::uint32_t SMOOTH_START_SLACK = 16;
// A row below or above a picture joins it when it differs from its
// neighbour by less than this per sample.
constexpr double JOINING_ROW = 2.0;
// ...or by less than this share of how much it differs from unrelated samples.
constexpr double JOINING_SHARE = 0.6;

// A row is all of one value when its samples differ by at most this much.
constexpr int FLAT_ROW_SPREAD = 2;
// Rows of one value above a picture are a fill before it unless a sample of
// the picture's next rows comes this close to that value...
constexpr int FILL_VALUE_NEAR = 4;
// ...in the first this many rows below the one where the picture's values
// begin (that row may still begin with the fill).
constexpr std::uint32_t ROWS_CHECKED_FOR_FILL = 2;

// A view whose rows show no dither checkerboard is taken for a dithered
// picture in a format of as many bytes a pixel or fewer, at a half or a
// quarter of its row, when that shows one at least this strong...
constexpr double CHECKERBOARD_STRENGTH = 0.7;
// ...told from at most this many pixels, or, at the start of a view, this
// many rows.
constexpr std::uint32_t CHECKERBOARD_SAMPLES = 16384;
constexpr std::uint32_t CHECKERED_ROWS = 8;
// ...or, at an odd width, whose rows show a dither's steps this clearly,
// told at the start of a view from this many rows.
constexpr double DITHER_STEPS = 0.1;
constexpr std::uint32_t STEPPED_ROWS = 16;
// A picture whose pixels are clear (all bytes zero) around a figure, one
// stretch of the figure to a row, is refitted to the width at which those
// stretches keep their centre, when it is at most this far from its own...
constexpr std::uint32_t CENTRE_REACH = 12;
// ...and at least this many rows' stretches, this share of them, agree.
constexpr std::size_t CENTRED_ROWS = 4;
constexpr double CENTRED_SHARE = 0.6;
// A view's figure is looked for in this many rows from its start.
constexpr std::size_t CENTRED_VIEW_ROWS = 32;
// A picture whose neighbouring pixels differ at no more than this share of
// places is of flat colours; its width is told by where they change, from
// at least and at most this many changes...
constexpr double FLAT_CHANGE_SHARE = 0.3;
constexpr std::size_t LEAST_CHANGES = 8, MOST_CHANGES = 4096;
// ...as the width at which at least this share of the changes have another
// one a row on, this many times as many as at the width found; a divisor
// with this share of its changes lined up is taken instead.
constexpr double LEAST_CHANGES_LINED_UP = 0.5;
constexpr double CHANGES_LINED_UP_FACTOR = 1.3;
constexpr double CHANGE_DIVISOR_SHARE = 0.75;
// A view is refitted a pixel narrower or wider when its rows differ from the
// next by less than this share of what they differ at its own width.
constexpr double NEARBY_ROWS_SHARE = 0.9;

// Once a view has taken in the rows around it, its changes may line up
// better up to this many pixels to either side of its width.
constexpr std::uint32_t CHANGES_REACH_AFTER_ROWS = 1;
// How many pixels to either side of a view's width its rows may show where
// they end instead: one for every ROW_END_REACH_SHARE pixels of its width,
// at least the first figure and at most the last.
constexpr std::uint32_t ROW_END_REACH = 2;
constexpr std::uint32_t ROW_END_REACH_SHARE = 40;
constexpr std::uint32_t WIDEST_ROW_END_REACH = 8;

// A row just above or below a view goes on from the view's row beside it,
// and joins the view, when at least this share of its pixels are within
// ROW_NEAR of the brightness of those beside them.
constexpr double GOING_ON_NEAR_SHARE = 0.5;
constexpr int ROW_NEAR = 12;
// A picture's rows go on across at most this many rows unlike them, in
// views at least this wide.
constexpr std::uint32_t ROWS_ACROSS_A_LINE = 2;
constexpr std::uint32_t LINE_SKIPPING_WIDTH = 24;
constexpr std::uint32_t DITHER_PERIOD = 4;

// Rows at a view's top that do not go on into the next are left out of it,
// up to MOST_DROPPED_ROWS of them, when the view's rows below typically have
// at least GOING_ON_SHARE of their pixels near those of the next.
constexpr std::uint32_t MOST_DROPPED_ROWS = 8;
constexpr std::uint32_t TYPICAL_ROWS = 16;
constexpr double GOING_ON_SHARE = 0.8;
// `rankWidths` scans this many bytes from the view's start.
constexpr std::size_t SCANNED_VIEW_BYTES = 640 * 1024;
// A picture is 32-bit when one byte of its pixels keeps one value in this
// share of them; a row at its top or bottom where more than this share of
// them do not is taken for the bytes around it.
constexpr double UNUSED_KEPT_SHARE = 0.8;
constexpr double FOREIGN_UNUSED_SHARE = 0.25;

// The widths the search looks at, in groups that share blocks of luma: each
// block holds at least eight rows of the group's widest width, and the group
// reads luma smoothed with the box its widths need (see boxForWidth). Narrow
// rows have few samples, so noise lines up by chance more often in them: a
// block proposes a width when its best stretch of rows reaches `evidence`
// (above what noise, fills, code and compressed data reach in nearly all
// blocks).
struct WidthGroup {
    std::uint32_t low, high, block;
    double evidence;
};
constexpr WidthGroup WIDTH_GROUPS[] = {
    {SCAN_MIN_WIDTH, 32, 256, 0.36}, {33, 128, 1024, 0.07}, {129, 512, 4096, 0.02}, {513, SCAN_MAX_WIDTH, 8192, 0.015}};
constexpr std::uint32_t LARGEST_BLOCK = 8192;
constexpr std::uint32_t BOXES[] = {4, 8, 16};

std::size_t boxIndex(std::uint32_t box)
{
    return box == 4 ? 0 : box == 8 ? 1 : 2;
}

// A width is measured at itself and at the two shifts to either side of it.
constexpr std::uint32_t SHIFTS_PER_WIDTH = 5;

// ---------------------------------------------------------------- formats

// Formats that decode the same bytes per pixel in nearly the same way are
// searched once; which of them fits is decided from the bits they differ in.
struct Family {
    std::uint16_t members[2];

    constexpr bool has(std::uint16_t format) const { return format == members[0] || format == members[1]; }
};
constexpr Family FAMILIES[] = {
    {{FMT_CRY_8_8, FMT_CRY_8_7}},
    {{FMT_RGB_5_5_6, FMT_RGB_5_5_5}},
    {{FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD}},
    {{FMT_PAL_8, 0}},
};
constexpr const Family& CRY = FAMILIES[0];
constexpr const Family& RGB_5_5_X = FAMILIES[1];

struct FamilyTask {
    std::uint16_t searched = 0;
    std::uint16_t alternative = 0;  // the other member, when it was asked for too
    std::uint32_t sourceBytes = 0;
};

bool asked(const std::vector<std::uint16_t>& formats, std::uint16_t code)
{
    return code != 0 && (formats.empty() || std::find(formats.begin(), formats.end(), code) != formats.end());
}

std::vector<FamilyTask> familyTasks(const std::vector<std::uint16_t>& formats)
{
    std::vector<FamilyTask> tasks;
    for (const Family& family : FAMILIES) {
        const bool first = asked(formats, family.members[0]);
        const bool second = asked(formats, family.members[1]);
        if (!first && !second)
            continue;
        FamilyTask task;
        task.searched = first ? family.members[0] : family.members[1];
        task.alternative = first && second ? family.members[1] : 0;
        task.sourceBytes = findFormat(task.searched)->sourceBytes;
        tasks.push_back(task);
    }
    // The biggest searches first, so that two workers finish together.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const FamilyTask& a, const FamilyTask& b) { return a.sourceBytes < b.sourceBytes; });
    return tasks;
}

// ---------------------------------------------------------------- working memory

// Buffers whose every byte is written before it is read.
template <typename T>
std::unique_ptr<T[]> uninitialised(std::size_t size)
{
    return std::make_unique_for_overwrite<T[]>(size);
}

struct Workspace {
    std::vector<std::uint8_t> conv;                          // zeroed once; decoding clears what it must
    std::unique_ptr<std::uint8_t[]> luma[std::size(BOXES)];  // smoothed with each box
    std::unique_ptr<std::uint8_t[]> raw;                     // not smoothed
    std::unique_ptr<std::uint32_t[]> totals;                 // running difference totals of one block, five shifts
    std::unique_ptr<double[]> evidence;                      // of each width in one block
    std::unique_ptr<double[]> widthScores;                   // of a width and its divisors in one region
    std::unique_ptr<double[]> rows;                          // row notches of one region
    std::size_t convZeroFrom = 0;                            // `conv` is zero from here on

    Workspace()
        : conv(DECODED_CAPACITY),
          luma{uninitialised<std::uint8_t>(romsize), uninitialised<std::uint8_t>(romsize),
               uninitialised<std::uint8_t>(romsize)},
          raw(uninitialised<std::uint8_t>(romsize)),
          totals(uninitialised<std::uint32_t>(std::size_t{SHIFTS_PER_WIDTH} * (LARGEST_BLOCK / 8 + 1))),
          evidence(uninitialised<double>(SCAN_MAX_WIDTH + 1)),
          widthScores(uninitialised<double>(SCAN_MAX_WIDTH + 1)),
          rows(uninitialised<double>(romsize / SCAN_MIN_WIDTH + 1))
    { }
};

// Decodes `rom` as the viewer does and returns the number of pixels.
std::uint32_t decodePixels(std::uint16_t format, std::span<const std::uint8_t> rom, Workspace& work)
{
    const auto limit = decodeRom(format, rom, work.conv, work.convZeroFrom);
    work.convZeroFrom = limit ? *limit : 0;
    return limit ? *limit / 3 : 0;
}

// ---------------------------------------------------------------- progress

// Where a family search stands, as shares of its work, step by step:
// decoding and smoothing take about the first 5%, proposing widths about
// the next 45%, finding smooth runs and dithered pictures about 2%,
// examining the regions about 23%, the checkerboard search and the few-level
// search 5% each, fitting widths to smooth runs the rest (timed on generated
// 4 MiB ROMs; they only make the reported share rise evenly).
constexpr double DECODED_SHARE = 0.05;
constexpr double PROPOSED_SHARE = 0.5;
constexpr double RUNS_FOUND_SHARE = 0.505;
constexpr double DITHER_FOUND_SHARE = 0.52;
constexpr double EXAMINED_SHARE = 0.75;
constexpr double CHECKERED_SHARE = 0.8;
constexpr double FEW_LEVELS_SHARE = 0.85;
// The family searches' share of the whole scan; keeping the distinct hits,
// refitted, is the rest (measured likewise).
constexpr double SEARCHED_SHARE = 0.95;
// Of the rest, refitting the hits kept takes about two thirds, and finding
// second readings of their bytes the last third.
constexpr double REFITTED_SHARE = 0.983;
// A family search calls the hook when it has gone this much further since
// its last call: about every 2 ms of a 2-second scan, so that a stop takes
// effect within a few milliseconds and the calls cost nothing measurable.
constexpr double REPORT_STEP = 0.001;

// Thrown out of the loops when the hook asked the scan to stop.
struct Stopped { };

// Tells ScanOptions::progress how far the scan is, one call at a time and
// with rising shares, and remembers when it asked the scan to stop.
class Progress {
public:
    Progress(const std::function<bool(double)>& hook, std::size_t tasks) : hook_(hook), tasks_(tasks) { }

    // Family search `task` has done `share` of its own work. Throws Stopped
    // when the hook asked the scan to stop.
    void taskAt(std::size_t task, double share)
    {
        if (!hook_)
            return;
        TaskShare& done = tasks_[task];
        if (share < done.reported + REPORT_STEP && share < 1)
            return;
        done.reported = share;
        done.share.store(share, std::memory_order_relaxed);
        double total = 0;
        for (const TaskShare& t : tasks_)
            total += t.share.load(std::memory_order_relaxed);
        scanAt(SEARCHED_SHARE * total / double(tasks_.size()));
    }

    // The whole scan has done `share` of its work. Throws Stopped when the
    // hook asked the scan to stop.
    void scanAt(double share)
    {
        if (!hook_)
            return;
        const std::lock_guard lock(mutex_);
        if (!stopped_ && share > reported_) {
            reported_ = share;
            stopped_ = !hook_(share);
        }
        if (stopped_)
            throw Stopped{};
    }

private:
    struct TaskShare {
        std::atomic<double> share{0};  // as the task's worker last reported it
        double reported = 0;           // touched only by the task's worker
    };

    const std::function<bool(double)>& hook_;
    std::vector<TaskShare> tasks_;
    std::mutex mutex_;
    double reported_ = -1;  // the share of the last call
    bool stopped_ = false;
};

// The share of one family search's work from `from` to `to`, handed down
// to a loop of it.
struct TaskProgress {
    Progress& progress;
    std::size_t task;
    double from = 0, to = 1;

    // The loop has done `part` (0 to 1) of its share.
    void at(double part) const { progress.taskAt(task, from + (to - from) * part); }
    TaskProgress part(double partFrom, double partTo) const
    {
        return {progress, task, from + (to - from) * partFrom, from + (to - from) * partTo};
    }
};

// ---------------------------------------------------------------- blocks

struct BlockWidth {
    std::uint32_t width;
    std::uint32_t block;
    double evidence;
};

// How well every width of `group` lines up in the block of luma at `x`: the
// best stretch of its rows' notch depths (less ROW_PRICE each), from the
// running totals of each shift. Only the five shifts of the width at hand
// are kept, in turn, so that they stay in the cache between being written
// and being read.
void blockEvidence(const std::uint8_t* x, const WidthGroup& group, Workspace& work)
{
    const std::uint32_t groups = group.block / 8 + 1;
    const auto totalsOf = [&](std::uint32_t shift) {
        return &work.totals[std::size_t{shift % SHIFTS_PER_WIDTH} * groups];
    };
    for (std::uint32_t shift = group.low - 2; shift < group.low + 2; ++shift)
        scan::runningDifferenceTotals(x, group.block, shift, totalsOf(shift));

    for (std::uint32_t width = group.low; width <= group.high; ++width) {
        scan::runningDifferenceTotals(x, group.block, width + 2, totalsOf(width + 2));
        // The best stretch, not the mean, so that a short picture among
        // other data in the block still shows.
        const std::uint32_t rows = group.block / width;
        double best = 0, running = 0;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t from = r * width / 8, to = (r + 1) * width / 8;
            double sums[5];
            for (int offset = -2; offset <= 2; ++offset) {
                const std::uint32_t* totals = totalsOf(width + offset);
                sums[offset + 2] = totals[to] - totals[from];
            }
            const double notch = scan::notchDepth(sums, width, SOFTENING_PER_SAMPLE * (to - from) * 8);
            running = std::max(0.0, running + std::max(notch, ROW_FLOOR) - ROW_PRICE);
            best = std::max(best, running);
        }
        work.evidence[width] = best;
    }
}

void collectBlockWidths(const WidthGroup& group, std::uint32_t block, const Workspace& work,
                        std::vector<BlockWidth>& out)
{
    BlockWidth best[WIDTHS_PER_BLOCK] = {};
    for (std::uint32_t width = group.low; width <= group.high; ++width) {
        const double evidence = work.evidence[width];
        if (evidence < group.evidence || evidence <= best[WIDTHS_PER_BLOCK - 1].evidence)
            continue;
        int at = WIDTHS_PER_BLOCK - 1;
        while (at > 0 && best[at - 1].evidence < evidence) {
            best[at] = best[at - 1];
            --at;
        }
        best[at] = {width, block, evidence};
    }
    for (const BlockWidth& b : best)
        if (b.width != 0)
            out.push_back(b);
}

// Proposes widths block by block for one group of widths.
std::vector<BlockWidth> proposeWidths(Samples luma, const WidthGroup& group, Workspace& work,
                                      const TaskProgress& progress)
{
    const std::uint32_t pixels = luma.count;
    std::vector<BlockWidth> proposals;
    const std::uint64_t needed = std::uint64_t{group.block} + group.high + 2 + 16;
    for (std::uint32_t block = 0; std::uint64_t{block} * group.block + needed <= pixels; ++block) {
        progress.at(double(block) * group.block / pixels);
        const std::uint8_t* x = luma.x + std::size_t{block} * group.block;
        scan::Histogram histogram;
        histogram.add({x, group.block});
        if (histogram.meanPairDifference() < FLAT_CONTRAST)
            continue;
        blockEvidence(x, group, work);
        collectBlockWidths(group, block, work, proposals);
    }
    return proposals;
}

// ---------------------------------------------------------------- regions

struct Region {
    std::uint32_t width;
    std::uint32_t begin, end;  // pixels
    std::uint32_t margin;      // how far the true edges may lie outside
    double evidence;
};

std::vector<Region> growRegions(std::vector<BlockWidth> proposals, const WidthGroup& group)
{
    std::sort(proposals.begin(), proposals.end(), [](const BlockWidth& a, const BlockWidth& b) {
        return a.width != b.width ? a.width < b.width : a.block < b.block;
    });
    std::vector<Region> regions;
    for (std::size_t i = 0; i < proposals.size();) {
        std::size_t j = i + 1;
        double evidence = proposals[i].evidence;
        while (j < proposals.size() && proposals[j].width == proposals[i].width &&
               proposals[j].block - proposals[j - 1].block <= BLOCK_GAP + 1)
            evidence += proposals[j++].evidence;
        if (evidence >= REGION_EVIDENCE * group.evidence)
            regions.push_back({proposals[i].width, proposals[i].block * group.block,
                               proposals[j - 1].block * group.block + group.block, group.block, evidence});
        i = j;
    }
    return regions;
}

// ---------------------------------------------------------------- examining a region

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
};

// The width among `width` and those one and two away whose rows line up best.
std::uint32_t bestNearbyWidth(Samples samples, std::uint32_t width)
{
    std::uint32_t best = width;
    double bestScore = scan::meanRowNotch(samples, width, samples.count / width);
    for (const std::uint32_t other : {width - 2, width - 1, width + 1, width + 2}) {
        if (other < SCAN_MIN_WIDTH || other > SCAN_MAX_WIDTH)
            continue;
        const double score = scan::meanRowNotch(samples, other, samples.count / other);
        if (score > bestScore) {
            bestScore = score;
            best = other;
        }
    }
    return best;
}

// The smallest width among `width` and its divisors that explains the rows
// nearly as well as `width` does; 0 when the rows do not line up at `width`.
std::uint32_t smallestExplainingWidth(Samples samples, std::uint32_t width, double* scratch)
{
    const std::span<double> scores(scratch, width + 1);
    std::fill(scores.begin(), scores.end(), 0.0);
    scores[width] = scan::meanRowNotch(samples, width, samples.count / width);
    for (std::uint32_t divisor = 4; divisor * 2 <= width; ++divisor)
        if (width % divisor == 0)
            scores[divisor] = scan::meanRowNotch(samples, divisor, samples.count / divisor);
    scan::preferSmallestWidth(scores, 4);
    // Rows that do not line up at the width itself are not a picture at it.
    if (scores[width] <= 0)
        return 0;
    std::uint32_t best = width;
    for (std::uint32_t w = 4; w < width; ++w)
        if (width % w == 0 && scores[w] > scores[best])
            best = w;
    return best;
}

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

// The run of rows with the most evidence of lining up: the best-scoring
// stretch of (notch - ROW_PRICE), as [first, end).
std::pair<std::uint32_t, std::uint32_t> bestStretch(const double* notches, std::uint32_t count, const ByteFill& fill,
                                                    std::uint32_t width)
{
    double best = 0, running = 0;
    std::uint32_t bestFirst = 0, bestEnd = 0, first = 0, flat = 0;
    for (std::uint32_t r = 0; r < count; ++r) {
        // Rows exactly like the next, many in a row, are a fill between pictures.
        flat = notches[r] == 0 && fill.covers(r * width, width) ? flat + 1 : 0;
        if (running <= 0 || flat > MOST_FLAT_ROWS) {
            running = 0;
            first = r;
        }
        running += std::max(notches[r], ROW_FLOOR) - ROW_PRICE;
        if (running > best) {
            best = running;
            bestFirst = first;
            bestEnd = r + 1;
        }
    }
    return {bestFirst, bestEnd};
}

// The mean |a - b| per sample between the rows that start at samples a < b.
double rowDifference(Samples samples, std::uint32_t a, std::uint32_t b, std::uint32_t width)
{
    return double(scan::differenceSum(samples.x + a, width, b - a)) / width;
}

bool allZero(Samples samples, std::uint32_t first, std::uint32_t count)
{
    return std::all_of(samples.x + first, samples.x + first + count, [](std::uint8_t v) { return v == 0; });
}

// How much the rows that start at samples a < b differ per sample once
// their difference in overall brightness is set aside.
double rowChange(Samples samples, std::uint32_t a, std::uint32_t b, std::uint32_t width)
{
    return double(scan::differenceSumAroundMean(samples.x + a, width, b - a)) / width;
}

// Whether the row of `width` starting at sample a continues into the one
// below it: it is nearly the same, or far more like it than like the
// samples half a row further on.
bool continuesBelow(Samples samples, std::uint32_t a, std::uint32_t width)
{
    if (allZero(samples, a, width) || allZero(samples, a + width, width))
        return false;
    const double below = rowChange(samples, a, a + width, width);
    if (below < JOINING_ROW)
        return true;
    const std::uint32_t unrelated = width + width / 2 + 1;
    if (std::uint64_t{a} + unrelated + width > samples.count)
        return false;
    return below < JOINING_SHARE * rowChange(samples, a, a + unrelated, width);
}

// Whether most of the row at sample a lies near the typical value of the
// row at b: background around a shape rather than fill or noise.
bool mostlyBackground(Samples samples, std::uint32_t a, std::uint32_t b, std::uint32_t width)
{
    std::uint32_t bins[256] = {};
    for (std::uint32_t i = 0; i < width; ++i)
        ++bins[samples.x[b + i]];
    std::uint32_t median = 0;
    for (std::uint32_t seen = bins[0]; seen * 2 < width; seen += bins[++median]) {
    }
    const auto near = std::count_if(samples.x + a, samples.x + a + width,
                                    [&](std::uint8_t v) { return std::abs(int{v} - int(median)) <= BACKGROUND_STEP; });
    return double(near) >= BACKGROUND_ROW_SHARE * width;
}

// Takes in neighbouring rows that continue the picture: rows of flat or
// graded background, or edges that curve, which line up less well than
// the rest. Rows all of one value are background when that value is common
// in the rows already found, and fill after a few of them otherwise. `end`
// is the picture's last row.
void joinNeighbourRows(Samples samples, const ByteFill& fill, std::uint32_t width, std::uint32_t& first,
                       std::uint32_t& end)
{
    scan::Histogram found;
    found.add({samples.x + std::size_t{first} * width, std::size_t{end - first + 1} * width});
    const auto fillRun = [&](std::uint32_t row, std::uint32_t& run) {
        const std::uint8_t* x = samples.x + std::size_t{row} * width;
        const bool flat = std::all_of(x, x + 2 * width, [&](std::uint8_t v) { return v == x[0]; });
        const bool background = found.bins[x[0]] >= BACKGROUND_SHARE * double(found.total);
        run = flat && !background && fill.covers(row * width, 2 * width) ? run + 1 : 0;
        return run > MOST_FLAT_ROWS;
    };
    // Where a shape begins or ends, a row does not continue into the next;
    // the picture goes on over that edge when the two rows beyond it
    // continue each other and are mostly the background of the row inside.
    const auto bridges = [&](std::uint32_t far, std::uint32_t edge, std::uint32_t inside) {
        const std::uint32_t top = std::min(far, edge) * width;
        return !allZero(samples, top, width) && !allZero(samples, top + width, width) &&
               rowChange(samples, top, top + width, width) < JOINING_ROW &&
               mostlyBackground(samples, edge * width, inside * width, width) &&
               mostlyBackground(samples, far * width, inside * width, width);
    };
    std::uint32_t run = 0;
    while (first > 0) {
        if (continuesBelow(samples, (first - 1) * width, width) && !fillRun(first - 1, run))
            --first;
        else if (run == 0 && first > 1 && bridges(first - 2, first - 1, first))
            first -= 2;
        else
            break;
    }
    const std::uint32_t rows = samples.count / width;
    run = 0;
    while (end + 1 < rows) {
        if (continuesBelow(samples, end * width, width) && !fillRun(end, run))
            ++end;
        else if (run == 0 && end + 2 < rows && bridges(end + 2, end + 1, end))
            end += 2;
        else
            break;
    }
}

// The picture's first row may begin up to two rows before the first whole
// row found: walks back over samples that still resemble the ones a row below
// about as much as the picture's first rows do.
std::uint32_t earliestStart(Samples samples, std::uint32_t width, std::uint32_t start)
{
    const std::uint32_t sampleRows = std::min<std::uint32_t>(4, (samples.count - start) / width - 1);
    const double typical = rowDifference(samples, start, start + width, width * std::max(1u, sampleRows));
    const double limit = std::max(START_DIFFERENCE_FLOOR, START_DIFFERENCE_FACTOR * typical);
    std::uint32_t earliest = start;
    while (earliest >= START_WINDOW && start - earliest < START_ROWS * width &&
           rowDifference(samples, earliest - START_WINDOW, earliest - START_WINDOW + width, START_WINDOW) <= limit)
        earliest -= START_WINDOW;
    return earliest;
}

// Samples [begin - margin, end + margin) of `all`, as far as they exist.
std::pair<std::uint32_t, Samples> around(Samples all, std::uint32_t begin, std::uint32_t end, std::uint32_t margin)
{
    const std::uint32_t from = begin > margin ? begin - margin : 0;
    const std::uint32_t to =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(all.count, std::uint64_t{end} + margin));
    return {from, Samples{all.x + from, to - from}};
}

// Whether rows of `width` still line up once every run of 16 samples is
// averaged: a narrow width at which a dither pattern (or the bytes of wider
// pixels) merely repeats along the row does not survive that, while a
// picture's rows do.
bool survivesWideBox(Samples all, Samples wide, const Region& region, std::uint32_t width, double notch)
{
    if (all.x == wide.x)
        return true;
    const Samples proposed = around(wide, region.begin, region.end, 0).second;
    const double wideNotch = scan::meanRowNotch(proposed, width, proposed.count / width);
    return wideNotch > WIDE_BOX_SHARE * notch;
}

std::optional<Found> examineRegion(Samples all, Samples wide, const ByteFill& fill, const Region& region,
                                   Workspace& work)
{
    const Samples proposed = around(all, region.begin, region.end, 0).second;
    const std::uint32_t width =
        smallestExplainingWidth(proposed, bestNearbyWidth(proposed, region.width), work.widthScores.get());
    if (width < SCAN_MIN_WIDTH)
        return std::nullopt;
    if (!survivesWideBox(all, wide, region, width, scan::meanRowNotch(proposed, width, proposed.count / width)))
        return std::nullopt;

    // The blocks that proposed the width may have missed the quieter rows
    // at the picture's top and bottom.
    const std::uint32_t margin = std::max(region.margin, std::min(SEARCHED_ROWS * width, SEARCHED_SAMPLES));
    const auto [from, samples] = around(all, region.begin, region.end, margin);

    const std::uint32_t measured = rowNotches(samples, width, 0, samples.count / width, work.rows.get());
    auto [first, end] = bestStretch(work.rows.get(), measured, fill.from(from), width);
    if (end <= first)
        return std::nullopt;

    double quality = 0;
    for (std::uint32_t r = first; r < end; ++r)
        quality += work.rows[r];
    quality /= end - first;
    if (quality < PICTURE_QUALITY)
        return std::nullopt;

    // The last row measured was measured against the one below it, which belongs too.
    joinNeighbourRows(samples, fill.from(from), width, first, end);

    Found found;
    found.start = from + earliestStart(samples, width, first * width);
    found.width = width;
    found.rows = end - first + 1;
    found.quality = quality;
    found.fitness = quality;
    if (found.rows < MIN_ROWS)
        return std::nullopt;
    // Bigger pictures are more certain: the score grows with the pixels up to FULL_SIZE.
    found.score = quality * std::sqrt(std::min(1.0, double(found.rows) * width / FULL_SIZE));
    return found;
}

// A picture's first rows may line up too poorly to be found, for all that
// they run on as smoothly as the rest: it starts as early as the smooth run
// that it starts in, by whole rows.
void startWithItsRun(Found& found, const std::vector<scan::SmoothRun>& runs)
{
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const scan::SmoothRun& r) {
        return r.begin < found.start && found.start < r.end;
    });
    if (run == runs.end())
        return;
    const std::uint32_t rows = (found.start - run->begin) / found.width;
    found.start -= rows * found.width;
    found.rows += rows;
}

// Whether the `count` samples at x all have about one value.
bool oneValue(const std::uint8_t* x, std::uint32_t count)
{
    const auto [low, high] = std::minmax_element(x, x + count);
    return *high - *low <= FLAT_ROW_SPREAD;
}

// Rows of one colour at the top of a picture, a flat ground or sky, neither
// line up nor run on smoothly: rows of one value each just above it join it
// while each comes close to a value of the row below, unless they repeat
// one byte (a fill, told apart only in pixels of more than one byte).
void takeInFlatRowsAbove(Found& found, Samples samples, const ByteFill& fill)
{
    if (fill.sourceBytes == 1 || std::uint64_t{found.start} + found.width > samples.count)
        return;
    while (found.start >= found.width) {
        const std::uint8_t* row = samples.x + found.start - found.width;
        const std::uint8_t* below = row + found.width;
        if (!oneValue(row, found.width) || fill.covers(found.start - found.width, found.width) ||
            std::none_of(below, below + found.width,
                         [&](std::uint8_t v) { return std::abs(int{v} - int{row[0]}) <= FILL_VALUE_NEAR; }))
            return;
        found.start -= found.width;
        ++found.rows;
    }
}

// Rows all of the first row's value at the top of a picture are a fill before
// it, unless the picture's next rows show that value too, as the ground
// around shapes or the clear surround of a sprite does: the picture starts
// after them.
void dropFillAbove(Found& found, Samples samples, const ByteFill& byteFill)
{
    const auto rowAt = [&](std::uint32_t row) { return samples.x + found.start + std::size_t{row} * found.width; };
    const auto inSamples = [&](std::uint32_t rows) {
        return std::uint64_t{found.start} + std::uint64_t{rows} * found.width <= samples.count;
    };
    std::uint32_t fill = 0;
    while (fill < found.rows && inSamples(fill + 1) && oneValue(rowAt(fill), found.width) &&
           rowAt(fill)[0] == rowAt(0)[0])
        ++fill;
    if (fill == 0 || fill == found.rows || !byteFill.covers(found.start, fill * found.width))
        return;
    // Pixels of one byte show the fill's value by their luma; wider pixels
    // only by the fill's very bytes.
    const int value = rowAt(0)[0];
    const std::uint8_t fillByte = byteFill.firstByteOf(found.start);
    const auto showsTheFill = [&](std::uint32_t row) {
        if (byteFill.sourceBytes == 1)
            return std::any_of(rowAt(row), rowAt(row) + found.width,
                               [&](std::uint8_t v) { return std::abs(int{v} - value) <= FILL_VALUE_NEAR; });
        const std::uint32_t first = found.start + row * found.width;
        for (std::uint32_t pixel = first; pixel < first + found.width; ++pixel)
            if (byteFill.firstByteOf(pixel) == fillByte && byteFill.covers(pixel, 1))
                return true;
        return false;
    };
    // A fill that runs on above the picture's first row says nothing of
    // where the picture begins; one that begins there may be its ground.
    const bool fillRunsOnAbove =
        found.start >= found.width && byteFill.covers(found.start - found.width, (fill + 1) * found.width);
    const std::uint32_t lastChecked = std::min(found.rows, fill + 1 + ROWS_CHECKED_FOR_FILL);
    if (!fillRunsOnAbove)
        for (std::uint32_t row = fill + 1; row < lastChecked && inSamples(row + 1); ++row)
            if (showsTheFill(row))
                return;
    found.start += fill * found.width;
    found.rows -= fill;
}

// ---------------------------------------------------------------- one family

// A 32-bit picture leaves one byte of each pixel, the first or the third,
// at one value: rows at its top or bottom that do not are the bytes around
// it, taken in because they happened to line up.
void dropRowsOfAnotherUnusedByte(Found& found, std::span<const std::uint8_t> rom)
{
    if ((std::size_t{found.start} + std::size_t{found.rows} * found.width) * 4 > rom.size())
        return;
    const auto byteOf = [&](std::uint32_t pixel, std::uint32_t lane) { return rom[std::size_t{pixel} * 4 + lane]; };
    // The lane and value kept by most pixels.
    std::uint32_t lane = 0, most = 0;
    std::uint8_t value = 0;
    for (const std::uint32_t candidate : {0u, 2u}) {
        std::array<std::uint32_t, 256> counts{};
        for (std::uint32_t i = 0; i < found.rows * found.width; ++i)
            ++counts[byteOf(found.start + i, candidate)];
        const auto top = std::max_element(counts.begin(), counts.end());
        if (*top > most) {
            most = *top;
            lane = candidate;
            value = static_cast<std::uint8_t>(top - counts.begin());
        }
    }
    // Only a picture whose unused byte mostly keeps one value is 32-bit.
    if (most < UNUSED_KEPT_SHARE * double(found.rows) * found.width)
        return;
    const auto foreign = [&](std::uint32_t row) {
        std::uint32_t others = 0;
        for (std::uint32_t x = 0; x < found.width; ++x)
            others += byteOf(found.start + row * found.width + x, lane) != value;
        return others > FOREIGN_UNUSED_SHARE * found.width;
    };
    while (found.rows > MIN_ROWS && foreign(0)) {
        found.start += found.width;
        --found.rows;
    }
    while (found.rows > MIN_ROWS && foreign(found.rows - 1))
        --found.rows;
}

struct Hit {
    ImageHit view;
    std::uint32_t romBegin = 0, romEnd = 0;
    double fitness = 0;
    bool dithered = false;    // its format and width show a dither pattern
    bool smoothOnly = false;  // its rows do not line up convincingly, but it codes shortest at its width
    bool checkered = false;   // its format and width show a dither's checkerboard
    bool fewLevels = false;   // it was found only as a small stretch of a few values
};

// Of two formats that differ only in bits the first one ignores, the first
// fits when those bits are zero throughout.
bool ignoredBitsClear(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t index,
                      std::uint8_t mask)
{
    for (std::size_t i = index; i < bytes.size(); i += sourceBytes)
        if (bytes[i] & mask)
            return false;
    return true;
}

double byteContrast(std::span<const std::uint8_t> bytes, std::uint32_t index)
{
    scan::Histogram histogram;
    if (bytes.size() > index)
        histogram.addStrided(bytes.data() + index, std::uint32_t((bytes.size() - index + 3) / 4), 4);
    return histogram.meanPairDifference();
}

// The member of the family whose decoding uses the bytes that vary.
std::uint16_t chooseMember(const FamilyTask& task, std::span<const std::uint8_t> bytes)
{
    if (task.alternative == 0)
        return task.searched;
    switch (task.searched) {
    case FMT_CRY_8_8:
        return ignoredBitsClear(bytes, 2, 1, 0x01) ? FMT_CRY_8_7 : FMT_CRY_8_8;
    case FMT_RGB_5_5_6:
        return ignoredBitsClear(bytes, 2, 1, 0x01) ? FMT_RGB_5_5_5 : FMT_RGB_5_5_6;
    case FMT_RGB_8_8_8_68K:
        // 68k leaves byte 2 of each pixel unused, GPU/DSP byte 0.
        return byteContrast(bytes, 2) <= byteContrast(bytes, 0) ? FMT_RGB_8_8_8_68K : FMT_RGB_8_8_8_GD;
    default:
        return task.searched;
    }
}

bool widerPixelsReadNarrow(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes);

// Whether a smooth run is a picture at the width that codes it shortest:
// that width beats a typical one clearly, or a little while the rows show
// where they end. A smooth picture of few colour changes along the row
// codes nearly as short at any width.
bool smoothPicture(const scan::RunWidth& fit)
{
    return fit.width != 0 && (fit.gain >= SMOOTH_GAIN || (fit.gain >= LEAST_SMOOTH_GAIN && fit.rowEnds));
}

// A picture the dither searches found, as found by the search.
Found foundDither(const scan::DitheredPicture& picture)
{
    Found found;
    found.start = picture.start;
    found.width = picture.width;
    found.rows = picture.rows;
    found.score = picture.score;
    found.dithered = true;
    return found;
}

// The samples a dithered picture covers, as a region.
Region regionOf(const scan::DitheredPicture& picture)
{
    return {0, picture.start, picture.start + picture.rows * picture.width, 0, 0};
}

// The cost of proposing the widths of one group, per sample: one running
// total for each shift it compares.
double proposingCost(const WidthGroup& group)
{
    return group.high + 2 - (group.low - 2) + 1;
}

std::vector<Hit> searchFamily(std::span<const std::uint8_t> rom, const FamilyTask& task, Workspace& work,
                              const TaskProgress& progress)
{
    const std::uint32_t pixels = decodePixels(task.searched, rom, work);
    Samples smoothed[std::size(BOXES)];
    for (std::size_t b = 0; b < std::size(BOXES); ++b) {
        progress.at(DECODED_SHARE * double(b + 1) / double(std::size(BOXES) + 2));
        scan::smoothedLuma(work.conv.data(), pixels, BOXES[b], work.luma[b].get());
        smoothed[b] = {work.luma[b].get(), pixels};
    }
    progress.at(DECODED_SHARE * double(std::size(BOXES) + 1) / double(std::size(BOXES) + 2));
    const auto lumaFor = [&](std::uint32_t width) { return smoothed[boxIndex(scan::boxForWidth(width))]; };
    scan::smoothedLuma(work.conv.data(), pixels, 1, work.raw.get());
    const Samples raw{work.raw.get(), pixels};
    progress.at(DECODED_SHARE);

    double allCosts = 0, costsBefore = 0;
    for (const WidthGroup& group : WIDTH_GROUPS)
        allCosts += proposingCost(group);
    const TaskProgress proposing = progress.part(DECODED_SHARE, PROPOSED_SHARE);
    std::vector<Region> regions;
    for (const WidthGroup& group : WIDTH_GROUPS) {
        const TaskProgress ofGroup =
            proposing.part(costsBefore / allCosts, (costsBefore + proposingCost(group)) / allCosts);
        costsBefore += proposingCost(group);
        std::vector<Region> grown = growRegions(proposeWidths(lumaFor(group.low), group, work, ofGroup), group);
        regions.insert(regions.end(), grown.begin(), grown.end());
    }
    progress.at(PROPOSED_SHARE);

    // The strongest first, so that the weaker pieces and multiples of a
    // picture already found need not be examined again.
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.evidence > b.evidence; });
    if (regions.size() > REGIONS_EXAMINED)
        regions.resize(REGIONS_EXAMINED);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> covered;  // pixels of the pictures found
    const auto alreadyFound = [&](const Region& region) {
        return std::any_of(covered.begin(), covered.end(), [&](const auto& c) {
            const std::uint32_t begin = std::max(c.first, region.begin), end = std::min(c.second, region.end);
            return end > begin && (end - begin) * 2 >= region.end - region.begin;
        });
    };
    std::vector<Hit> hits;
    const ByteFill fill{rom, task.sourceBytes};
    const std::vector<scan::SmoothRun> runs = scan::findSmoothRuns(raw);
    progress.at(RUNS_FOUND_SHARE);
    const auto keep = [&](Found found) {
        if (!found.dithered && !found.smoothOnly)
            startWithItsRun(found, runs);
        if (!found.dithered) {
            takeInFlatRowsAbove(found, raw, fill);
            dropFillAbove(found, raw, fill);
        }
        if (task.sourceBytes == 4)
            dropRowsOfAnotherUnusedByte(found, rom);
        // Only whole rows inside the ROM.
        found.rows = found.start < pixels ? std::min(found.rows, (pixels - found.start) / found.width) : 0;
        if (found.rows == 0)
            return;
        Hit hit;
        hit.romBegin = found.start * task.sourceBytes;
        hit.romEnd = (found.start + found.rows * found.width) * task.sourceBytes;
        const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
        // Wider pixels read in a narrower format can pass for a dither along
        // the row, and some of them for a checkerboard.
        if (found.dithered && !found.checkered && scan::smoothInWiderPixels(bytes, task.sourceBytes))
            return;
        if (found.dithered && widerPixelsReadNarrow(bytes, task.sourceBytes))
            return;
        covered.emplace_back(found.start, found.start + found.rows * found.width);
        hit.view = {found.start * 3, task.searched, found.width, found.rows, found.score};
        hit.view.format = chooseMember(task, bytes);
        hit.fitness = found.fitness;
        hit.dithered = found.dithered;
        hit.smoothOnly = found.smoothOnly;
        hit.checkered = found.checkered;
        hit.fewLevels = found.fewLevels;
        hits.push_back(hit);
    };

    // Dithered pictures first: the search by rows finds them, if at all, at
    // a multiple of their width.
    std::vector<scan::DitheredPicture> dithered;
    scan::findDitheredPictures(raw, dithered, task.sourceBytes < 4);
    for (const scan::DitheredPicture& picture : dithered)
        keep(foundDither(picture));
    const TaskProgress examining = progress.part(DITHER_FOUND_SHARE, EXAMINED_SHARE);
    for (std::size_t r = 0; r < regions.size(); ++r) {
        examining.at(double(r) / double(regions.size()));
        const Region& region = regions[r];
        if (alreadyFound(region))
            continue;
        if (const auto found = examineRegion(lumaFor(region.width), smoothed[std::size(BOXES) - 1], fill, region, work))
            keep(*found);
    }

    progress.at(EXAMINED_SHARE);

    // Pictures dithered to many levels show neither the dither along the row
    // nor rows that line up, but their dither's checkerboard shows.
    std::vector<scan::DitheredPicture> checkered;
    scan::findCheckeredPictures(raw, checkered);
    progress.at(CHECKERED_SHARE);
    for (const scan::DitheredPicture& picture : checkered) {
        if (alreadyFound(regionOf(picture)))
            continue;
        Found found = foundDither(picture);
        found.checkered = true;
        keep(found);
    }

    // Pictures dithered to a few levels that are too small for the blocks
    // above still take few values and show the dither's steps.
    for (const auto& [begin, end] : scan::fewLevelStretches(raw)) {
        if (alreadyFound({0, begin, end, 0, 0}))
            continue;
        const auto picture = scan::fewLevelPicture(raw, begin, end);
        if (!picture || alreadyFound(regionOf(*picture)))
            continue;
        Found found = foundDither(*picture);
        found.fewLevels = true;
        keep(found);
    }
    progress.at(FEW_LEVELS_SHARE);

    // What is left may hold pictures of too few rows to line up
    // convincingly: smooth runs, at the width that codes them shortest.
    const scan::FieldLayout layout = scan::fieldLayout(task.searched);
    const TaskProgress fitting = progress.part(FEW_LEVELS_SHARE, 1);
    for (const scan::SmoothRun& run : runs) {
        fitting.at(double(run.begin) / pixels);
        if (alreadyFound({0, run.begin, run.end, 0, 0}))
            continue;
        const auto bytes =
            rom.subspan(std::size_t{run.begin} * task.sourceBytes, std::size_t{run.end - run.begin} * task.sourceBytes);
        const Samples samples{raw.x + run.begin, run.end - run.begin};
        const scan::RunWidth fit = scan::smoothRunWidth(bytes, layout, samples, SCAN_MIN_WIDTH, SCAN_MAX_WIDTH);
        if (!smoothPicture(fit))
            continue;
        Found found;
        found.start = run.begin;
        found.width = fit.width;
        found.rows = std::max(1u, (samples.count + fit.width / 2) / fit.width);
        found.quality = found.fitness = fit.gain;
        found.score = SMOOTH_SCORE_SHARE * fit.gain * std::sqrt(std::min(1.0, double(samples.count) / FULL_SIZE));
        found.smoothOnly = true;
        keep(found);
    }
    progress.at(1);
    return hits;
}

// ---------------------------------------------------------------- all together

bool overlapMostly(const Hit& a, const Hit& b)
{
    const std::uint32_t begin = std::max(a.romBegin, b.romBegin), end = std::min(a.romEnd, b.romEnd);
    if (end <= begin)
        return false;
    const std::uint32_t smaller = std::min(a.romEnd - a.romBegin, b.romEnd - b.romBegin);
    return (end - begin) * 2 >= smaller;
}

bool sameFamily(std::uint16_t a, std::uint16_t b)
{
    for (const Family& family : FAMILIES) {
        const bool hasA = family.has(a);
        const bool hasB = family.has(b);
        if (hasA || hasB)
            return hasA && hasB;
    }
    return false;
}

// Bits per byte to code the bytes [begin, end) of the ROM as the view of `hit` shows them.
double bitsPerByte(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t begin, std::uint32_t end)
{
    const scan::FieldLayout layout = scan::fieldLayout(hit.view.format);
    const std::uint32_t size = layout.sourceBytes;
    begin = (begin + size - 1) / size * size;
    const std::uint32_t rowBytes = hit.view.width * size;
    if (end <= begin || end - begin < 2 * rowBytes)
        return -1;
    const std::uint32_t coded = std::min((end - begin) / rowBytes, MOST_CODED_BYTES / rowBytes + 2) * rowBytes;
    return scan::codeLength(rom.subspan(begin, coded), hit.view.width, layout) / coded;
}

// Whether the byte at `lane` of every four of `bytes` keeps one value.
bool laneKeepsOneValue(std::span<const std::uint8_t> bytes, std::size_t lane)
{
    for (std::size_t i = lane + 4; i < bytes.size(); i += 4)
        if (bytes[i] != bytes[lane])
            return false;
    return true;
}

// Whether a byte is all zeros or all ones, as an unused byte is left.
bool blankValue(std::uint8_t value)
{
    return value == 0x00 || value == 0xFF;
}

// Whether the byte that one of the 32-bit formats leaves unused, the first
// or the third of each pixel of `bytes`, is all zeros or all ones throughout.
bool blankUnusedByte(std::span<const std::uint8_t> bytes)
{
    const auto blank = [&](std::size_t lane) {
        return lane < bytes.size() && blankValue(bytes[lane]) && laneKeepsOneValue(bytes, lane);
    };
    return blank(0) || blank(2);
}

// Whether neither byte that a 32-bit format may leave unused, the first or
// the third of each pixel of `bytes`, mostly keeps one value: the bytes are
// not 32-bit pixels.
bool noUnusedByte(std::span<const std::uint8_t> bytes)
{
    const std::size_t pixels = bytes.size() / 4;
    for (const std::size_t lane : {0u, 2u}) {
        std::array<std::uint32_t, 256> counts{};
        for (std::size_t i = 0; i < pixels; ++i)
            ++counts[bytes[i * 4 + lane]];
        if (*std::max_element(counts.begin(), counts.end()) >= UNUSED_KEPT_SHARE * double(pixels))
            return false;
    }
    return pixels > 0;
}

// The bytes [first, end) of the ROM without their first and last row, from
// a 32-bit pixel boundary of the ROM on; all of them when they hold fewer
// than three rows.
std::span<const std::uint8_t> innerRows(std::span<const std::uint8_t> rom, std::uint32_t first, std::uint32_t end,
                                        std::uint32_t rowBytes)
{
    const std::size_t begin = (std::size_t{first} + rowBytes + 3) / 4 * 4;
    if (end < rowBytes || begin + 4 > end - rowBytes)
        return rom.subspan(first, end - first);
    return rom.subspan(begin, end - rowBytes - begin);
}

// The bytes of `hit` without its first and last row (see above).
std::span<const std::uint8_t> innerRows(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t rowBytes)
{
    return innerRows(rom, hit.romBegin, hit.romEnd, rowBytes);
}

// Whether one of two formats is CrY and the other RGB 5-5-x: 16-bit pixels
// that flat colours and dithers show alike in either.
bool cryAgainstRgb(std::uint16_t a, std::uint16_t b)
{
    return (CRY.has(a) && RGB_5_5_X.has(b)) || (RGB_5_5_X.has(a) && CRY.has(b));
}

// How likely each CrY colour byte is for a colour spread evenly over the RGB
// cube: the share of the cube (in cells of 8 x 8 x 8 values) whose colour,
// brought to full intensity, lies nearest to that byte's. Every byte keeps
// at least one cell's share, so that none is ruled out.
const std::array<double, 256>& colourByteShares()
{
    static const std::array<double, 256> shares = [] {
        std::array<double, 256> cells{};
        cells.fill(1.0);
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b) {
                    const int brightest = std::max({r, g, b}) * 8 + 4;
                    const int full[3] = {(r * 8 + 4) * 255 / brightest, (g * 8 + 4) * 255 / brightest,
                                         (b * 8 + 4) * 255 / brightest};
                    int nearest = 0, least = 1 << 30;
                    for (int c = 0; c < 256; ++c) {
                        const int dr = redcry[c] - full[0], dg = greencry[c] - full[1], db = bluecry[c] - full[2];
                        if (const int distance = dr * dr + dg * dg + db * db; distance < least) {
                            least = distance;
                            nearest = c;
                        }
                    }
                    cells[nearest] += 1;
                }
        const double total = 32 * 32 * 32 + 256;
        for (double& share : cells)
            share /= total;
        return cells;
    }();
    return shares;
}

// Whether the 16-bit pixels of `bytes` are likelier CrY than RGB 5-5-x by
// their colours; nothing when the colours do not tell. Read as RGB, any value
// is as likely as any other. Read as CrY, the colours of a picture spread
// over the RGB cube give some colour bytes far more often than others (see
// colourByteShares), and an intensity, the brightest of three channels, is
// far more often high than low. Each distinct value weighs in once, so that
// a picture's ground counts no more than a shape on it; black reads alike in
// both and weighs nothing.
std::optional<bool> likelierCry(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint16_t> values;
    values.reserve(std::min<std::size_t>(bytes.size(), MOST_CODED_BYTES) / 2);
    for (std::size_t i = 0; i + 1 < bytes.size() && i < MOST_CODED_BYTES; i += 2)
        values.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const auto intensityShare = [](int y) {
        const double below = y / 256.0, upTo = (y + 1) / 256.0;
        return upTo * upTo * upTo - below * below * below;
    };
    const std::array<double, 256>& colours = colourByteShares();
    double odds = 0;
    for (const std::uint16_t value : values)
        if (value != 0)
            odds += std::log(256 * colours[value >> 8]) + std::log(256 * intensityShare(value & 0xFF));
    if (odds == 0)
        return std::nullopt;
    return odds > 0;
}

// Whether every channel of every pixel of `bytes`, read as RGB 5-5-x, is
// fully off or fully on, and the pixels take at least PURE_COLOURS values:
// a picture dithered to two levels in RGB, which CrY bytes hardly ever
// resemble.
bool pureRgbColours(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint16_t CHANNELS[] = {0xF800, 0x07C0, 0x003E};
    std::uint32_t seen = 0;  // the channels on, as a set of eight
    for (std::size_t i = 0; i + 1 < bytes.size() && i < MOST_CODED_BYTES; i += 2) {
        const auto value = static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        std::uint32_t on = 0;
        for (std::size_t c = 0; c < std::size(CHANNELS); ++c) {
            const std::uint16_t bits = value & CHANNELS[c];
            if (bits != 0 && bits != CHANNELS[c])
                return false;
            on |= std::uint32_t{bits != 0} << c;
        }
        seen |= 1u << on;
    }
    return std::popcount(seen) >= PURE_COLOURS;
}

// Of a CrY and an RGB 5-5-x view of `bytes`, whether `format` is the one
// their colours make likelier; nothing when they do not tell.
std::optional<bool> colourChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    if (pureRgbColours(bytes))
        return RGB_5_5_X.has(format);
    const std::optional<bool> cry = likelierCry(bytes);
    if (!cry)
        return std::nullopt;
    return *cry == CRY.has(format);
}

// Of a CrY and an RGB 5-5-x view of dithered `bytes`, whether `format` is
// the one whose channels the dither reduced to a few levels; nothing when
// the bytes do not tell. A dither works on each channel: a CrY dither's
// intensity byte takes no more values than the dither has levels, while its
// colour byte, read as RGB, spreads red or blue over more. An RGB dither's
// channels each take a few values, and its second byte, read as a CrY
// intensity, holds green and the low bits of blue together, so more.
std::optional<bool> ditherLevelsChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    std::bitset<256> intensity;
    std::bitset<32> red, blue;
    std::bitset<64> green;
    for (std::size_t i = 0; i + 1 < bytes.size() && i < MOST_CODED_BYTES; i += 2) {
        const auto value = static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        intensity.set(value & 0xFF);
        red.set(value >> 11);
        blue.set(value >> 6 & 0x1F);
        green.set(value & 0x3F);
    }
    const std::size_t cry = intensity.count();
    const std::size_t rgb = std::max({red.count(), green.count(), blue.count()});
    if (cry + LEVELS_APART > rgb && rgb + LEVELS_APART > cry)
        return std::nullopt;
    return (cry < rgb) == CRY.has(format);
}

// Of a CrY and an RGB 5-5-x view of dithered `bytes`, whether `format` is
// the one that pure colours (RGB) or the dither's levels make likelier;
// nothing when neither tells.
std::optional<bool> ditherColourChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    if (pureRgbColours(bytes))
        return RGB_5_5_X.has(format);
    return ditherLevelsChoice(bytes, format);
}

// Of a CrY view `cry` and an RGB 5-5-x view `rgb` of the 16-bit pixels
// `bytes`, whether `format` is the one that codes them nearly as short and
// shows more of them stepping by a little (see smallSteps), or else whose
// colours tell (see colourChoice).
std::optional<bool> closeCodingChoice(std::span<const std::uint8_t> bytes, const Hit& cry, const Hit& rgb,
                                      std::uint16_t format)
{
    if (!pureRgbColours(bytes)) {
        const std::uint32_t crySteps = scan::smallSteps(bytes, cry.view.width, scan::fieldLayout(FMT_CRY_8_8));
        const std::uint32_t rgbSteps = scan::smallSteps(bytes, rgb.view.width, scan::fieldLayout(FMT_RGB_5_5_6));
        const std::uint32_t more = std::max(crySteps, rgbSteps), fewer = std::min(crySteps, rgbSteps);
        if (more >= fewer + LEAST_MORE_STEPS && more >= MORE_STEPS_SHARE * fewer)
            return (crySteps > rgbSteps) == CRY.has(format);
    }
    return colourChoice(bytes, format);
}

// Whether two code lengths are too close to choose between a CrY and an RGB
// 5-5-x view by.
bool codeAlike(double a, double b)
{
    return std::abs(a - b) < CLOSE_CODING_SHARE * std::min(a, b);
}

// The bytes [begin, end) of the ROM, whole 16-bit pixels from an even offset.
std::span<const std::uint8_t> sixteenBitPixels(std::span<const std::uint8_t> rom, std::uint32_t begin,
                                               std::uint32_t end)
{
    begin &= ~1u;
    if (end <= begin)
        return {};
    return rom.subspan(begin, (end - begin) & ~1u);
}

// Whether the narrower-pixelled of two views of different pixel sizes has
// rows a half or a quarter as long, in bytes, as the other's.
bool rowsInEachWiderRow(const Hit& a, const Hit& b)
{
    const auto rowBytes = [](const Hit& hit) { return hit.view.width * findFormat(hit.view.format)->sourceBytes; };
    const bool aNarrower = findFormat(a.view.format)->sourceBytes < findFormat(b.view.format)->sourceBytes;
    const std::uint32_t narrow = rowBytes(aNarrower ? a : b), wide = rowBytes(aNarrower ? b : a);
    return wide == 2 * narrow || wide == 4 * narrow;
}

// Of two views of mostly the same bytes, whether `challenger` explains them
// better than `holder`. Views in formats of one family differ in width or
// extent: the better aligned, bigger one wins. Views in different families
// are judged by how short they code all the bytes either one covers.
bool explainsBetter(std::span<const std::uint8_t> rom, const Hit& challenger, const Hit& holder)
{
    // Only in its own format, at its own width, does a dithered picture show
    // its dither pattern.
    if (challenger.dithered != holder.dithered)
        return challenger.dithered;
    const std::uint32_t challengerBytes = findFormat(challenger.view.format)->sourceBytes;
    const std::uint32_t holderBytes = findFormat(holder.view.format)->sourceBytes;
    // A blank byte in every four is the unused byte of 32-bit pixels.
    if (challengerBytes != holderBytes && (challengerBytes == 4 || holderBytes == 4)) {
        const Hit& wide = challengerBytes == 4 ? challenger : holder;
        if (blankUnusedByte(innerRows(rom, wide, wide.view.width * 4)))
            return challengerBytes == 4;
    }
    // A narrower pixel's checkerboard still shows in pixels twice as wide
    // that take two of them; not the other way round.
    if ((challenger.checkered || holder.checkered) && challengerBytes != holderBytes)
        return challengerBytes < holderBytes;
    // Wider pixels read in a narrower format can pass for a dither, in rows
    // of as many bytes as theirs. A narrower dither read in wider pixels
    // shows as one too, with two or four of its rows in each wider row.
    if (challenger.dithered && challengerBytes != holderBytes)
        return rowsInEachWiderRow(challenger, holder) == (challengerBytes < holderBytes);
    const std::uint32_t begin = std::min(challenger.romBegin, holder.romBegin);
    const std::uint32_t end = std::max(challenger.romEnd, holder.romEnd);
    const bool cryOrRgb = cryAgainstRgb(challenger.view.format, holder.view.format);
    // The colours are read from the bytes both views hold, without the
    // bytes around a picture that one of them took in: both may begin or end
    // up to a row off it.
    const auto shared = [&] {
        const std::uint32_t first = std::max(challenger.romBegin, holder.romBegin);
        const std::uint32_t last = std::max(first, std::min(challenger.romEnd, holder.romEnd));
        const std::uint32_t rowBytes =
            std::max(challenger.view.width * challengerBytes, holder.view.width * holderBytes);
        const std::span<const std::uint8_t> inner = innerRows(rom, first, last, rowBytes);
        const auto begin = static_cast<std::uint32_t>(inner.data() - rom.data());
        return sixteenBitPixels(rom, begin, begin + static_cast<std::uint32_t>(inner.size()));
    };
    // Of two formats that both show the pattern, the clearer one; a dither
    // shows as clearly in CrY as in RGB 5-5-x, where the colours tell.
    if (challenger.dithered && holder.dithered) {
        if (cryOrRgb) {
            const auto bytes = shared();
            if (const auto choice = ditherColourChoice(bytes, challenger.view.format))
                return *choice;
            if (const auto choice = colourChoice(bytes, challenger.view.format))
                return *choice;
        }
        return challenger.view.score > holder.view.score;
    }
    if (sameFamily(challenger.view.format, holder.view.format))
        return challenger.view.score > holder.view.score;
    const double mine = bitsPerByte(rom, challenger, begin, end), theirs = bitsPerByte(rom, holder, begin, end);
    if (mine < 0 || theirs < 0)
        return challenger.view.score > holder.view.score;
    if (cryOrRgb && codeAlike(mine, theirs)) {
        const bool cry = CRY.has(challenger.view.format);
        if (const auto choice = closeCodingChoice(shared(), cry ? challenger : holder, cry ? holder : challenger,
                                                  challenger.view.format))
            return *choice;
    }
    return mine < theirs;
}

// Of the places in `luma` where a pixel differs from the one before it, the
// share that have another such place `lag` pixels on, for every lag up to
// SCAN_MAX_WIDTH (index = lag); empty when the pixels are not of flat
// colours.
std::vector<double> changesLinedUp(const std::vector<std::uint8_t>& luma)
{
    std::vector<std::uint32_t> changes;
    for (std::uint32_t i = 1; i < luma.size() && changes.size() < MOST_CHANGES; ++i)
        if (luma[i] != luma[i - 1])
            changes.push_back(i);
    // The pixels looked at: all of them, or those up to the last change counted.
    const std::size_t seen = changes.size() < MOST_CHANGES ? luma.size() : changes.back() + 1;
    if (changes.size() < LEAST_CHANGES || double(changes.size()) > FLAT_CHANGE_SHARE * double(seen))
        return {};
    std::vector<double> share(SCAN_MAX_WIDTH + 1, 0.0);
    for (std::size_t a = 0; a < changes.size(); ++a)
        for (std::size_t b = a + 1; b < changes.size() && changes[b] - changes[a] <= SCAN_MAX_WIDTH; ++b)
            ++share[changes[b] - changes[a]];
    // A change can have another one `lag` on only if that place was looked at.
    for (std::uint32_t lag = 1; lag <= SCAN_MAX_WIDTH; ++lag) {
        const auto looked = std::lower_bound(changes.begin(), changes.end(), seen > lag ? seen - lag : 0);
        const auto counted = static_cast<std::size_t>(looked - changes.begin());
        share[lag] = counted ? share[lag] / double(counted) : 0.0;
    }
    return share;
}

// A picture of flat colours lines up at any width in its flat rows; where
// its colours change, at a shape's upright edges and at each step of a
// graded ground, it lines up at its own width only. A view of such bytes
// whose changes line up far better at another width (not a multiple of
// its own) is refitted to that width, or to its smallest divisor that
// lines them up nearly as well; only widths up to `reach` pixels from its
// own are looked at.
Hit refitToChanges(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t reach)
{
    if (hit.dithered)
        return hit;
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    const std::vector<double> share = changesLinedUp(scan::pixelBrightness(bytes, hit.view.format));
    if (share.empty())
        return hit;
    const std::uint32_t pixels = static_cast<std::uint32_t>(bytes.size() / size);
    const std::uint32_t widest = std::min(SCAN_MAX_WIDTH, pixels / 2);
    std::uint32_t best = 0;
    const std::uint32_t lowest = std::max(SCAN_MIN_WIDTH, hit.view.width - std::min(hit.view.width, reach));
    for (std::uint32_t lag = lowest; lag <= widest && lag <= std::uint64_t{hit.view.width} + reach; ++lag)
        if (best == 0 || share[lag] > share[best])
            best = lag;
    if (best == 0)
        return hit;
    std::uint32_t width = best;
    for (std::uint32_t divisor = lowest; divisor < best; ++divisor)
        if (best % divisor == 0 && share[divisor] >= CHANGE_DIVISOR_SHARE * share[best]) {
            width = divisor;
            break;
        }
    if (width % hit.view.width == 0 || share[width] < LEAST_CHANGES_LINED_UP ||
        share[width] < CHANGES_LINED_UP_FACTOR * share[hit.view.width])
        return hit;
    Hit refitted = hit;
    refitted.view.width = width;
    refitted.view.rows = std::max(1u, pixels / width);
    return refitted;
}

// Rows of a picture of many colours line up best, pixel by pixel, at its
// own width; smoothed for finding, they may line up as well a pixel to the
// side. A view of such bytes (not flat colours, which line up alike at any
// slant) whose inner rows differ far less from the next a pixel to one side,
// and no less a pixel to the other (as a dither's do, along its diagonal),
// is refitted to that side.
Hit refitToNearbyRows(std::span<const std::uint8_t> rom, const Hit& hit)
{
    const std::uint32_t width = hit.view.width;
    if (hit.dithered || width <= SCAN_MIN_WIDTH || width >= SCAN_MAX_WIDTH)
        return hit;
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::vector<std::uint8_t> luma = scan::pixelBrightness(innerRows(rom, hit, width * size), hit.view.format);
    const auto pixels = static_cast<std::uint32_t>(luma.size());
    if (pixels < 3 * (width + 1) || !changesLinedUp(luma).empty())
        return hit;
    const auto difference = [&](std::uint32_t lag) {
        return double(scan::differenceSum(luma.data(), pixels - lag, lag)) / (pixels - lag);
    };
    const double own = difference(width), narrower = difference(width - 1), wider = difference(width + 1);
    std::uint32_t nearby = width;
    if (narrower < NEARBY_ROWS_SHARE * own && wider > own)
        nearby = width - 1;
    else if (wider < NEARBY_ROWS_SHARE * own && narrower > own)
        nearby = width + 1;
    if (nearby == width)
        return hit;
    Hit refitted = hit;
    refitted.view.width = nearby;
    refitted.view.rows = std::max(1u, (hit.romEnd - hit.romBegin) / size / nearby);
    return refitted;
}

// A smooth picture whose colours change little along its rows lines up
// about as well a few pixels to either side of its width (the wider it is,
// the more), but only at its own width does the step from each row's end to
// the next row's start fall in one place. A view whose rows do not show
// where they end, when exactly one width within reach of its own does, is
// refitted to it.
Hit refitToRowEnds(std::span<const std::uint8_t> rom, const Hit& hit)
{
    const std::uint32_t width = hit.view.width;
    const std::uint32_t reach = std::clamp(width / ROW_END_REACH_SHARE, ROW_END_REACH, WIDEST_ROW_END_REACH);
    if (hit.dithered || width < SCAN_MIN_WIDTH + reach || width + reach > SCAN_MAX_WIDTH)
        return hit;
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::vector<std::uint8_t> luma =
        scan::pixelBrightness(rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin), hit.view.format);
    const scan::Samples samples{luma.data(), static_cast<std::uint32_t>(luma.size())};
    if (scan::rowEndsStandOut(samples, width))
        return hit;
    std::uint32_t found = 0;
    for (std::uint32_t other = width - reach; other <= width + reach; ++other)
        if (other != width && scan::rowEndsStandOut(samples, other)) {
            if (found != 0)
                return hit;
            found = other;
        }
    if (found == 0)
        return hit;
    Hit refitted = hit;
    refitted.view.width = found;
    refitted.view.rows = std::max(1u, (hit.romEnd - hit.romBegin) / size / found);
    return refitted;
}

// Whether pixel `index` of `bytes` is clear: all its bytes zero.
bool clearPixel(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::size_t index)
{
    const auto pixel = bytes.subspan(index * sourceBytes, sourceBytes);
    return std::all_of(pixel.begin(), pixel.end(), [](std::uint8_t b) { return b == 0; });
}

// A figure on a clear surround, such as a sprite, crosses each row in one
// stretch of pixels, and the stretches of rows one above the other keep
// their centre: from one stretch's centre to the next is a row. Smooth
// figures code nearly as short a pixel or two to the side, so this tells
// their width better. The width within CENTRE_REACH of `near` that most
// stretches of `bytes` agree on; 0 for none.
std::uint32_t centredFigureWidth(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t near)
{
    const std::size_t pixels = bytes.size() / sourceBytes;
    // Twice the centre of each stretch of figure between clear pixels.
    std::vector<std::size_t> centres;
    for (std::size_t i = 0; i < pixels;) {
        if (clearPixel(bytes, sourceBytes, i)) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < pixels && !clearPixel(bytes, sourceBytes, i))
            ++i;
        if (begin > 0 && i < pixels)  // whole stretches only
            centres.push_back(begin + i - 1);
    }
    if (centres.size() < CENTRED_ROWS + 1)
        return 0;
    std::vector<std::size_t> steps;
    for (std::size_t k = 1; k < centres.size(); ++k)
        steps.push_back((centres[k] - centres[k - 1] + 1) / 2);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    const std::size_t width = steps[steps.size() / 2];
    const auto agreeing = std::count_if(steps.begin(), steps.end(),
                                        [&](std::size_t step) { return step + 1 >= width && step <= width + 1; });
    if (width + CENTRE_REACH < near || width > near + CENTRE_REACH || width < SCAN_MIN_WIDTH ||
        double(agreeing) < CENTRED_SHARE * double(steps.size()))
        return 0;
    return static_cast<std::uint32_t>(width);
}

// A view of a figure on a clear surround, at the width its stretches agree on.
Hit refitCentredFigure(std::span<const std::uint8_t> rom, const Hit& hit)
{
    if (hit.dithered)
        return hit;
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    const std::uint32_t width = centredFigureWidth(bytes, size, hit.view.width);
    if (width == 0 || width == hit.view.width)
        return hit;
    Hit refitted = hit;
    refitted.view.width = width;
    refitted.view.rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, bytes.size() / size / width));
    return refitted;
}

Hit refitFormat(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks);
Hit refitDither(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks);
Hit refitToThirtyTwoBitDither(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks);
Hit refitToFewerRows(std::span<const std::uint8_t> rom, const Hit& hit);
Hit viewInFormat(const Hit& hit, const FamilyTask& task, std::span<const std::uint8_t> bytes, std::uint32_t width);
Hit refitDitherColours(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks);

bool overlap(const Hit& a, const Hit& b)
{
    return a.romBegin < b.romEnd && b.romBegin < a.romEnd;
}

// Moves the first row of a hit to `romBegin`, whole rows from where it was.
void moveStart(Hit& hit, std::uint32_t romBegin)
{
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    if (romBegin < hit.romBegin)
        hit.view.rows += (hit.romBegin - romBegin) / rowBytes;
    else
        hit.view.rows -= (romBegin - hit.romBegin) / rowBytes;
    hit.romBegin = romBegin;
    hit.view.skad = romBegin / size * 3;
}

// Rows of one repeated byte at the top of a view, in a fill that runs on
// above it, are not its picture's: the view starts after them. A view whose
// rows were searched four at a time, or in another format, may have begun
// in such a fill, by less than one of those rows.
Hit startAfterAFill(std::span<const std::uint8_t> rom, Hit hit)
{
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    if (hit.romBegin < rowBytes || !ByteFill{rom}.covers(hit.romBegin - rowBytes, rowBytes))
        return hit;
    const std::uint8_t fill = rom[hit.romBegin - rowBytes];
    std::uint32_t rows = 0;
    while (rows + MIN_ROWS < hit.view.rows && rom[hit.romBegin + rows * rowBytes] == fill &&
           ByteFill{rom}.covers(hit.romBegin + rows * rowBytes, rowBytes))
        ++rows;
    moveStart(hit, hit.romBegin + rows * rowBytes);
    return hit;
}

// The share of the pixels of two rows of brightness whose values are within ROW_NEAR.
double nearShare(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width)
{
    std::uint32_t near = 0;
    for (std::uint32_t i = 0; i < width; ++i)
        near += std::abs(int{a[i]} - int{b[i]}) <= ROW_NEAR;
    return double(near) / width;
}

// Whether a row of bytes at `added`, next to the row of `hit` at `row`, goes
// on from it: it is no fill of one byte, and most of its pixels are close in
// brightness to those beside them.
bool goesOn(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t added, std::uint32_t row)
{
    const std::uint32_t rowBytes = hit.view.width * findFormat(hit.view.format)->sourceBytes;
    if (ByteFill{rom}.covers(added, rowBytes))
        return false;
    const std::vector<std::uint8_t> addedLuma = scan::pixelBrightness(rom.subspan(added, rowBytes), hit.view.format);
    const std::vector<std::uint8_t> rowLuma = scan::pixelBrightness(rom.subspan(row, rowBytes), hit.view.format);
    return nearShare(addedLuma.data(), rowLuma.data(), hit.view.width) >= GOING_ON_NEAR_SHARE;
}

// A picture's first rows may be found as part of another view, or not at
// all: rows just above a view that go on from its first row join it, and
// in a view at least LINE_SKIPPING_WIDTH wide (narrower rows go on by
// chance too often), so do the rows between when a row or two further up
// goes on.
Hit takeInRowsAbove(std::span<const std::uint8_t> rom, Hit hit)
{
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    // A dither's rows go on from those four rows on, which share its thresholds.
    const std::uint32_t apart = (hit.dithered ? DITHER_PERIOD - 1 : 0) * rowBytes;
    std::uint32_t begin = hit.romBegin;
    const auto above = [&](std::uint32_t rows) -> std::uint32_t {
        if (begin < rows * rowBytes || std::size_t{begin} + apart + rowBytes > rom.size())
            return 0;
        return goesOn(rom, hit, begin - rows * rowBytes, begin + apart) ? rows : 0;
    };
    for (;;) {
        // A line across a picture of flat colours breaks its rows off for a
        // row or two, after which they go on.
        std::uint32_t taken = above(1);
        const bool acrossLines = !hit.dithered && hit.view.width >= LINE_SKIPPING_WIDTH;
        for (std::uint32_t rows = 2; taken == 0 && acrossLines && rows <= ROWS_ACROSS_A_LINE + 1; ++rows)
            taken = above(rows);
        if (taken == 0)
            break;
        begin -= taken * rowBytes;
    }
    moveStart(hit, begin);
    return hit;
}

// So may its last rows: rows just below it that go on from its last row join it too.
Hit takeInRowsBelow(std::span<const std::uint8_t> rom, Hit hit)
{
    const std::uint32_t rowBytes = hit.view.width * findFormat(hit.view.format)->sourceBytes;
    std::uint32_t end = hit.romBegin + hit.view.rows * rowBytes;
    const std::uint32_t apart = (hit.dithered ? DITHER_PERIOD : 1) * rowBytes;
    while (end >= apart && std::size_t{end} + rowBytes <= rom.size() && goesOn(rom, hit, end, end - apart)) {
        end += rowBytes;
        ++hit.view.rows;
    }
    hit.romEnd = std::max(hit.romEnd, end);
    return hit;
}

// The median share of near pixels between each of TYPICAL_ROWS rows of
// brightness `luma` from row `first` on and the row `lag` rows on.
double typicalNearShare(const std::vector<std::uint8_t>& luma, std::uint32_t width, std::uint32_t first,
                        std::uint32_t lag)
{
    std::vector<double> shares;
    for (std::uint32_t row = first; row < first + TYPICAL_ROWS && std::size_t{row + lag + 1} * width <= luma.size();
         ++row)
        shares.push_back(
            nearShare(luma.data() + std::size_t{row} * width, luma.data() + std::size_t{row + lag} * width, width));
    if (shares.empty())
        return 0;
    std::nth_element(shares.begin(), shares.begin() + shares.size() / 2, shares.end());
    return shares[shares.size() / 2];
}

// A view may begin a few rows early, in bytes that happened to fall in with
// its search: rows at its top that do not go on into the next (a dither's,
// into the row four on), where the view's rows below do, are left out of it.
Hit dropRowsThatDoNotGoOn(std::span<const std::uint8_t> rom, Hit hit)
{
    const std::uint32_t lag = hit.dithered ? DITHER_PERIOD : 1;
    if (hit.view.rows <= MIN_ROWS + TYPICAL_ROWS + lag)
        return hit;
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t width = hit.view.width;
    const std::uint32_t rows = std::min(hit.view.rows, MOST_DROPPED_ROWS + TYPICAL_ROWS + lag);
    const std::vector<std::uint8_t> luma =
        scan::pixelBrightness(rom.subspan(hit.romBegin, std::size_t{rows} * width * size), hit.view.format);
    if (typicalNearShare(luma, width, MOST_DROPPED_ROWS, lag) < GOING_ON_SHARE)
        return hit;
    std::uint32_t dropped = 0;
    while (dropped < MOST_DROPPED_ROWS &&
           nearShare(luma.data() + std::size_t{dropped} * width, luma.data() + std::size_t{dropped + lag} * width,
                     width) < GOING_ON_NEAR_SHARE)
        ++dropped;
    if (dropped < MOST_DROPPED_ROWS)
        moveStart(hit, hit.romBegin + dropped * width * size);
    return hit;
}

// One hit of every group of `hits` that mostly overlap: the one that explains
// the bytes best, with the best score of the group. A hit known only by its
// smoothness gives way to any other that shares bytes with it.
std::vector<Hit> mergeOverlapping(std::span<const std::uint8_t> rom, std::vector<Hit> hits)
{
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.view.score > b.view.score; });
    // Views known only from a small stretch come last, and only where no
    // other view lies.
    const auto weak = [](const Hit& hit) { return hit.smoothOnly || hit.fewLevels; };
    std::stable_partition(hits.begin(), hits.end(), [&](const Hit& hit) { return !weak(hit); });
    std::vector<Hit> kept;
    for (const Hit& hit : hits) {
        if (weak(hit) &&
            std::any_of(kept.begin(), kept.end(), [&](const Hit& k) { return !weak(k) && overlap(k, hit); }))
            continue;
        const auto holder = std::find_if(kept.begin(), kept.end(), [&](const Hit& k) { return overlapMostly(k, hit); });
        if (holder == kept.end()) {
            kept.push_back(hit);
        } else if (explainsBetter(rom, hit, *holder)) {
            Hit merged = hit;
            merged.view.score = std::max(holder->view.score, hit.view.score);
            // It may take in other kept views too: pieces of the same picture
            // that the view it replaces did not.
            const auto replaced = static_cast<std::size_t>(holder - kept.begin());
            std::size_t at = 0;
            std::vector<Hit> rest;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (i == replaced) {
                    at = rest.size();
                    rest.push_back(merged);
                } else if (overlapMostly(merged, kept[i]) && !explainsBetter(rom, kept[i], merged)) {
                    merged.view.score = std::max(merged.view.score, kept[i].view.score);
                } else {
                    rest.push_back(kept[i]);
                }
            }
            rest[at].view.score = merged.view.score;
            kept = std::move(rest);
        }
    }
    return kept;
}

// Whether two hits are views in one format at one width.
bool sameView(const Hit& a, const Hit& b)
{
    return a.view.format == b.view.format && a.view.width == b.view.width;
}

// Of hits in one format at one width that mostly overlap, as a refit may
// have grown one over another, the bigger one, with the better score.
std::vector<Hit> dropLesserViewsAlike(std::vector<Hit> hits)
{
    const auto size = [](const Hit& hit) { return hit.romEnd - hit.romBegin; };
    std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) { return size(a) > size(b); });
    std::vector<Hit> kept;
    for (const Hit& hit : hits) {
        const auto alike = std::find_if(kept.begin(), kept.end(),
                                        [&](const Hit& k) { return sameView(k, hit) && overlapMostly(k, hit); });
        if (alike == kept.end())
            kept.push_back(hit);
        else
            alike->view.score = std::max(alike->view.score, hit.view.score);
    }
    return kept;
}

// A kept hit refitted step by step: its format, its width, then its first
// and last rows.
Hit refitted(std::span<const std::uint8_t> rom, Hit hit, const std::vector<FamilyTask>& tasks)
{
    hit = refitFormat(rom, hit, tasks);
    hit = refitToFewerRows(rom, hit);
    hit = refitToThirtyTwoBitDither(rom, hit, tasks);
    hit = refitToChanges(rom, hit, SCAN_MAX_WIDTH);
    hit = refitToNearbyRows(rom, hit);
    hit = refitToRowEnds(rom, hit);
    hit = refitCentredFigure(rom, hit);
    hit = refitDither(rom, hit, tasks);
    hit = startAfterAFill(rom, hit);
    hit = dropRowsThatDoNotGoOn(rom, hit);
    hit = takeInRowsAbove(rom, hit);
    hit = takeInRowsBelow(rom, hit);
    return refitToChanges(rom, hit, CHANGES_REACH_AFTER_ROWS);
}

// ---------------------------------------------------------------- second readings

// Where the scan leaves room in its results, it offers other readings of the
// bytes of the views it reports, most likely first: some pictures read
// nearly as well in two ways, and the better of the two is not always the
// picture's own.
//
// CrY and RGB 5-5-x read the same bytes as colours of two kinds: a flat
// ground with few colours, or a dither, codes about as short in either.
// Their other reading is offered where it codes within this share of the
// reported one.
constexpr double OTHER_FAMILY_CODING_SHARE = 1.05;
// The views the search found over a reported view's bytes that lost to it,
// best first: at most this many are refitted to find one that reads the
// bytes otherwise.
constexpr std::size_t LOSING_VIEWS_LOOKED_AT = 3;

struct SecondReading {
    Hit hit;
    const Hit* of;     // the reported view whose bytes it reads
    double closeness;  // how near it comes to that view: 1 as near, more when nearer
};

// A CrY view read as RGB 5-5-x, or the other way round, where that codes
// its bytes nearly as short.
std::optional<SecondReading> otherFamilyReading(std::span<const std::uint8_t> rom, const Hit& hit,
                                                const std::vector<FamilyTask>& tasks)
{
    const bool cry = CRY.has(hit.view.format);
    if (!cry && !RGB_5_5_X.has(hit.view.format))
        return std::nullopt;
    const Family& other = cry ? RGB_5_5_X : CRY;
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [&](const FamilyTask& t) { return other.has(t.searched); });
    if (task == tasks.end())
        return std::nullopt;
    const Hit reading = viewInFormat(hit, *task, rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin), hit.view.width);
    const double own = bitsPerByte(rom, hit, hit.romBegin, hit.romEnd);
    const double bits = bitsPerByte(rom, reading, hit.romBegin, hit.romEnd);
    if (own <= 0 || bits <= 0 || bits > own * OTHER_FAMILY_CODING_SHARE)
        return std::nullopt;
    return SecondReading{reading, &hit, own / bits};
}

// The best of the views the search found over `hit`'s bytes in another
// format or at another width, refitted as a reported view is, unless it
// then reads them as a reported view does.
std::optional<SecondReading> losingViewReading(std::span<const std::uint8_t> rom, const Hit& hit,
                                               const std::vector<Hit>& found, const std::vector<Hit>& kept,
                                               const std::vector<FamilyTask>& tasks)
{
    if (hit.view.score <= 0)
        return std::nullopt;
    std::size_t looked = 0;
    for (const Hit& loser : found) {
        if (!overlapMostly(hit, loser) || sameView(hit, loser))
            continue;
        if (++looked > LOSING_VIEWS_LOOKED_AT)
            break;
        const Hit reading = refitted(rom, loser, tasks);
        const bool reported = std::any_of(
            kept.begin(), kept.end(), [&](const Hit& k) { return sameView(k, reading) && overlapMostly(k, reading); });
        if (!reported)
            return SecondReading{reading, &hit, loser.view.score / hit.view.score};
    }
    return std::nullopt;
}

// Other readings of the bytes of the `kept` views, most likely first.
// `found` holds every view the search found.
std::vector<SecondReading> secondReadings(std::span<const std::uint8_t> rom, std::vector<Hit> found,
                                          const std::vector<Hit>& kept, const std::vector<FamilyTask>& tasks,
                                          Progress& progress)
{
    std::sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) {
        return std::tie(b.view.score, a.romBegin, a.romEnd, a.view.format, a.view.width) <
               std::tie(a.view.score, b.romBegin, b.romEnd, b.view.format, b.view.width);
    });
    std::vector<SecondReading> readings;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        progress.scanAt(REFITTED_SHARE + (1 - REFITTED_SHARE) * double(i) / double(kept.size()));
        const Hit& hit = kept[i];
        if (auto reading = otherFamilyReading(rom, hit, tasks))
            readings.push_back(*reading);
        if (auto reading = losingViewReading(rom, hit, found, kept, tasks))
            readings.push_back(*reading);
    }
    std::stable_sort(readings.begin(), readings.end(),
                     [](const SecondReading& a, const SecondReading& b) { return a.closeness > b.closeness; });
    return readings;
}

// Appends second readings to `result` up to `top`, each once. A second
// reading scores no more than the view it reads otherwise, less as it
// comes less near, and no more than the result before it.
void appendSecondReadings(std::vector<ImageHit>& result, const std::vector<SecondReading>& readings, std::size_t top)
{
    for (const SecondReading& reading : readings) {
        if (result.empty() || result.size() >= top)
            return;
        ImageHit view = reading.hit.view;
        const bool listed = std::any_of(result.begin(), result.end(), [&](const ImageHit& r) {
            return r.format == view.format && r.width == view.width && r.skad == view.skad;
        });
        if (listed)
            continue;
        view.score = std::min(result.back().score, reading.of->view.score * std::min(1.0, reading.closeness));
        view.secondReading = true;
        result.push_back(view);
    }
}

// The best `top` of `kept` (best first), those whose bytes read as signed
// sound after all the others: sound lines up at its notes' periods as well
// as a picture at its width. Only as many are looked at as that takes.
std::vector<ImageHit> picturesBeforeSound(std::span<const std::uint8_t> rom, const std::vector<Hit>& kept,
                                          std::size_t top)
{
    std::vector<ImageHit> pictures, sound;
    for (std::size_t i = 0; i < kept.size() && pictures.size() < top; ++i) {
        const Hit& hit = kept[i];
        const bool signedSamples =
            scan::looksLikeSignedSamples(rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin), hit.view.format);
        (signedSamples ? sound : pictures).push_back(hit.view);
    }
    // Listed after the pictures, sound scores no more than the last of
    // them, as a second reading does.
    for (std::size_t i = 0; i < sound.size() && pictures.size() < top; ++i) {
        ImageHit view = sound[i];
        if (!pictures.empty())
            view.score = std::min(view.score, pictures.back().score);
        pictures.push_back(view);
    }
    return pictures;
}

// The hits that stand for distinct pictures (see mergeOverlapping), each
// refitted, best first, those that read as sound after the rest, at most
// `top` of them; then, while there is room, second readings of their bytes.
std::vector<ImageHit> keepDistinct(std::span<const std::uint8_t> rom, std::vector<Hit> hits,
                                   const std::vector<FamilyTask>& tasks, std::size_t top, Progress& progress)
{
    std::vector<Hit> kept = mergeOverlapping(rom, hits);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        progress.scanAt(SEARCHED_SHARE + (REFITTED_SHARE - SEARCHED_SHARE) * double(i) / double(kept.size()));
        kept[i] = refitted(rom, kept[i], tasks);
    }
    kept = dropLesserViewsAlike(std::move(kept));
    std::sort(kept.begin(), kept.end(), [](const Hit& a, const Hit& b) {
        return a.view.score != b.view.score ? a.view.score > b.view.score : a.view.skad < b.view.skad;
    });
    std::vector<ImageHit> result = picturesBeforeSound(rom, kept, top);
    if (result.size() < top)
        appendSecondReadings(result, secondReadings(rom, std::move(hits), kept, tasks, progress), top);
    return result;
}

// The view of the same bytes, a row of the same length, in whichever of the
// searched families codes them shortest, and in the member of that family
// that the bytes fit.
Hit refitFormat(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    // A dithered view's format is the one that showed the dither, or the
    // other 16-bit family where the dither's levels tell.
    if (hit.dithered)
        return refitDitherColours(rom, hit, tasks);
    const std::uint32_t rowBytes = hit.view.width * scan::fieldLayout(hit.view.format).sourceBytes;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    Hit best = hit;
    double bestBits = -1;
    bool bestIsThirtyTwoBit = false;
    for (const FamilyTask& task : tasks) {
        if (rowBytes % task.sourceBytes != 0 || hit.romBegin % task.sourceBytes != 0)
            continue;
        const std::uint32_t width = rowBytes / task.sourceBytes;
        if (width < SCAN_MIN_WIDTH || width > SCAN_MAX_WIDTH)
            continue;
        Hit candidate = hit;
        candidate.view.format = task.searched;
        candidate.view.width = width;
        candidate.view.skad = hit.romBegin / task.sourceBytes * 3;
        const double bits = bitsPerByte(rom, candidate, hit.romBegin, hit.romEnd);
        if (bits < 0)
            continue;
        // Bytes with a blank byte in every four, where a 32-bit pixel leaves
        // one unused, are 32-bit pixels, however well they code otherwise.
        const bool unusedByteBlank = task.sourceBytes == 4 && blankUnusedByte(innerRows(rom, hit, rowBytes));
        if (task.sourceBytes == 4 && bestBits >= 0 && noUnusedByte(innerRows(rom, hit, rowBytes)))
            continue;
        bool shorter = bestBits < 0 || bits < bestBits;
        if (bestBits >= 0 && cryAgainstRgb(task.searched, best.view.format) && codeAlike(bits, bestBits)) {
            const bool cry = CRY.has(task.searched);
            shorter = closeCodingChoice(innerRows(rom, hit, rowBytes), cry ? candidate : best, cry ? best : candidate,
                                        task.searched)
                          .value_or(shorter);
        }
        if (unusedByteBlank || (!bestIsThirtyTwoBit && shorter)) {
            bestBits = bits;
            best = candidate;
            best.view.format = chooseMember(task, bytes);
            bestIsThirtyTwoBit = unusedByteBlank;
        }
    }
    return best;
}

// A dithered CrY or RGB 5-5-x view in whichever of the two the dither's
// levels, or pure colours, make likelier.
Hit refitDitherColours(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    const Family& other = CRY.has(hit.view.format) ? RGB_5_5_X : CRY;
    if (!CRY.has(hit.view.format) && !RGB_5_5_X.has(hit.view.format))
        return hit;
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [&](const FamilyTask& t) { return other.has(t.searched); });
    if (task == tasks.end())
        return hit;
    if (!ditherColourChoice(innerRows(rom, hit, hit.view.width * 2), task->searched).value_or(false))
        return hit;
    Hit refitted = hit;
    refitted.view.format = chooseMember(*task, rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin));
    return refitted;
}

// Whether exactly one byte of every four keeps one value throughout, as the
// unused byte of a 32-bit pixel does, and that value is all zeros or all
// ones, as an unused byte is left.
bool oneUnusedByte(std::span<const std::uint8_t> bytes)
{
    int constant = 0;
    bool blank = false;
    for (std::size_t lane = 0; lane < 4 && lane < bytes.size(); ++lane) {
        const bool same = laneKeepsOneValue(bytes, lane);
        constant += same;
        blank = blank || (same && blankValue(bytes[lane]));
    }
    return constant == 1 && blank;
}

// Whether `bytes`, read as pixels of `sourceBytes`, are rather wider pixels
// whose parts pass for a checkerboard: bytes of two kinds taking turns read
// as pixels of one byte, or pixels of four bytes, one of them unused.
bool widerPixelsReadNarrow(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    return (sourceBytes == 1 && scan::smoothInWiderPixels(bytes, 1)) || (sourceBytes < 4 && oneUnusedByte(bytes));
}

// Whether rows of `width` of the brightness `samples` show a dither: at an
// even width its checkerboard, at an odd one (where the checkerboard runs
// along the bytes as the parts of wider pixels do) its steps from row to row.
bool showsDither(Samples samples, std::uint32_t width)
{
    if (width % 2 == 0)
        return scan::checkerboardStrength(samples, width) >= CHECKERBOARD_STRENGTH;
    return scan::ditherStepsAt(samples, width) >= DITHER_STEPS;
}

// Whether `bytes` read in `format` at `width` show a dither.
bool ditheredAt(std::span<const std::uint8_t> bytes, std::uint16_t format, std::uint32_t width)
{
    const std::size_t size = findFormat(format)->sourceBytes;
    const std::vector<std::uint8_t> luma =
        scan::pixelBrightness(bytes.first(std::min<std::size_t>(bytes.size(), CHECKERBOARD_SAMPLES * size)), format);
    return showsDither({luma.data(), std::uint32_t(luma.size())}, width);
}

// The bytes of `hit` from the first 32-bit pixel boundary of the ROM in it
// on (narrower pixels may begin within a 32-bit one); empty when there are
// none.
std::span<const std::uint8_t> fromThirtyTwoBitPixel(std::span<const std::uint8_t> rom, const Hit& hit)
{
    const std::uint32_t begin = (hit.romBegin + 3) / 4 * 4;
    if (begin >= hit.romEnd)
        return {};
    return rom.subspan(begin, hit.romEnd - begin);
}

// `hit` as the view of `bytes` (part of `rom`, from a 32-bit pixel boundary)
// in the member of the 32-bit `task` that they fit, at `width`.
Hit thirtyTwoBitView(std::span<const std::uint8_t> rom, const Hit& hit, const FamilyTask& task,
                     std::span<const std::uint8_t> bytes, std::uint32_t width)
{
    const auto begin = static_cast<std::uint32_t>(bytes.data() - rom.data());
    Hit view = hit;
    view.romBegin = begin;
    view.view.format = chooseMember(task, bytes);
    view.view.width = width;
    view.view.rows = static_cast<std::uint32_t>(bytes.size() / (std::size_t{width} * 4));
    view.view.skad = begin / 4 * 3;
    return view;
}

// A dithered view in pixels of one or two bytes whose bytes keep a blank
// byte in every four is a 32-bit picture read narrow: the view of it in
// 32-bit pixels, a row as long or two or four times as long, that first
// shows the dither, or else the first of them (a dither lines up, and
// codes shorter, at multiples of its width too).
Hit refitToUnusedByte(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    if (size == 4 || !blankUnusedByte(innerRows(rom, hit, rowBytes)))
        return hit;
    const auto bytes = fromThirtyTwoBitPixel(rom, hit);
    if (bytes.empty())
        return hit;
    std::optional<Hit> first;
    for (const FamilyTask& task : tasks) {
        if (task.sourceBytes != 4)
            continue;
        for (const std::uint32_t rows : {1u, 2u, 4u}) {
            const std::uint32_t width = rows * rowBytes / 4;
            if (rows * rowBytes % 4 != 0 || width < SCAN_MIN_WIDTH || width > SCAN_MAX_WIDTH ||
                bytes.size() < 2 * std::size_t{width} * 4)
                continue;
            const Hit candidate = thirtyTwoBitView(rom, hit, task, bytes, width);
            if (ditheredAt(bytes, task.searched, width))
                return candidate;
            if (!first)
                first = candidate;
        }
    }
    return first.value_or(hit);
}

// `hit` as the view of its own `bytes` in the member of `task` that they
// fit, at `width`.
Hit viewInFormat(const Hit& hit, const FamilyTask& task, std::span<const std::uint8_t> bytes, std::uint32_t width)
{
    Hit view = hit;
    view.view.format = chooseMember(task, bytes);
    view.view.width = width;
    view.view.rows = static_cast<std::uint32_t>(bytes.size() / (std::size_t{width} * task.sourceBytes));
    view.view.skad = hit.romBegin / task.sourceBytes * 3;
    return view;
}

// Makes `candidate` the `best` view when it codes its bytes shorter than
// `bestBits` (below 0 while there is none), the bits per byte of `best`.
void keepShorter(std::span<const std::uint8_t> rom, const Hit& candidate, Hit& best, double& bestBits)
{
    const double bits = bitsPerByte(rom, candidate, candidate.romBegin, candidate.romEnd);
    if (bits >= 0 && (bestBits < 0 || bits < bestBits)) {
        bestBits = bits;
        best = candidate;
    }
}

// A dithered view whose rows are each two or four rows of a narrower
// dither: that narrower view, where its rows show the dither too.
Hit refitToNarrowerDither(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    if (blankUnusedByte(innerRows(rom, hit, rowBytes)))
        return hit;
    Hit best = hit;
    double bestBits = -1;
    for (const FamilyTask& task : tasks) {
        if (task.sourceBytes >= size || hit.romBegin % task.sourceBytes != 0)
            continue;
        if (widerPixelsReadNarrow(bytes, task.sourceBytes))
            continue;
        for (const std::uint32_t rowsPerRow : {2u, 4u}) {
            if (rowBytes % (rowsPerRow * task.sourceBytes) != 0)
                continue;
            const std::uint32_t width = rowBytes / (rowsPerRow * task.sourceBytes);
            if (width < SCAN_MIN_WIDTH || !ditheredAt(bytes, task.searched, width))
                continue;
            keepShorter(rom, viewInFormat(hit, task, bytes, width), best, bestBits);
        }
    }
    return best;
}

// A picture lines up two or four of its rows at a time too, and read in
// pixels of another size it may line up only so. A view is refitted to the
// half or quarter of its width whose rows line up nearly as well.
Hit refitToFewerRows(std::span<const std::uint8_t> rom, const Hit& hit)
{
    if (hit.dithered)
        return hit;
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::vector<std::uint8_t> luma =
        scan::pixelBrightness(rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin), hit.view.format);
    const Samples samples{luma.data(), static_cast<std::uint32_t>(luma.size())};
    std::vector<double> scores(hit.view.width + 1, 0.0);
    const std::uint32_t width = smallestExplainingWidth(samples, hit.view.width, scores.data());
    if (width < SCAN_MIN_WIDTH || (hit.view.width != 2 * width && hit.view.width != 4 * width))
        return hit;
    Hit refitted = hit;
    refitted.view.width = width;
    refitted.view.rows = std::max(1u, (hit.romEnd - hit.romBegin) / size / width);
    return refitted;
}

// A 32-bit dither of a few levels repeats every four pixels, so that its
// bytes line up in rows a few 32-bit pixels long read in any format. A view
// of bytes with a blank byte in every four, whose rows are too short to
// hold the narrowest 32-bit picture, is refitted to the 32-bit view at the
// width whose rows show the dither's steps, where one does.
Hit refitToThirtyTwoBitDither(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    if (size == 4 || hit.dithered || rowBytes / 4 >= SCAN_MIN_WIDTH || !blankUnusedByte(innerRows(rom, hit, rowBytes)))
        return hit;
    const auto bytes = fromThirtyTwoBitPixel(rom, hit);
    if (bytes.empty())
        return hit;
    for (const FamilyTask& task : tasks) {
        if (task.sourceBytes != 4)
            continue;
        const std::vector<std::uint8_t> luma = scan::pixelBrightness(bytes, task.searched);
        const std::uint32_t width = scan::ditherStepsWidth({luma.data(), std::uint32_t(luma.size())}).first;
        if (width < SCAN_MIN_WIDTH)
            continue;
        Hit candidate = thirtyTwoBitView(rom, hit, task, bytes, width);
        candidate.dithered = true;
        return candidate;
    }
    return hit;
}

// A dithered picture lines up best two or four rows at a time, and pixels
// of two bytes read as pixels of four line up two rows at a time too: of
// the views of the same bytes, in a format of as many bytes a pixel or
// fewer, with a row a half or a quarter as long, whose rows show the
// dither, the one that codes the bytes shortest.
Hit refitDither(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    if (hit.dithered)
        return refitToNarrowerDither(rom, refitToUnusedByte(rom, hit, tasks), tasks);
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    if (ditheredAt(bytes, hit.view.format, hit.view.width))
        return hit;
    // A view may begin or end a pixel or two off its picture, so whether its
    // bytes leave one of four unused is told from its inner rows.
    const std::span<const std::uint8_t> inner = innerRows(rom, hit, rowBytes);
    Hit best = hit;
    double bestBits = -1;
    for (const FamilyTask& task : tasks) {
        if (task.sourceBytes > size || hit.romBegin % task.sourceBytes != 0)
            continue;
        for (const std::uint32_t rowsPerRow : {1u, 2u, 4u}) {
            if (task.sourceBytes == size && rowsPerRow == 1)
                continue;  // the view itself
            if (rowBytes % (rowsPerRow * task.sourceBytes) != 0)
                continue;
            const std::uint32_t width = rowBytes / (rowsPerRow * task.sourceBytes);
            if (width < SCAN_MIN_WIDTH || !ditheredAt(bytes, task.searched, width))
                continue;
            if (task.sourceBytes < size && (widerPixelsReadNarrow(bytes, task.sourceBytes) || blankUnusedByte(inner)))
                continue;
            Hit candidate = viewInFormat(hit, task, bytes, width);
            candidate.dithered = true;
            keepShorter(rom, candidate, best, bestBits);
        }
    }
    return best;
}

std::vector<Hit> searchAll(std::span<const std::uint8_t> rom, const std::vector<FamilyTask>& tasks, unsigned threads,
                           Progress& progress)
{
    std::vector<std::vector<Hit>> results(tasks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false}, stopped{false};
    const auto worker = [&] {
        try {
            Workspace work;
            for (std::size_t t; !stopped && (t = next.fetch_add(1)) < tasks.size();)
                results[t] = searchFamily(rom, tasks[t], work, {progress, t});
        } catch (const std::bad_alloc&) {
            failed = true;
        } catch (const Stopped&) {
            stopped = true;
        }
    };
    std::vector<std::thread> helpers;
    const unsigned wanted = std::max(1u, std::min<unsigned>(threads, unsigned(tasks.size())));
    try {
        for (unsigned i = 1; i < wanted; ++i)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: this one does the rest.
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
    if (stopped)
        throw Stopped{};
    if (failed)
        throw std::bad_alloc();

    std::vector<Hit> all;
    for (const auto& r : results)
        all.insert(all.end(), r.begin(), r.end());
    return all;
}

// The width that codes the smooth run a view starts with shortest, after
// any flat stretch at its very start; none when the view does not start
// with one.
scan::RunWidth smoothStartWidth(std::span<const std::uint8_t> rom, std::uint16_t format, std::uint32_t skad,
                                Samples start)
{
    const std::vector<scan::SmoothRun> runs = scan::findSmoothRuns(start);
    // A sprite's first row may begin with its transparent surround.
    const auto surround = std::find_if(start.x, start.x + start.count, [&](std::uint8_t v) { return v != start.x[0]; });
    if (runs.empty() || runs.front().begin > (surround - start.x) + SMOOTH_START_SLACK)
        return {};
    const std::uint32_t sourceBytes = findFormat(format)->sourceBytes;
    const std::size_t first = std::size_t{skad} / 3 * sourceBytes;
    if (first >= rom.size())
        return {};
    const auto bytes = rom.subspan(first, std::min(rom.size() - first, std::size_t{runs.front().end} * sourceBytes));
    return scan::smoothRunWidth(bytes, scan::fieldLayout(format), start.first(runs.front().end), SCAN_MIN_WIDTH,
                                SCAN_MAX_WIDTH);
}

std::span<const std::uint8_t> asViewed(std::span<const std::uint8_t> rom)
{
    return rom.first(std::min<std::size_t>(rom.size(), romsize));
}

}  // namespace

// The width of the picture that the scan, in `format` alone, finds starting
// within a row of the view's start with a convincing score; 0 for none.
std::uint32_t scannedWidthAt(std::span<const std::uint8_t> viewed, std::uint16_t format, std::uint32_t skad)
{
    const std::uint32_t size = findFormat(format)->sourceBytes;
    const std::size_t first = std::size_t{skad} / 3 * size;
    if (first >= viewed.size())
        return 0;
    // Every format of the view's pixel size is searched, as the whole scan
    // does: a picture's width can show better in the other family's reading
    // of the same bytes (steps of a ramp line up in one, the rows in the
    // other), and the reading is refitted to the format that fits.
    ScanOptions options;
    for (const PixelFormatInfo& other : pixelFormats())
        if (other.decode != nullptr && other.sourceBytes == size)
            options.formats.push_back(other.code);
    options.threads = 1;
    const auto window = viewed.subspan(first, std::min(viewed.size() - first, SCANNED_VIEW_BYTES));
    for (const ImageHit& hit : scanImages(window, options))
        if (findFormat(hit.format)->sourceBytes == size && hit.skad / 3 <= hit.width &&
            hit.score >= CONFIDENT_WIDTH_SCORE)
            return hit.width;
    return 0;
}

// A picture dithered to many levels lines up best two or four rows at a
// time: the half or quarter of the best-scoring width whose first rows show
// the dither (its checkerboard at an even width, its steps at an odd one),
// and the best width does not; 0 for none.
std::uint32_t checkeredDivisor(Samples raw, const std::vector<double>& scores)
{
    const auto top = static_cast<std::uint32_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    const auto dithered = [&](std::uint32_t width) {
        return showsDither(raw.first((width % 2 == 0 ? CHECKERED_ROWS : STEPPED_ROWS) * width), width);
    };
    if (top == 0 || dithered(top))
        return 0;
    for (const std::uint32_t rowsPerRow : {4u, 2u}) {
        const std::uint32_t width = top / rowsPerRow;
        if (top % rowsPerRow == 0 && width >= SCAN_MIN_WIDTH && dithered(width))
            return width;
    }
    return 0;
}

std::vector<WidthScore> rankWidths(std::span<const std::uint8_t> rom, std::uint16_t format, std::uint32_t skad)
{
    const PixelFormatInfo* info = findFormat(format);
    if (info == nullptr || info->decode == nullptr)
        return {};
    try {
        const auto viewed = asViewed(rom);
        std::vector<std::uint8_t> conv(viewed.size() / info->sourceBytes * 3);
        const auto limit = decodeRom(format, viewed, conv);
        const std::uint32_t available = limit && skad < *limit ? (*limit - skad) / 3 : 0;
        std::vector<std::uint8_t> luma[std::size(BOXES)];
        Samples smoothed[std::size(BOXES)];
        for (std::size_t b = 0; b < std::size(BOXES); ++b) {
            luma[b].resize(available);
            scan::smoothedLuma(conv.data() + (available ? skad : 0), available, BOXES[b], luma[b].data());
            smoothed[b] = {luma[b].data(), available};
        }

        // A picture may end after a few rows: the best of several heights
        // counts, weighed by how many pixels back it.
        std::vector<double> scores(SCAN_MAX_WIDTH + 1, 0.0);
        double notches[RANKED_ROWS];
        for (std::uint32_t width = 1; width <= SCAN_MAX_WIDTH; ++width) {
            const Samples samples = smoothed[boxIndex(scan::boxForWidth(width))];
            const std::uint32_t rowsWanted = std::clamp(RANKED_SAMPLES / width, 16u, RANKED_ROWS);
            const std::uint32_t rows = rowNotches(samples, width, 0, rowsWanted, notches);
            double sum = 0, best = 0;
            for (std::uint32_t r = 0; r < rows; ++r) {
                sum += notches[r];
                const std::uint32_t height = r + 1;
                if (height == rows || height == 8 || height == 16 || height == 32) {
                    const double pixels = double(height) * width;
                    best = std::max(best, sum / height * pixels / (pixels + 128));
                }
            }
            scores[width] = best;
        }
        scan::preferSmallestWidth(scores, 2);

        // A dithered picture lines up best at a multiple of its width; its
        // dither pattern tells the width itself.
        std::vector<std::uint8_t> raw(std::min(available, DITHER_SAMPLES));
        scan::smoothedLuma(conv.data() + (available ? skad : 0), std::uint32_t(raw.size()), 1, raw.data());
        const Samples start{raw.data(), std::uint32_t(raw.size())};
        const double best = *std::max_element(scores.begin(), scores.end());
        if (const auto [width, evidence] = scan::ditheredViewWidth(start); width) {
            scores[width] = std::nextafter(std::max(best, evidence), 2.0);
        } else if (const std::uint32_t width = checkeredDivisor(start, scores); width) {
            scores[width] = std::nextafter(best, 2.0);
        } else {
            if (*std::max_element(scores.begin() + SCAN_MIN_WIDTH, scores.end()) < CONFIDENT_WIDTH_SCORE) {
                // Too few rows to line up convincingly (smooth data lines up
                // at the narrowest widths by itself): the width that codes the
                // view's first smooth run shortest, as the scan finds it.
                const scan::RunWidth fit = smoothStartWidth(viewed, format, skad, start);
                if (smoothPicture(fit))
                    scores[fit.width] = std::nextafter(std::max(best, fit.gain), 2.0);
            }
            // A figure on a clear surround tells its width by its centre.
            const auto top =
                static_cast<std::uint32_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
            const std::size_t first = std::size_t{skad} / 3 * info->sourceBytes;
            const auto bytes = viewed.subspan(std::min(first, viewed.size()));
            const std::size_t rowBytes = std::size_t{top} * info->sourceBytes;
            const std::uint32_t figureWidth = centredFigureWidth(
                bytes.first(std::min(bytes.size(), CENTRED_VIEW_ROWS * rowBytes)), info->sourceBytes, top);
            if (figureWidth != 0 && figureWidth != top)
                scores[figureWidth] = std::nextafter(scores[top], 2.0);
        }

        // The width of a picture that the scan finds where the view starts
        // comes first: the scan weighs more than the view's first rows.
        if (const std::uint32_t width = scannedWidthAt(viewed, format, skad); width != 0)
            scores[width] = std::nextafter(*std::max_element(scores.begin(), scores.end()), 2.0);

        std::vector<WidthScore> ranked;
        for (std::uint32_t width = 1; width <= SCAN_MAX_WIDTH; ++width)
            ranked.push_back({width, scores[width]});
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const WidthScore& a, const WidthScore& b) { return a.score > b.score; });
        return ranked;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<ImageHit> scanImages(std::span<const std::uint8_t> rom, const ScanOptions& options)
{
    std::vector<std::uint16_t> formats;
    for (const std::uint16_t code : options.formats)
        if (const PixelFormatInfo* info = findFormat(code); info && info->decode)
            formats.push_back(code);
    if (!options.formats.empty() && formats.empty())
        return {};
    try {
        const std::vector<FamilyTask> tasks = familyTasks(formats);
        const auto viewed = asViewed(rom);
        Progress progress(options.progress, tasks.size());
        progress.scanAt(0);
        std::vector<ImageHit> found =
            keepDistinct(viewed, searchAll(viewed, tasks, options.threads, progress), tasks, options.top, progress);
        progress.scanAt(1);
        return found;
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const Stopped&) {
        return {};
    }
}

std::span<const std::uint8_t> scannedPart(std::span<const std::uint8_t> rom)
{
    std::size_t used = rom.size();
    while (used > 0 && rom[used - 1] == 0)
        --used;
    return rom.first(std::min(rom.size(), (used + 3) / 4 * 4));
}

}  // namespace cartscope
