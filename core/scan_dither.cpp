#include "core/scan_dither.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/pixel_format.h"
#include "core/scan_profile.h"

namespace cartscope::scan {
namespace {

// Ordered dithering shows as neighbouring pixels that differ by more than
// this share of what unrelated pixels differ by, and pixels two apart that
// differ by less than this share of what neighbours differ by...
constexpr double DITHER_NEIGHBOUR_RATIO = 0.3;
constexpr double DITHER_PERIOD_SHARE = 0.75;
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
// At a dithered picture's width, pixels differ from the one below and to
// the right by less than this share of how they differ from the one below.
constexpr double DITHER_DIAGONAL_SHARE = 0.75;
// ...and from the one four rows below by less than this share of how they
// differ from those four pixels to either side of it.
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

// Whether rows of `width` show the steps of a 4 x 4 ordered dither, from
// `difference(lag)`, the mean difference of samples `lag` apart (below 0
// when unknown): a pixel is more like the one below and to the right of it
// than like the one just below, and more like the one four rows below than
// the one two rows below or those four to either side of that one. A
// pattern that repeats every four pixels along the row lines up four rows
// below at any width, but no better than four pixels to the side.
template <typename Difference>
bool stepsAlongDiagonal(std::uint32_t width, const Difference& difference)
{
    const double below = difference(width), diagonal = difference(width + 1);
    const double twoBelow = difference(2 * width), fourBelow = difference(4 * width);
    const double fourBelowShifted = std::min(difference(4 * width - 4), difference(4 * width + 4));
    return below >= 0 && diagonal >= 0 && twoBelow >= 0 && fourBelow >= 0 && fourBelowShifted >= 0 &&
           diagonal < DITHER_DIAGONAL_SHARE * below && fourBelow < twoBelow &&
           fourBelow < DITHER_ALIGNED_SHARE * fourBelowShifted;
}

// How far the difference at `lag` sinks below those one either side.
double notchAt(const std::vector<double>& differences, std::uint32_t lag)
{
    const double here = differences[lag], beside = std::min(differences[lag - 1], differences[lag + 1]);
    return (beside - here) / (beside + here + 1.0);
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
    for (std::uint32_t lag = NARROWEST; lag <= mostLag; ++lag)
        differences[lag] = double(differenceSum(samples.x, count - lag, lag)) / (count - lag);
    const auto difference = [&](std::uint32_t lag) { return lag <= mostLag ? differences[lag] : -1.0; };

    // Pixels four apart in a row line up at every even width, and rows a
    // pixel to either side along the dither's diagonal: of the widths that
    // show the dither's steps, the one whose rows two and four apart line
    // up best is the picture's.
    std::pair<std::uint32_t, double> best{0, LEAST_EVIDENCE};
    for (std::uint32_t width = NARROWEST; width <= WIDEST && 4 * width + 4 <= mostLag; ++width) {
        if (!stepsAlongDiagonal(width, difference))
            continue;
        const double evidence = (notchAt(differences, 2 * width) + notchAt(differences, 4 * width)) / 2;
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

double checkerboardStrength(Samples raw, std::uint32_t width)
{
    const std::uint32_t rows = width >= 3 ? raw.count / width : 0;
    if (rows < 2)
        return 0;
    double signedSum = 0, total = 0, previous = 0;
    std::uint64_t busy = 0;
    std::uint32_t pairs = 0, alternating = 0;
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = raw.x + std::size_t{y} * width;
        double rowSum = 0;
        for (std::uint32_t x = 1; x + 1 < width; ++x) {
            const int offset = 2 * int{row[x]} - row[x - 1] - row[x + 1];
            rowSum += (x & 1) ? -offset : offset;
            total += std::abs(offset);
            busy += offset != 0;
        }
        signedSum += (y & 1) ? -rowSum : rowSum;
        if (y > 0 && rowSum != 0 && previous != 0) {
            ++pairs;
            alternating += (rowSum > 0) != (previous > 0);
        }
        previous = rowSum;
    }
    if (double(busy) < CHECKER_BUSY_SHARE * rows * (width - 2) || pairs == 0 ||
        double(alternating) < CHECKER_ALTERNATING_SHARE * pairs)
        return 0;
    return total > 0 ? std::abs(signedSum) / total : 0;
}

std::pair<std::uint32_t, double> ditheredViewWidth(Samples raw)
{
    const Samples start = raw.first(BLOCK);
    if (start.count < BLOCK || !ditheredBlock(start))
        return {0, 0.0};
    return ditheredWidth(raw);
}

namespace {

// How much the values of the even bytes and of the odd bytes overlap, from 0
// (no value in common) to 1 (the same spread of values).
double evenOddOverlap(std::span<const std::uint8_t> bytes)
{
    Histogram even, odd;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        ++even.bins[bytes[i]];
        ++odd.bins[bytes[i + 1]];
    }
    const double pairs = double(bytes.size() / 2);
    double shared = 0;
    for (int v = 0; v < 256; ++v)
        shared += std::min(even.bins[v], odd.bins[v]);
    return pairs > 0 ? shared / pairs : 1.0;
}

}  // namespace

bool smoothInWiderPixels(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    // Bytes of two kinds taking turns are the two halves of wider pixels; a
    // dither's pixels all take the same few values.
    if (sourceBytes == 1 && evenOddOverlap(bytes.first(std::min<std::size_t>(bytes.size(), MOST_WIDTH_SAMPLES))) <
                                EVEN_ODD_OVERLAP)
        return true;
    static constexpr std::uint16_t WIDER[] = {FMT_RGB_5_5_6, FMT_CRY_8_8, FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD};
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), MOST_WIDTH_SAMPLES));
    std::vector<std::uint8_t> conv, luma;
    for (const std::uint16_t format : WIDER) {
        // A dither that repeats every four pixels looks smooth read in
        // pixels four times as wide, so only pixels twice as wide tell.
        const PixelFormatInfo* info = findFormat(format);
        if (info->sourceBytes != 2 * sourceBytes)
            continue;
        // The wider pixels may begin at any of the narrower ones.
        for (std::uint32_t skip = 0; skip < info->sourceBytes; skip += sourceBytes) {
            const auto part = bytes.subspan(std::min<std::size_t>(skip, bytes.size()));
            const std::uint32_t pixels = std::uint32_t(part.size() / info->sourceBytes);
            conv.assign(std::size_t{pixels} * 3, 0);
            info->decode(part.first(std::size_t{pixels} * info->sourceBytes), conv);
            luma.resize(pixels);
            smoothedLuma(conv.data(), pixels, 1, luma.data());
            const Samples samples{luma.data(), pixels};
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

void findDitheredPictures(Samples raw, std::vector<DitheredPicture>& out)
{
    const std::uint32_t blocks = raw.count / BLOCK;
    const auto dithered = [&](std::uint32_t block) { return ditheredBlock(raw.from(block * BLOCK).first(BLOCK)); };
    std::uint32_t coveredTo = 0;
    for (std::uint32_t block = 0; block < blocks;) {
        if (block * BLOCK < coveredTo || !dithered(block)) {
            ++block;
            continue;
        }
        // Not every block of a picture shows the pattern clearly: a run goes
        // on over a block or two that do not.
        std::uint32_t end = block + 1;
        for (std::uint32_t next = end; next < blocks && next - end <= RUN_GAP_BLOCKS && end - block < MOST_RUN_BLOCKS;
             ++next)
            if (dithered(next))
                end = next + 1;
        const Samples run = raw.from(block * BLOCK).first((end - block) * BLOCK);
        const auto [width, evidence] = ditheredWidth(run);
        if (width != 0) {
            // The picture reaches no further than a little beyond its run.
            const std::uint32_t reach = RUN_GAP_BLOCKS * BLOCK + 4 * width;
            const std::uint32_t from = block * BLOCK > reach ? block * BLOCK - reach : 0;
            const std::uint32_t to = std::min<std::uint64_t>(raw.count, std::uint64_t{end} * BLOCK + reach);
            const Samples area = raw.from(from).first(to - from);
            const std::uint32_t middle = block * BLOCK + (end - block) * BLOCK / 2 - from;
            if (auto picture = extentAround(area, middle, width, unrelatedDifference(run))) {
                picture->start += from;
                const double size = double(picture->rows) * width;
                picture->score = evidence * std::sqrt(std::min(1.0, size / FULL_SIZE));
                coveredTo = picture->start + picture->rows * width;
                out.push_back(*picture);
            }
        }
        block = end;
    }
}

}  // namespace cartscope::scan
