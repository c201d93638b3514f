#include "scan/scan_dither.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>

#include "core/pixel_format.h"
#include "scan/scan_profile.h"

namespace cartscope::scan {
namespace {

// Ordered dithering shows as neighbouring pixels that differ by more than
// this share of what unrelated pixels differ by, and pixels two apart that
// differ by less than this share of what neighbours differ by (blocks that
// show the pattern only weakly made a picture's run tell a multiple of its
// width or a late first row)...
constexpr double DITHER_NEIGHBOUR_RATIO = 0.3;
constexpr double DITHER_PERIOD_SHARE = 0.7;
// Pixels four apart differ by less than this share of what pixels two apart
// differ by; wider pixels read in a narrower format repeat every two exactly,
// so that in smooth pictures pixels four apart differ by more.
constexpr double DITHER_FOUR_SHARE = 1.3;
// Neighbouring pixels of a smooth picture differ by less than this share of
// what unrelated pixels differ by, or by less than the second share and by
// less than the third share of what pixels two apart differ by.
constexpr double SMOOTH_NEIGHBOUR_RATIO = 0.2;
constexpr double FAIRLY_SMOOTH_NEIGHBOUR_RATIO = 0.35;
constexpr double SMOOTH_GROWTH_SHARE = 0.85;
// The even and odd bytes of 8-bit dithered pixels share at least this much
// of their values.
constexpr double EVEN_ODD_OVERLAP = 0.25;
// Two-byte pixels whose even and odd ones share this much, byte by byte,
// are pixels of their own.
constexpr double ALIKE_HALVES_OVERLAP = 0.4;
// At a dithered picture's width, pixels differ from the one below and to
// the right by less than this share of how they differ from the one below.
// A colour near one of the levels dithers to dots that differ from their
// diagonal neighbours nearly as often as from the one below.
constexpr double DITHER_DIAGONAL_SHARE = 0.85;
// ...and from the one two or four rows below by less than this share of how
// they differ from those four pixels to either side of it.
constexpr double DITHER_ALIGNED_SHARE = 0.9;
// Dithering is looked for in blocks of this many samples, of which pictures
// are found in runs of at most this many.
constexpr std::uint32_t BLOCK = 1024;
constexpr std::uint32_t MOST_RUN_BLOCKS = 64;
// A run of blocks goes on over at most this many that do not show it.
constexpr std::uint32_t RUN_GAP_BLOCKS = 2;
// Samples whose unrelated ones differ less than this are flat fill.
constexpr double FLAT_CONTRAST = 1.5;
// A width is told from at most this many samples of a run.
constexpr std::uint32_t MOST_WIDTH_SAMPLES = 16384;
// The widths a dithered picture may have.
constexpr std::uint32_t NARROWEST = 8, WIDEST = 1024;
// A width needs this much evidence (a notch depth).
constexpr double LEAST_EVIDENCE = 0.1;
// A dithered picture's row is like the row four below it (the same dither
// thresholds) to within this share of what unrelated samples differ by.
constexpr double ROW_MATCH = 0.7;
// Taking in samples one at a time at a picture's first row compares this many.
constexpr std::uint32_t EDGE_WINDOW = 8;
// Up to this many rows in a row that do not match are taken in when the
// row after them does.
constexpr std::uint32_t ROW_GAP = 2;
// More rows than this all of one value end a picture.
constexpr std::uint32_t MOST_FLAT_ROWS = 8;
// A dithered picture's score grows with its size up to this many pixels.
constexpr double FULL_SIZE = 4096;

// A checkerboard needs at least this share of the samples to differ from
// their neighbours, and this share of the rows to take turns in sign.
constexpr double CHECKER_BUSY_SHARE = 0.2;
constexpr double CHECKER_ALTERNATING_SHARE = 0.9;
// A checkerboard is looked for in blocks of this many samples, in which runs
// of this many keep the sign of their samples set off against their
// neighbours, signed by their parity, to at least this share of their size...
constexpr std::uint32_t CHECKER_BLOCK = 1024;
constexpr std::uint32_t CHECKER_WINDOW = 8;
constexpr double CHECKER_WINDOW_SHARE = 0.8;
// ...a run of blocks goes on over at most this many that do not show it...
constexpr std::uint32_t CHECKER_GAP_BLOCKS = 1;
// ...and its width is where those signed offsets match the ones a row on
// least, by at least this share of their spread against themselves.
constexpr double CHECKER_TURN = 0.3;
// Widths whose rows match nearly as well as the best (by this share of its
// match) come in runs around the picture's width and its odd multiples; the
// first run holds the picture's.
constexpr double CHECKER_MULTIPLE_SHARE = 0.9;
// The widths near that one (up to this many samples off) are tried for the
// one whose rows fold onto each other best.
constexpr std::uint32_t CHECKER_NEAR = 4;
// A row belongs to a checkered picture when its signed offsets add up to
// this share of their size, with the sign opposite to the row before...
constexpr double CHECKER_ROW_SHARE = 0.4;
// ...and the picture's rows do so by this share on average.
constexpr double CHECKER_PICTURE_SHARE = 0.7;

// Pictures dithered to a few levels take few brightness values where code,
// compressed data and noise take many: a stretch of pixels is looked at
// through a window of this many samples that holds at most this many
// values, more than one, with at least this share of the samples differing
// from the next...
constexpr std::uint32_t FEW_LEVELS_WINDOW = 32;
constexpr std::uint32_t MOST_LEVELS = 12;
constexpr double LEVELS_BUSY_SHARE = 0.25;
// ...and is a picture from this many samples on (eight rows of the narrowest).
constexpr std::uint32_t LEAST_FEW_LEVEL_SAMPLES = 64;
// A picture's flat parts, or a few of its rows of more levels, part its
// stretch in two: stretches at most this many samples apart are one.
constexpr std::uint32_t STRETCH_GAP = 512;
// At a stretch's ends, a run of at least this many samples of one value is
// a fill, and a value seen fewer than this many times in the stretch is the
// bytes around a picture.
constexpr std::uint32_t FILL_RUN = 4;
constexpr std::uint32_t COMMON_LEVEL = 3;

// Whether rows of `width` show the steps of a 4 x 4 ordered dither, from
// `difference(lag)`, the mean difference of samples `lag` apart (below 0
// when unknown): a pixel is more like the ones below and to either side of
// it than like the one just below, and more like the one two or four rows
// below, whichever it is more like, than those four to either side of that
// one. Rows four apart share their thresholds and rows two apart nearly do,
// so where a picture changes from row to row rows two apart line up better.
// A pattern that repeats every four pixels along the row lines up at any
// width, but no better than four pixels to the side.
template <typename Difference>
bool stepsAlongDiagonal(std::uint32_t width, const Difference& difference)
{
    const double below = difference(width), diagonal = std::max(difference(width - 1), difference(width + 1));
    const double twoBelow = difference(2 * width), fourBelow = difference(4 * width);
    if (below < 0 || diagonal < 0 || twoBelow < 0 || fourBelow < 0)
        return false;
    const std::uint32_t aligned = twoBelow < fourBelow ? 2 * width : 4 * width;
    const double shifted = std::min(difference(aligned - 4), difference(aligned + 4));
    return shifted >= 0 && diagonal < DITHER_DIAGONAL_SHARE * below &&
           difference(aligned) < DITHER_ALIGNED_SHARE * shifted;
}

// How far the difference at `lag` sinks below those one either side.
template <typename Difference>
double notchAt(const Difference& difference, std::uint32_t lag)
{
    const double here = difference(lag), beside = std::min(difference(lag - 1), difference(lag + 1));
    return (beside - here) / (beside + here + 1.0);
}

// How deep the notches are where rows two and four apart line up, at a
// `width` whose rows show the dither's steps; 0 when they do not.
template <typename Difference>
double stepEvidence(std::uint32_t width, const Difference& difference)
{
    if (!stepsAlongDiagonal(width, difference) || difference(4 * width + 1) < 0)
        return 0;
    return (notchAt(difference, 2 * width) + notchAt(difference, 4 * width)) / 2;
}

// The width of the dithered picture in `samples` and how deep its rows'
// notch (0 for none): rows two and four apart share their thresholds and
// line up, rows next to each other do not.
std::pair<std::uint32_t, double> ditheredWidth(Samples samples)
{
    const std::uint32_t count = std::min(samples.count, MOST_WIDTH_SAMPLES);
    const std::uint32_t mostLag = std::min<std::uint32_t>(4 * WIDEST + 4, count / 2);
    if (mostLag < 4 * NARROWEST + 4)
        return {0, 0.0};
    std::vector<double> differences(mostLag + 1);
    // From a pixel below and to the left of the narrowest width's rows on.
    for (std::uint32_t lag = NARROWEST - 1; lag <= mostLag; ++lag)
        differences[lag] = double(differenceSum(samples.x, count - lag, lag)) / (count - lag);
    const auto difference = [&](std::uint32_t lag) { return lag <= mostLag ? differences[lag] : -1.0; };

    // Pixels four apart in a row line up at every even width, and rows a
    // pixel to either side along the dither's diagonal: of the widths that
    // show the dither's steps, the one whose rows two and four apart line
    // up best is the picture's.
    std::pair<std::uint32_t, double> best{0, LEAST_EVIDENCE};
    for (std::uint32_t width = NARROWEST; width <= WIDEST && 4 * width + 4 <= mostLag; ++width) {
        const double evidence = stepEvidence(width, difference);
        if (evidence > best.second)
            best = {width, evidence};
    }
    return best;
}

// How much the `width` samples at a differ from those at b, against `unrelated`.
double rowMismatch(Samples raw, std::uint32_t a, std::uint32_t b, std::uint32_t width, double unrelated)
{
    return double(differenceSum(raw.x + std::min(a, b), width, std::max(a, b) - std::min(a, b))) / width / unrelated;
}

bool flatRow(Samples raw, std::uint32_t a, std::uint32_t width)
{
    return std::all_of(raw.x + a, raw.x + a + width, [&](std::uint8_t v) { return v == raw.x[a]; });
}

// Whether the row at sample a belongs to a dithered picture of `width`: it
// matches the row four rows from it on the side of the picture, `below` or
// above.
bool pictureRow(Samples raw, std::uint32_t a, std::uint32_t width, bool below, double unrelated)
{
    const std::uint32_t apart = 4 * width;
    if (below)
        return std::uint64_t{a} + apart + width <= raw.count &&
               rowMismatch(raw, a, a + apart, width, unrelated) < ROW_MATCH;
    return a >= apart && rowMismatch(raw, a, a - apart, width, unrelated) < ROW_MATCH;
}

// The picture of `width` around the sample `inside`: rows up and down while
// they belong, then the first row's first sample.
std::optional<DitheredPicture> extentAround(Samples raw, std::uint32_t inside, std::uint32_t width, double unrelated)
{
    // Walks from `row` by `step` (one row up or down) while rows belong or
    // a row or two that do not are followed by one that does; a run of more
    // than a few flat rows is given back. Returns the last row that belongs.
    const auto walk = [&](std::uint32_t row, std::int64_t step) {
        std::uint32_t flat = 0;
        for (;;) {
            std::int64_t next = -1;
            for (std::int64_t skip = 1; skip <= 1 + ROW_GAP; ++skip) {
                const std::int64_t at = std::int64_t{row} + skip * step;
                if (at < 0 || at + width > std::int64_t{raw.count})
                    break;
                if (pictureRow(raw, std::uint32_t(at), width, step < 0, unrelated)) {
                    next = at;
                    break;
                }
            }
            if (next < 0)
                break;
            row = std::uint32_t(next);
            flat = flatRow(raw, row, width) ? flat + 1 : 0;
            if (flat > MOST_FLAT_ROWS)
                break;
        }
        return std::uint32_t(std::int64_t{row} - std::int64_t{flat} * step);
    };
    std::uint32_t first = walk(inside, -std::int64_t{width});
    const std::uint32_t last = walk(inside, width);
    // The first row may begin a little before the row grid does: at the
    // earliest sample from which the rest of the row above, and the first
    // few samples of it, still match.
    const std::uint32_t apart = 4 * width;
    for (std::uint32_t at = first > width ? first - width + 1 : 0; at + EDGE_WINDOW <= first; ++at)
        if (std::uint64_t{at} + apart + width <= raw.count &&
            rowMismatch(raw, at, at + apart, EDGE_WINDOW, unrelated) < ROW_MATCH &&
            rowMismatch(raw, at, at + apart, first - at, unrelated) < ROW_MATCH) {
            first = at;
            break;
        }
    DitheredPicture picture;
    picture.start = first;
    picture.width = width;
    picture.rows = (last - first) / width + 1;
    if (picture.rows < 4)
        return std::nullopt;
    return picture;
}

bool ditheredBlock(Samples block)
{
    return unrelatedDifference(block) >= FLAT_CONTRAST && orderedDither(block);
}

}  // namespace

double lagRatio(Samples samples, std::uint32_t lag, double unrelated)
{
    if (unrelated <= 0 || samples.count < std::uint64_t{lag} + 16)
        return -1;
    const std::uint32_t pairs = samples.count - lag;
    return double(differenceSum(samples.x, pairs, lag)) / pairs / unrelated;
}

double unrelatedDifference(Samples samples)
{
    Histogram histogram;
    histogram.add({samples.x, samples.count});
    return histogram.meanPairDifference();
}

bool orderedDither(Samples raw)
{
    const double unrelated = unrelatedDifference(raw);
    const double one = lagRatio(raw, 1, unrelated);
    const double two = lagRatio(raw, 2, unrelated), four = lagRatio(raw, 4, unrelated);
    return one > DITHER_NEIGHBOUR_RATIO && two >= 0 && four >= 0 && two < DITHER_PERIOD_SHARE * one &&
           four < DITHER_FOUR_SHARE * two;
}

namespace {

// Sample i set off against its two neighbours, signed by its parity: in a
// checkerboard of even width this keeps its sign along a row and turns it
// from row to row. Needs a sample on either side.
int parityOffset(const std::uint8_t* x, std::uint32_t i)
{
    const int offset = 2 * int{x[i]} - x[i - 1] - x[i + 1];
    return (i & 1) ? -offset : offset;
}

struct RowOffsets {
    double sum = 0;          // of the signed offsets
    double size = 0;         // of their sizes
    std::uint32_t busy = 0;  // offsets that are not 0
};

// The signed offsets of the samples of the row of `width` at `start`, each
// against neighbours in the row; the row must lie in `raw`.
RowOffsets rowOffsets(Samples raw, std::uint32_t start, std::uint32_t width)
{
    RowOffsets row;
    for (std::uint32_t i = start + 1; i + 1 < start + width; ++i) {
        const int offset = parityOffset(raw.x, i);
        row.sum += offset;
        row.size += std::abs(offset);
        row.busy += offset != 0;
    }
    return row;
}

}  // namespace

double checkerboardStrength(Samples raw, std::uint32_t width)
{
    const std::uint32_t rows = width >= 3 ? raw.count / width : 0;
    if (rows < 2)
        return 0;
    double signedSum = 0, total = 0, previous = 0;
    std::uint64_t busy = 0;
    std::uint32_t pairs = 0, alternating = 0;
    for (std::uint32_t y = 0; y < rows; ++y) {
        const RowOffsets row = rowOffsets(raw, y * width, width);
        signedSum += (y & 1) ? -row.sum : row.sum;
        total += row.size;
        busy += row.busy;
        if (y > 0 && row.sum != 0 && previous != 0) {
            ++pairs;
            alternating += (row.sum > 0) != (previous > 0);
        }
        previous = row.sum;
    }
    if (double(busy) < CHECKER_BUSY_SHARE * rows * (width - 2) || pairs == 0 ||
        double(alternating) < CHECKER_ALTERNATING_SHARE * pairs)
        return 0;
    return total > 0 ? std::abs(signedSum) / total : 0;
}

double ditherStepsAt(Samples raw, std::uint32_t width)
{
    const std::uint32_t count = std::min(raw.count, MOST_WIDTH_SAMPLES);
    if (width < 2 || 2 * (std::uint64_t{4} * width + 4) > count)
        return 0;
    const auto difference = [&](std::uint32_t lag) {
        return double(differenceSum(raw.x, count - lag, lag)) / (count - lag);
    };
    return stepEvidence(width, difference);
}

std::pair<std::uint32_t, double> ditherStepsWidth(Samples raw)
{
    return ditheredWidth(raw);
}

std::pair<std::uint32_t, double> ditheredViewWidth(Samples raw)
{
    const Samples start = raw.first(BLOCK);
    if (start.count < BLOCK || !ditheredBlock(start))
        return {0, 0.0};
    return ditheredWidth(raw);
}

namespace {

// How much the values of the even pixels and of the odd pixels (of
// `sourceBytes` bytes) overlap, from 0 (no value in common) to 1 (the same
// spread of values), byte by byte: the least of their bytes' overlaps.
double evenOddOverlap(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    const std::size_t pairs = bytes.size() / (2 * sourceBytes);
    if (pairs == 0)
        return 1.0;
    double least = 1.0;
    for (std::uint32_t lane = 0; lane < sourceBytes; ++lane) {
        Histogram even, odd;
        for (std::size_t i = 0; i < pairs; ++i) {
            ++even.bins[bytes[2 * i * sourceBytes + lane]];
            ++odd.bins[bytes[(2 * i + 1) * sourceBytes + lane]];
        }
        double shared = 0;
        for (int v = 0; v < 256; ++v)
            shared += std::min(even.bins[v], odd.bins[v]);
        least = std::min(least, shared / double(pairs));
    }
    return least;
}

}  // namespace

bool smoothInWiderPixels(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    // Bytes of two kinds taking turns are the two halves of wider pixels; a
    // dither's pixels all take the same few values.
    const double overlap =
        evenOddOverlap(bytes.first(std::min<std::size_t>(bytes.size(), MOST_WIDTH_SAMPLES)), sourceBytes);
    if (sourceBytes == 1 && overlap < EVEN_ODD_OVERLAP)
        return true;
    // Two-byte pixels whose even and odd ones share their values byte by
    // byte are not halves of wider pixels, however smooth those would be.
    if (sourceBytes == 2 && overlap >= ALIKE_HALVES_OVERLAP)
        return false;
    static constexpr std::uint16_t WIDER[] = {FMT_RGB_5_5_6, FMT_CRY_8_8, FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD};
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), MOST_WIDTH_SAMPLES));
    for (const std::uint16_t format : WIDER) {
        // A dither that repeats every four pixels looks smooth read in
        // pixels four times as wide, so only pixels twice as wide tell.
        const PixelFormatInfo* info = findFormat(format);
        if (info->sourceBytes != 2 * sourceBytes)
            continue;
        // The wider pixels may begin at any of the narrower ones.
        for (std::uint32_t skip = 0; skip < info->sourceBytes; skip += sourceBytes) {
            const std::vector<std::uint8_t> luma =
                pixelBrightness(bytes.subspan(std::min<std::size_t>(skip, bytes.size())), format);
            const Samples samples{luma.data(), std::uint32_t(luma.size())};
            const double unrelated = unrelatedDifference(samples);
            const double neighbours = lagRatio(samples, 1, unrelated), twoApart = lagRatio(samples, 2, unrelated);
            if (neighbours < 0 || twoApart < 0)
                continue;
            // Smooth: neighbours are alike, or fairly alike and more so than
            // pixels two apart, where a dither read in pixels twice as wide
            // repeats every pixel or two.
            if (neighbours < SMOOTH_NEIGHBOUR_RATIO ||
                (neighbours < FAIRLY_SMOOTH_NEIGHBOUR_RATIO && neighbours < SMOOTH_GROWTH_SHARE * twoApart))
                return true;
        }
    }
    return false;
}

void findDitheredPictures(Samples raw, std::vector<DitheredPicture>& out, bool halfBlockOn)
{
    const auto dithered = [&](std::uint32_t begin) { return ditheredBlock(raw.from(begin).first(BLOCK)); };
    const std::size_t first = out.size();
    const auto found = [&](std::uint32_t begin, std::uint32_t end) {
        return std::any_of(out.begin() + std::ptrdiff_t(first), out.end(), [&](const DitheredPicture& p) {
            return begin < p.start + p.rows * p.width && p.start < end;
        });
    };
    for (const std::uint32_t offset : {0u, BLOCK / 2}) {
        if (offset != 0 && !halfBlockOn)
            break;
        for (std::uint32_t begin = offset; std::uint64_t{begin} + BLOCK <= raw.count;) {
            if (found(begin, begin + BLOCK) || !dithered(begin)) {
                begin += BLOCK;
                continue;
            }
            // Not every block of a picture shows the pattern clearly: a run
            // goes on over a block or two that do not.
            std::uint32_t end = begin + BLOCK;
            for (std::uint32_t next = end;
                 std::uint64_t{next} + BLOCK <= raw.count && next - end <= RUN_GAP_BLOCKS * BLOCK &&
                 end - begin < MOST_RUN_BLOCKS * BLOCK;
                 next += BLOCK)
                if (dithered(next) && !found(next, next + BLOCK))
                    end = next + BLOCK;
            const Samples run = raw.from(begin).first(end - begin);
            const auto [width, evidence] = ditheredWidth(run);
            if (width != 0) {
                // The picture reaches no further than a little beyond its run.
                const std::uint32_t reach = RUN_GAP_BLOCKS * BLOCK + 4 * width;
                const std::uint32_t from = begin > reach ? begin - reach : 0;
                const std::uint32_t to = std::min<std::uint64_t>(raw.count, std::uint64_t{end} + reach);
                const Samples area = raw.from(from).first(to - from);
                const std::uint32_t middle = begin + (end - begin) / 2 - from;
                if (auto picture = extentAround(area, middle, width, unrelatedDifference(run))) {
                    picture->start += from;
                    const double size = double(picture->rows) * width;
                    picture->score = evidence * std::sqrt(std::min(1.0, size / FULL_SIZE));
                    out.push_back(*picture);
                }
            }
            begin = end;
        }
    }
}

namespace {

// Whether the block of samples at `begin` shows a checkerboard: along most
// runs of a few samples the signed offsets keep their sign, and enough of
// the samples differ from their neighbours.
bool checkeredBlock(Samples raw, std::uint32_t begin)
{
    double kept = 0, size = 0;
    std::uint32_t busy = 0;
    for (std::uint32_t at = std::max(begin, 1u);
         at + CHECKER_WINDOW < begin + CHECKER_BLOCK && at + CHECKER_WINDOW < raw.count; at += CHECKER_WINDOW) {
        int sum = 0;
        for (std::uint32_t i = at; i < at + CHECKER_WINDOW; ++i) {
            const int offset = parityOffset(raw.x, i);
            sum += offset;
            size += std::abs(offset);
            busy += offset != 0;
        }
        kept += std::abs(sum);
    }
    return busy >= CHECKER_BUSY_SHARE * CHECKER_BLOCK && size > 0 && kept / size >= CHECKER_WINDOW_SHARE;
}

// The even width at which the signed offsets match those a row on least:
// they turn sign from row to row. Rows an odd number apart turn sign too,
// and may match by chance a little better, so the width is taken from the
// first run of widths that come close to the least match. 0 when none
// matches by CHECKER_TURN.
std::uint32_t checkerWidth(const std::vector<int>& offsets, double spread)
{
    const auto count = static_cast<std::uint32_t>(offsets.size());
    // The offsets lie within ±510 (twice a sample less two others), so their
    // products and the sums of those, below 2^53, are exact integers whether
    // summed as doubles or, as here, in integers.
    const std::vector<std::int16_t> narrow(offsets.begin(), offsets.end());
    std::vector<double> matches(WIDEST + 1, 0.0);
    double least = -CHECKER_TURN;
    for (std::uint32_t w = NARROWEST + NARROWEST % 2; w <= WIDEST && 2 * w <= count; w += 2) {
        const double match = double(laggedProductSum(narrow.data(), count - w, w));
        matches[w] = match / (spread * double(count - w) / count);
        least = std::min(least, matches[w]);
    }
    if (least >= -CHECKER_TURN)
        return 0;
    // Rows a little longer or shorter match nearly as well: of the first run
    // of widths that come close, the one that matches least.
    std::uint32_t w = NARROWEST + NARROWEST % 2;
    while (matches[w] > CHECKER_MULTIPLE_SHARE * least)
        w += 2;
    std::uint32_t width = w;
    for (; w <= WIDEST && matches[w] <= CHECKER_MULTIPLE_SHARE * least; w += 2)
        if (matches[w] < matches[width])
            width = w;
    return width;
}

// How well the signed offsets fold onto rows of `width`, every other row
// turned over, and where in the first row (`phase`) the rows begin: the
// folded sums turn sign there.
double foldedRows(const std::vector<int>& offsets, std::uint32_t width, double size, std::uint32_t& phase,
                  std::vector<double>& folded)
{
    folded.assign(width, 0.0);
    for (std::size_t i = 0; i < offsets.size(); ++i)
        folded[i % width] += ((i / width) & 1) ? -offsets[i] : offsets[i];
    double all = 0;
    for (const double f : folded)
        all += f;
    double before = 0, best = -1;
    for (std::uint32_t p = 0; p < width; ++p) {
        const double turn = std::abs(before - (all - before));
        if (turn > best) {
            best = turn;
            phase = p;
        }
        before += folded[p];
    }
    return best / size;
}

// The checkered picture around the samples [begin, end), which show a
// checkerboard: its width, where its rows begin, and how far up and down
// rows that take turns in sign go on.
std::optional<DitheredPicture> checkeredPicture(Samples raw, std::uint32_t begin, std::uint32_t end)
{
    begin = std::max(begin, 1u);
    end = std::min(end, raw.count - 1);
    const std::uint32_t count = std::min(end - begin, MOST_WIDTH_SAMPLES);
    std::vector<int> offsets(count);
    double spread = 0, size = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        offsets[i] = parityOffset(raw.x, begin + i);
        spread += double(offsets[i]) * offsets[i];
        size += std::abs(offsets[i]);
    }
    if (spread <= 0)
        return std::nullopt;
    const std::uint32_t found = checkerWidth(offsets, spread);
    if (found == 0)
        return std::nullopt;
    // Rows a sample or two longer or shorter match the next row nearly as
    // well; only the picture's own width folds its rows onto each other.
    std::uint32_t width = found, phase = 0;
    double bestFold = -1;
    std::vector<double> folded;
    for (std::uint32_t w = std::max(NARROWEST, found - std::min(found, CHECKER_NEAR));
         w <= found + CHECKER_NEAR && 2 * w <= count; w += 2) {
        std::uint32_t p = 0;
        const double fold = foldedRows(offsets, w, size, p, folded);
        if (fold > bestFold) {
            bestFold = fold;
            width = w;
            phase = p;
        }
    }

    // A row belongs when it shows the checkerboard, turned against the row before.
    const auto belongs = [&](std::int64_t start, double before) {
        if (start < 1 || start + width + 1 > std::int64_t{raw.count})
            return false;
        const RowOffsets row = rowOffsets(raw, std::uint32_t(start), width);
        return row.size > 0 && std::abs(row.sum) >= CHECKER_ROW_SHARE * row.size &&
               (before == 0 || (row.sum > 0) != (before > 0));
    };
    const std::uint32_t middle = begin + phase + count / 2 / width * width;
    if (!belongs(middle, 0))
        return std::nullopt;
    const auto walk = [&](std::int64_t step) {
        std::int64_t row = middle;
        while (belongs(row + step, rowOffsets(raw, std::uint32_t(row), width).sum))
            row += step;
        return row;
    };
    const std::int64_t first = walk(-std::int64_t{width}), last = walk(width);
    DitheredPicture picture;
    picture.start = std::uint32_t(first);
    picture.width = width;
    picture.rows = std::uint32_t((last - first) / width + 1);
    if (picture.rows < 4)
        return std::nullopt;
    double share = 0;
    for (std::uint32_t r = 0; r < picture.rows; ++r) {
        const RowOffsets row = rowOffsets(raw, picture.start + r * width, width);
        share += row.size > 0 ? std::abs(row.sum) / row.size : 0;
    }
    share /= picture.rows;
    if (share < CHECKER_PICTURE_SHARE)
        return std::nullopt;
    picture.score = share * std::sqrt(std::min(1.0, double(picture.rows) * width / FULL_SIZE));
    return picture;
}

}  // namespace

void findCheckeredPictures(Samples raw, std::vector<DitheredPicture>& out)
{
    const std::uint32_t blocks = raw.count / CHECKER_BLOCK;
    std::uint32_t coveredTo = 0;
    for (std::uint32_t block = 0; block < blocks;) {
        if (block * CHECKER_BLOCK < coveredTo || !checkeredBlock(raw, block * CHECKER_BLOCK)) {
            ++block;
            continue;
        }
        std::uint32_t end = block + 1;
        for (std::uint32_t next = end;
             next < blocks && next - end <= CHECKER_GAP_BLOCKS && end - block < MOST_RUN_BLOCKS; ++next)
            if (checkeredBlock(raw, next * CHECKER_BLOCK))
                end = next + 1;
        if (const auto picture = checkeredPicture(raw, block * CHECKER_BLOCK, end * CHECKER_BLOCK)) {
            coveredTo = picture->start + picture->rows * picture->width;
            out.push_back(*picture);
        }
        block = end;
    }
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> fewLevelStretches(Samples raw)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stretches;
    if (raw.count < FEW_LEVELS_WINDOW)
        return stretches;
    std::uint32_t counts[256] = {};
    std::uint32_t levels = 0, changes = 0;  // in the window ending at i
    const auto enter = [&](std::uint8_t v) { levels += counts[v]++ == 0; };
    const auto leave = [&](std::uint8_t v) { levels -= --counts[v] == 0; };
    const double leastChanges = LEVELS_BUSY_SHARE * FEW_LEVELS_WINDOW;
    for (std::uint32_t i = 0; i < raw.count; ++i) {
        enter(raw.x[i]);
        if (i > 0)
            changes += raw.x[i] != raw.x[i - 1];
        if (i >= FEW_LEVELS_WINDOW) {
            leave(raw.x[i - FEW_LEVELS_WINDOW]);
            changes -= raw.x[i - FEW_LEVELS_WINDOW] != raw.x[i - FEW_LEVELS_WINDOW + 1];
        }
        if (i + 1 < FEW_LEVELS_WINDOW || levels > MOST_LEVELS || levels < 2 || changes < leastChanges)
            continue;
        const std::uint32_t begin = i + 1 - FEW_LEVELS_WINDOW;
        if (!stretches.empty() && begin <= stretches.back().second + STRETCH_GAP)
            stretches.back().second = i + 1;
        else
            stretches.emplace_back(begin, i + 1);
    }
    std::erase_if(stretches, [](const auto& s) { return s.second - s.first < LEAST_FEW_LEVEL_SAMPLES; });
    return stretches;
}

namespace {

// The stretch [begin, end) without the bytes around a picture that its
// windows took in: a run of one value at either end (a fill), and samples
// at either end whose value is rare in the stretch (noise, code).
std::pair<std::uint32_t, std::uint32_t> withoutItsSurround(Samples raw, std::uint32_t begin, std::uint32_t end)
{
    std::uint32_t counts[256] = {};
    for (std::uint32_t i = begin; i < end; ++i)
        ++counts[raw.x[i]];
    const auto roomFor = [&](std::uint32_t dropped) { return end - begin - dropped >= LEAST_FEW_LEVEL_SAMPLES; };
    const auto runAt = [&](std::uint32_t at, std::int64_t step) {
        std::uint32_t run = 1;
        while (run < end - begin && raw.x[std::int64_t{at} + step * run] == raw.x[at])
            ++run;
        return run;
    };
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        if (const std::uint32_t run = runAt(begin, 1); run >= FILL_RUN && roomFor(run)) {
            for (const std::uint32_t stop = begin + run; begin < stop; ++begin)
                --counts[raw.x[begin]];
            trimmed = true;
        }
        if (const std::uint32_t run = runAt(end - 1, -1); run >= FILL_RUN && roomFor(run)) {
            for (const std::uint32_t stop = end - run; end > stop; --end)
                --counts[raw.x[end - 1]];
            trimmed = true;
        }
        for (; roomFor(1) && counts[raw.x[begin]] < COMMON_LEVEL; ++begin, trimmed = true)
            --counts[raw.x[begin]];
        for (; roomFor(1) && counts[raw.x[end - 1]] < COMMON_LEVEL; --end, trimmed = true)
            --counts[raw.x[end - 1]];
    }
    return {begin, end};
}

}  // namespace

std::optional<DitheredPicture> fewLevelPicture(Samples raw, std::uint32_t begin, std::uint32_t end)
{
    if (end > raw.count || begin >= end || end - begin < LEAST_FEW_LEVEL_SAMPLES)
        return std::nullopt;
    // The steps show best without the bytes around the picture, unless the
    // picture itself begins or ends with a run of one value.
    const Samples stretch = raw.from(begin).first(end - begin);
    const auto [from, to] = withoutItsSurround(raw, begin, end);
    auto [width, evidence] = ditheredWidth(raw.from(from).first(to - from));
    if (from != begin || to != end) {
        const auto whole = ditheredWidth(stretch);
        if (whole.second > evidence)
            std::tie(width, evidence) = whole;
    }
    if (width == 0)
        return std::nullopt;
    auto picture = extentAround(stretch, stretch.count / 2 / width * width, width, unrelatedDifference(stretch));
    if (picture) {
        picture->start += begin;
        picture->score = evidence * std::sqrt(std::min(1.0, double(picture->rows) * width / FULL_SIZE));
    }
    return picture;
}

}  // namespace cartscope::scan
