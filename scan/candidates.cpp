#include "scan/candidates.h"

#include <algorithm>
#include <cmath>

#include "scan/scan_profile.h"

namespace cartscope::scan {

namespace {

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
// A smooth run is a picture when the width that codes it shortest beats a
// typical width by this share. A picture known only by its smoothness is
// less certain than one whose rows line up: its score is this share of the
// gain, grown with its size like any other.
constexpr double SMOOTH_GAIN = 0.05;
constexpr double SMOOTH_SCORE_SHARE = 0.1;
// A smooth run whose rows show where they end needs only this much gain.
constexpr double LEAST_SMOOTH_GAIN = 0.01;
// A view starts with a smooth run when the run begins this close to its start.

}  // namespace

std::size_t boxIndex(std::uint32_t box)
{
    return box == 4 ? 0 : box == 8 ? 1 : 2;
}

std::span<const std::uint8_t> asViewed(std::span<const std::uint8_t> rom)
{
    return rom.first(std::min<std::size_t>(rom.size(), romsize));
}

namespace {

// The rows of one width in a block, one after another: each row's notch
// depth from the running totals of the width's five shifts. A row's sums
// end where the next row's begin, so the totals there are read once. (Five
// plain members rather than arrays, so that they stay in registers.)
class RowsOfWidth {
public:
    RowsOfWidth(std::uint32_t width, const std::uint32_t* twoBelow, const std::uint32_t* oneBelow,
                const std::uint32_t* at, const std::uint32_t* oneAbove, const std::uint32_t* twoAbove)
        : width_(width), twoBelow_(twoBelow), oneBelow_(oneBelow), at_(at), oneAbove_(oneAbove), twoAbove_(twoAbove)
    { }

    // The notch of the next row, no lower than ROW_FLOOR.
    double nextNotch()
    {
        const std::uint32_t to = (++row_) * width_ / 8;
        const auto sumTo = [to](const std::uint32_t* totals, std::uint32_t& atFrom) {
            const std::uint32_t total = totals[to];
            const std::uint32_t sum = total - atFrom;
            atFrom = total;
            return sum;
        };
        const std::uint32_t here = sumTo(at_, fromAt_);
        // Every width here is at least three, so all four neighbours count.
        const std::uint32_t nearest = std::min({sumTo(twoBelow_, fromTwoBelow_), sumTo(oneBelow_, fromOneBelow_),
                                                sumTo(oneAbove_, fromOneAbove_), sumTo(twoAbove_, fromTwoAbove_)});
        const std::uint32_t samples = (to - from_) * 8;
        from_ = to;
        return std::max(scan::notchDepth(here, nearest, SOFTENING_PER_SAMPLE * samples), ROW_FLOOR);
    }

private:
    std::uint32_t width_;
    const std::uint32_t *twoBelow_, *oneBelow_, *at_, *oneAbove_,
        *twoAbove_;                     // totals of shifts width - 2 .. width + 2
    std::uint32_t row_ = 0, from_ = 0;  // rows done; where the next row's sums begin, by groups of 8
    // Each shift's running total there.
    std::uint32_t fromTwoBelow_ = 0, fromOneBelow_ = 0, fromAt_ = 0, fromOneAbove_ = 0, fromTwoAbove_ = 0;
};

// The best stretch of a width's rows, not the mean, so that a short picture
// among other data in the block still shows.
struct BestStretch {
    double best = 0, running = 0;
    void add(double notch)
    {
        running = std::max(0.0, running + notch - ROW_PRICE);
        best = std::max(best, running);
    }
};

// How well every width of `group` lines up in the block of luma at `x`: the
// best stretch of its rows' notch depths (less ROW_PRICE each), from the
// running totals of each shift. Only the shifts of the two widths at hand
// are kept, in turn, so that they stay in the cache between being written
// and being read. Two neighbouring widths are walked together: each one's
// best stretch is a chain of dependent additions, and two chains keep the
// processor busy where one leaves it waiting.
void blockEvidence(const std::uint8_t* x, const WidthGroup& group, Workspace& work)
{
    const std::uint32_t groups = group.block / 8 + 1;
    const auto totalsOf = [&](std::uint32_t shift) { return &work.totals[std::size_t{shift % SHIFTS_KEPT} * groups]; };
    const auto addTotals = [&](std::uint32_t shift) {
        scan::runningDifferenceTotals(x, group.block, shift, totalsOf(shift));
    };
    const auto rowsOf = [&](std::uint32_t width) {
        return RowsOfWidth(width, totalsOf(width - 2), totalsOf(width - 1), totalsOf(width), totalsOf(width + 1),
                           totalsOf(width + 2));
    };

    for (std::uint32_t shift = group.low - 2; shift < group.low + 2; ++shift)
        addTotals(shift);
    for (std::uint32_t width = group.low; width <= group.high; width += 2) {
        const bool pair = width + 1 <= group.high;
        addTotals(width + 2);
        if (pair)
            addTotals(width + 3);
        const std::uint32_t rows = group.block / width, nextRows = pair ? group.block / (width + 1) : 0;
        RowsOfWidth ofOne = rowsOf(width), ofNext = rowsOf(width + 1);
        BestStretch one, next;
        std::uint32_t r = 0;
        for (; r < nextRows; ++r) {
            one.add(ofOne.nextNotch());
            next.add(ofNext.nextNotch());
        }
        for (; r < rows; ++r)
            one.add(ofOne.nextNotch());
        work.evidence[width] = one.best;
        if (pair)
            work.evidence[width + 1] = next.best;
    }
}

void collectBlockWidths(const WidthGroup& group, std::uint32_t block, const Workspace& work,
                        std::vector<BlockWidth>& out)
{
    BlockWidth best[WIDTHS_PER_BLOCK] = {};
    for (std::uint32_t width = group.low; width <= group.high; ++width) {
        const double evidence = work.evidence[width];
        if (evidence < group.bar(width) || evidence <= best[WIDTHS_PER_BLOCK - 1].evidence)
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

}  // namespace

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
        if (evidence >= REGION_EVIDENCE * group.bar(proposals[i].width))
            regions.push_back({proposals[i].width, proposals[i].block * group.block,
                               proposals[j - 1].block * group.block + group.block, group.block, evidence});
        i = j;
    }
    return regions;
}

namespace {

// The notch of one row costs about as much as this many shifts' running
// totals of a sample: fitted to the times of the four groups on a
// generated 4 MiB ROM, where widths 8-32, with their many short rows, took
// about half as long as widths 513-1024 (each group within 20 %).
constexpr double ROW_COST_IN_SHIFTS = 240;

}  // namespace

double proposingCost(const WidthGroup& group)
{
    double rowsPerSample = 0;
    for (std::uint32_t width = group.low; width <= group.high; ++width)
        rowsPerSample += 1.0 / width;
    return group.high + 2 - (group.low - 2) + 1 + ROW_COST_IN_SHIFTS * rowsPerSample;
}

bool smoothPicture(const scan::RunWidth& fit)
{
    return fit.width != 0 && (fit.gain >= SMOOTH_GAIN || (fit.gain >= LEAST_SMOOTH_GAIN && fit.rowEnds));
}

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

Region regionOf(const scan::DitheredPicture& picture)
{
    return {0, picture.start, picture.start + picture.rows * picture.width, 0, 0};
}

Found foundSmoothRun(const scan::SmoothRun& run, const scan::RunWidth& fit)
{
    const std::uint32_t count = run.end - run.begin;
    Found found;
    found.start = run.begin;
    found.width = fit.width;
    found.rows = std::max(1u, (count + fit.width / 2) / fit.width);
    found.quality = found.fitness = fit.gain;
    found.score = SMOOTH_SCORE_SHARE * fit.gain * std::sqrt(std::min(1.0, double(count) / FULL_SIZE));
    found.smoothOnly = true;
    return found;
}

}  // namespace cartscope::scan
