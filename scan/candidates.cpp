#include "scan/candidates.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The rows of one width in a block, one after another: each row's
// difference sums at the width and the lowest at its four neighbours, from
// the running totals of the width's five shifts (every SHIFTS_TOGETHER-th
// value of each, see runningDifferenceTotalsOfFour). A row's sums end where
// the next row's begin, so the totals there are read once. (Five plain members
// rather than arrays, so that they stay in registers.)
class RowsOfWidth {
public:
    RowsOfWidth(std::uint32_t width, const std::uint32_t* twoBelow, const std::uint32_t* oneBelow,
                const std::uint32_t* at, const std::uint32_t* oneAbove, const std::uint32_t* twoAbove)
        : width_(width), twoBelow_(twoBelow), oneBelow_(oneBelow), at_(at), oneAbove_(oneAbove), twoAbove_(twoAbove)
    { }

    // The sums of the next row: at the width, and the lowest of its neighbours'.
    void nextSums(std::uint32_t& here, std::uint32_t& nearest)
    {
        const std::uint32_t to = (++row_) * width_ / 8;
        const auto sumTo = [to](const std::uint32_t* totals, std::uint32_t& atFrom) {
            const std::uint32_t total = totals[std::size_t{to} * SHIFTS_TOGETHER];
            const std::uint32_t sum = total - atFrom;
            atFrom = total;
            return sum;
        };
        here = sumTo(at_, fromAt_);
        // Every width here is at least three, so all four neighbours count.
        nearest = std::min({sumTo(twoBelow_, fromTwoBelow_), sumTo(oneBelow_, fromOneBelow_),
                            sumTo(oneAbove_, fromOneAbove_), sumTo(twoAbove_, fromTwoAbove_)});
    }

private:
    std::uint32_t width_;
    const std::uint32_t *twoBelow_, *oneBelow_, *at_, *oneAbove_,
        *twoAbove_;          // totals of shifts width - 2 .. width + 2
    std::uint32_t row_ = 0;  // rows done
    // Each shift's running total where the next row's sums begin.
    std::uint32_t fromTwoBelow_ = 0, fromOneBelow_ = 0, fromAt_ = 0, fromOneAbove_ = 0, fromTwoAbove_ = 0;
};

// The most rows of one width that a block holds: a block of a group holds
// at most 32 rows of its narrowest width.
constexpr std::uint32_t MOST_ROWS = 32;
constexpr bool rowsFit()
{
    for (const WidthGroup& group : WIDTH_GROUPS)
        if (group.block / group.low > MOST_ROWS)
            return false;
    return true;
}
static_assert(rowsFit());

// The row sums of four neighbouring widths in a block, row by row and, in a
// row, width by width, so that the four widths' notches are worked out
// together. A width past the group's widest has no rows, and the rows past
// a width's last are left at 0.
struct RowSumsOfFour {
    std::uint32_t width;  // of the first of the four
    std::uint32_t rows[WIDTHS_AT_ONCE];
    alignas(16) std::uint32_t here[MOST_ROWS][WIDTHS_AT_ONCE];
    alignas(16) std::uint32_t nearest[MOST_ROWS][WIDTHS_AT_ONCE];
};

// The notch of a row from its sums, no lower than ROW_FLOOR. `samples` is
// how many samples the row's sums cover, in whole groups of eight.
double rowNotch(std::uint32_t here, std::uint32_t nearest, std::uint32_t samples)
{
    return std::max(scan::notchDepth(here, nearest, SOFTENING_PER_SAMPLE * samples), ROW_FLOOR);
}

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

// The best stretch of the rows of each of the four widths, one width after
// another.
void bestStretchesInTurn(const RowSumsOfFour& sums, double best[WIDTHS_AT_ONCE])
{
    for (std::uint32_t lane = 0; lane < WIDTHS_AT_ONCE; ++lane) {
        const std::uint32_t width = sums.width + lane;
        BestStretch stretch;
        for (std::uint32_t r = 0; r < sums.rows[lane]; ++r)
            stretch.add(rowNotch(sums.here[r][lane], sums.nearest[r][lane], ((r + 1) * width / 8 - r * width / 8) * 8));
        best[lane] = stretch.best;
    }
}

#if defined(__x86_64__)
// bestStretchesInTurn for the four widths at once, a width in each lane of
// AVX2 registers: each lane takes the same steps in the same order as
// rowNotch and BestStretch do, so the stretches are the same to the last
// bit. (Each ends in the one rounding of IEEE arithmetic, and a maximum
// of two values here, neither of them a NaN, takes the second when they
// are equal, as std::max does.) The division, which held the rows back one
// at a time, is done for four rows at once, and the four stretches' chains
// of additions run side by side.
__attribute__((target("avx2"))) void bestStretchesTogether(const RowSumsOfFour& sums, double best[WIDTHS_AT_ONCE])
{
    const __m128i widths = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(sums.width)), _mm_setr_epi32(0, 1, 2, 3));
    const __m256d rows = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.rows)));
    const __m256d softeningPerSample = _mm256_set1_pd(SOFTENING_PER_SAMPLE), floor = _mm256_set1_pd(ROW_FLOOR),
                  price = _mm256_set1_pd(ROW_PRICE), zero = _mm256_setzero_pd();
    __m128i ends = _mm_setzero_si128(), from = _mm_setzero_si128();  // rows done times width; in groups of 8
    __m256d running = zero, bestSoFar = zero, row = zero;
    for (std::uint32_t r = 0; r < sums.rows[0]; ++r, row = _mm256_add_pd(row, _mm256_set1_pd(1))) {
        ends = _mm_add_epi32(ends, widths);
        const __m128i to = _mm_srli_epi32(ends, 3);
        const __m256d samples = _mm256_cvtepi32_pd(_mm_slli_epi32(_mm_sub_epi32(to, from), 3));
        from = to;
        // The sums of a row fit in 31 bits, so they convert as signed.
        const __m256d here = _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(sums.here[r])));
        const __m256d nearest = _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(sums.nearest[r])));
        const __m256d softening = _mm256_mul_pd(softeningPerSample, samples);
        const __m256d depth =
            _mm256_div_pd(_mm256_sub_pd(nearest, here), _mm256_add_pd(_mm256_add_pd(nearest, here), softening));
        const __m256d notch = _mm256_max_pd(floor, depth);
        running = _mm256_max_pd(_mm256_sub_pd(_mm256_add_pd(running, notch), price), zero);
        // A width whose rows have all been taken keeps its best stretch.
        const __m256d taking = _mm256_cmp_pd(row, rows, _CMP_LT_OQ);
        bestSoFar = _mm256_blendv_pd(bestSoFar, _mm256_max_pd(running, bestSoFar), taking);
    }
    _mm256_storeu_pd(best, bestSoFar);
}
#endif

// The best stretches of the rows of the four widths.
void bestStretches(const RowSumsOfFour& sums, double best[WIDTHS_AT_ONCE])
{
#if defined(__x86_64__)
    if (scan::avx2Available())
        return bestStretchesTogether(sums, best);
#endif
    bestStretchesInTurn(sums, best);
}

// How well every width of `group` lines up in the block of luma at `x`: the
// best stretch of its rows' notch depths (less ROW_PRICE each), from the
// running totals of each shift. Only the shifts of the four widths at hand
// are kept, in turn, so that they stay in the cache between being written
// and being read.
void blockEvidence(const std::uint8_t* x, const WidthGroup& group, Workspace& work)
{
    static_assert(WIDTHS_AT_ONCE == SHIFTS_TOGETHER && SHIFTS_KEPT == 2 * SHIFTS_TOGETHER);
    const std::uint32_t groups = group.block / 8 + 1, firstShift = group.low - 2;
    // The totals of the `four`th four shifts from firstShift, in one of two places in turn.
    const auto totalsOfFour = [&](std::uint32_t four) {
        return &work.totals[std::size_t{four % 2} * groups * SHIFTS_TOGETHER];
    };
    const auto totalsOf = [&](std::uint32_t shift) {
        return totalsOfFour((shift - firstShift) / SHIFTS_TOGETHER) + (shift - firstShift) % SHIFTS_TOGETHER;
    };
    const auto addTotals = [&](std::uint32_t four) {
        scan::runningDifferenceTotalsOfFour(x, group.block, firstShift + four * SHIFTS_TOGETHER, totalsOfFour(four));
    };

    addTotals(0);
    RowSumsOfFour sums;
    for (std::uint32_t width = group.low; width <= group.high; width += WIDTHS_AT_ONCE) {
        const std::uint32_t last = std::min(width + WIDTHS_AT_ONCE - 1, group.high);
        // The shifts width + 2 .. width + 5, with those of width - 2 .. width + 1 from before.
        addTotals((width - group.low) / SHIFTS_TOGETHER + 1);
        sums.width = width;
        for (std::uint32_t lane = 0; lane < WIDTHS_AT_ONCE; ++lane) {
            const std::uint32_t of = width + lane;
            const std::uint32_t rows = of <= last ? group.block / of : 0;
            sums.rows[lane] = rows;
            RowsOfWidth walk(of, totalsOf(of - 2), totalsOf(of - 1), totalsOf(of), totalsOf(of + 1), totalsOf(of + 2));
            std::uint32_t r = 0;
            for (; r < rows; ++r)
                walk.nextSums(sums.here[r][lane], sums.nearest[r][lane]);
            for (; r < group.block / width; ++r)
                sums.here[r][lane] = sums.nearest[r][lane] = 0;
        }
        double best[WIDTHS_AT_ONCE];
        bestStretches(sums, best);
        for (std::uint32_t of = width; of <= last; ++of)
            work.evidence[of] = best[of - width];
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
    const double once = group.high + 2 - (group.low - 2) + 1 + ROW_COST_IN_SHIFTS * rowsPerSample;
    return group.low >= UNSMOOTHED_GROUP.low ? 2 * once : once;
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
