#include "scan/extent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/pixel_format.h"
#include "scan/format_choice.h"
#include "scan/ground.h"
#include "scan/scan_code_length.h"
#include "scan/scan_profile.h"
#include "scan/signed_samples.h"

namespace cartscope::scan {

namespace {

// A picture's rows must resemble each other on average by at least this much.
constexpr double PICTURE_QUALITY = 0.02;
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
// How far beyond the blocks that proposed a width its picture may extend.
constexpr std::uint32_t SEARCHED_ROWS = 256;
constexpr std::uint32_t SEARCHED_SAMPLES = 65536;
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
// The rows of a smooth run above a find are not its own where, coded from
// the row above at its width, they save less than this many standard errors
// together: as unlikely by chance as a row of other bytes saving
// CHANCE_ROW_SAVING, and what a picture's first row saves coded from the
// bytes above it (see startAtTheEdgeAbove).
constexpr double RUN_ROWS_LEAST_SAVING = -CHANCE_ROW_SAVING;

// A row just above or below a view goes on from the view's row beside it,
// and joins the view, when at least this share of its pixels are within
// ROW_NEAR of the brightness of those beside them.
constexpr double GOING_ON_NEAR_SHARE = 0.5;
constexpr int ROW_NEAR = 12;
// A picture's rows go on across at most this many rows unlike them, in
// views at least this wide.
constexpr std::uint32_t ROWS_ACROSS_A_LINE = 2;
constexpr std::uint32_t LINE_SKIPPING_WIDTH = 24;

// Rows at a view's top that do not go on into the next are left out of it,
// up to MOST_DROPPED_ROWS of them, when the view's rows below typically have
// at least GOING_ON_SHARE of their pixels near those of the next.
constexpr std::uint32_t MOST_DROPPED_ROWS = 8;
constexpr std::uint32_t TYPICAL_ROWS = 16;
constexpr double GOING_ON_SHARE = 0.8;
// A view begins at an edge up to this many rows above it: as far as a
// sprite's first rows, mostly its surround, were seen to save too little.
constexpr std::uint32_t EDGE_SEARCH_ROWS = 8;
// A row of other bytes saves as much less than nothing by chance as it saves
// more: an edge saves less than -CHANCE_ROW_SAVING.
constexpr double EDGE_SAVING = -CHANCE_ROW_SAVING;
// Rows of fewer pixels save too unevenly for one row to show an edge: views
// of generated pictures 8 and 9 pixels wide were moved up into the bytes
// above them by chance edges there.
constexpr std::uint32_t EDGE_LEAST_WIDTH = 16;
// A row whose pixels, each coded from the one before it as codeLength codes
// a row with none above, take at least this many times the row's own bits
// is not a picture's: its pixels do not predict each other at all, as in
// random, packed or machine-code bytes. On the real tuning set no row of a
// picture took more than 1.31 of its bits; read in the picture's format and
// at its width, fewer than one row in a hundred of random, packed or
// 68000-code bytes took less than 1.44, and text took 1.19-1.42.
constexpr double UNPREDICTABLE_ROW_BITS = 1.4;
// Rows that together fall this far short of lining up (each counted no
// worse than ROW_FLOOR, less ROW_PRICE) end a picture's stretch, however
// well the rows beyond them line up: at least 57 rows that do not line up,
// where a row a pixel off or a sheet's row where one row of frames meets
// the next costs a few hundredths. Sound found at its note's period ran on
// through a 64 x 32 sprite after it (160 rows at the sound's width) to more
// sound beyond. On the real tuning set: with each row's own notch, not
// floored, counted against a bar of 1, four pictures were lost (sheets of
// sprites on a key have rows of -1 where their rows of frames meet) and
// against 4, one sheet's start; floored, against 2, nothing, and one more
// strip's width was ranked first.
constexpr double UNLINED_RUN = 2.0;
// A row at the top or bottom of a 32-bit picture where more than this share
// of its pixels do not keep the value of its unused byte is taken for the
// bytes around it.
constexpr double FOREIGN_UNUSED_SHARE = 0.25;

// The run of rows with the most evidence of lining up: the best-scoring
// stretch of (notch - ROW_PRICE), as [first, end), that holds no run of
// rows falling UNLINED_RUN short of lining up.
std::pair<std::uint32_t, std::uint32_t> bestStretch(const double* notches, std::uint32_t count, const ByteFill& fill,
                                                    std::uint32_t width)
{
    double best = 0, running = 0, deficit = 0;
    std::uint32_t bestFirst = 0, bestEnd = 0, first = 0, flat = 0;
    for (std::uint32_t r = 0; r < count; ++r) {
        // Rows exactly like the next, many in a row, are a fill between pictures.
        flat = notches[r] == 0 && fill.covers(r * width, width) ? flat + 1 : 0;
        if (running <= 0 || flat > MOST_FLAT_ROWS) {
            running = 0;
            first = r;
        }
        running += std::max(notches[r], ROW_FLOOR) - ROW_PRICE;
        deficit = std::min(0.0, deficit + std::max(notches[r], ROW_FLOOR) - ROW_PRICE);
        if (deficit < -UNLINED_RUN) {
            running = 0;
            deficit = 0;
        }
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

}  // namespace

std::pair<std::uint32_t, Samples> around(Samples all, std::uint32_t begin, std::uint32_t end, std::uint32_t margin)
{
    const std::uint32_t from = begin > margin ? begin - margin : 0;
    const std::uint32_t to =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(all.count, std::uint64_t{end} + margin));
    return {from, Samples{all.x + from, to - from}};
}

std::optional<Found> pictureAtWidth(Samples all, const ByteFill& fill, const Region& region, std::uint32_t width,
                                    double* notches)
{
    // The blocks that proposed the width may have missed the quieter rows
    // at the picture's top and bottom.
    const std::uint32_t margin = std::max(region.margin, std::min(SEARCHED_ROWS * width, SEARCHED_SAMPLES));
    const auto [from, samples] = around(all, region.begin, region.end, margin);

    const std::uint32_t measured = rowNotches(samples, width, 0, samples.count / width, notches);
    auto [first, end] = bestStretch(notches, measured, fill.from(from), width);
    if (end <= first)
        return std::nullopt;

    double quality = 0;
    for (std::uint32_t r = first; r < end; ++r)
        quality += notches[r];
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

void startWithItsRun(Found& found, const std::vector<scan::SmoothRun>& runs, std::span<const std::uint8_t> rom,
                     std::uint16_t format)
{
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const scan::SmoothRun& r) {
        return r.begin < found.start && found.start < r.end;
    });
    if (run == runs.end())
        return;
    const std::uint32_t rows = (found.start - run->begin) / found.width;
    if (rows == 0)
        return;
    const FieldLayout layout = fieldLayout(format);
    // The rows taken in and the found first row, coded from the last of them.
    const std::size_t begin = std::size_t{found.start - rows * found.width} * layout.sourceBytes;
    const std::size_t first = std::size_t{found.start} * layout.sourceBytes;
    const std::size_t end = first + std::size_t{found.width} * layout.sourceBytes;
    if (end > rom.size())
        return;
    if (rowSaving(rom.subspan(begin, end - begin), found.width, layout).standardErrors < RUN_ROWS_LEAST_SAVING ||
        looksLikeSignedSamples(rom.subspan(begin, first - begin), format))
        return;
    found.start -= rows * found.width;
    found.rows += rows;
}

namespace {

// Whether the `count` samples at x all have about one value.
bool oneValue(const std::uint8_t* x, std::uint32_t count)
{
    const auto [low, high] = std::minmax_element(x, x + count);
    return *high - *low <= FLAT_ROW_SPREAD;
}

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

Hit takeInRowsAboveThatSave(std::span<const std::uint8_t> rom, Hit hit)
{
    if (hit.dithered || hit.checkered)
        return hit;
    const FieldLayout layout = fieldLayout(hit.view.format);
    const std::uint32_t rowBytes = hit.view.width * layout.sourceBytes;
    std::uint32_t begin = hit.romBegin;
    const auto savingFrom = [&](std::uint32_t above) {
        return rowSaving(rom.subspan(above, 2 * std::size_t{rowBytes}), hit.view.width, layout).standardErrors;
    };
    // Halfway between what a row of other bytes saves (nothing) and what the
    // view's own first rows save, as a row of a narrow picture may not
    // reach a convincing saving alone; but never less than such a row saves
    // by chance now and then.
    std::vector<double> own;
    for (std::uint32_t row = 1; row <= TYPICAL_ROWS && row < hit.view.rows; ++row)
        own.push_back(savingFrom(begin + (row - 1) * rowBytes));
    double typical = 2 * CONFIDENT_SCAN_SCORE;
    if (!own.empty()) {
        std::nth_element(own.begin(), own.begin() + own.size() / 2, own.end());
        typical = own[own.size() / 2];
    }
    const double needed = std::clamp(typical / 2, CHANCE_ROW_SAVING, CONFIDENT_SCAN_SCORE);
    // A row of 8-bit sound above a picture can save that much by chance; it
    // is not the picture's. Sound is told in a row only in bytes read one
    // to a pixel, where it swings around zero: rows of a 24-pixel icon in
    // CrY 8-8 (exit, on the tuning set) save enough read as signed samples
    // to pass for sound.
    const auto firstRowSaves = [&] {
        return savingFrom(begin - rowBytes) >= needed &&
               (layout.sourceBytes != 1 ||
                !looksLikeSignedSamples(rom.subspan(begin - rowBytes, rowBytes), hit.view.format));
    };
    while (begin >= rowBytes && std::size_t{begin} + rowBytes <= rom.size() &&
           !ByteFill{rom}.covers(begin - rowBytes, rowBytes) && firstRowSaves())
        begin -= rowBytes;
    moveStart(hit, begin);
    return hit;
}

Hit takeInKeyRowsAbove(std::span<const std::uint8_t> rom, Hit hit)
{
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const std::uint32_t rowBytes = hit.view.width * size;
    if (hit.dithered || hit.checkered || hit.romEnd <= hit.romBegin)
        return hit;
    const Ground key = commonestPixel(rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin), size);
    if (key.share < GROUND_SHARE)
        return hit;
    const auto mostlyKey = [&](std::uint32_t row) {
        return shareOfValue(rom.subspan(row, rowBytes), size, key.value) >= key.share;
    };
    std::uint32_t begin = hit.romBegin;
    while (begin >= rowBytes && !ByteFill{rom}.covers(begin - rowBytes, rowBytes) && mostlyKey(begin - rowBytes))
        begin -= rowBytes;
    moveStart(hit, begin);
    return hit;
}

namespace {

// The saving of every row-long window of pixels coded from the row above
// (rowSaving), for windows starting from pixel `first` to `last` of a view
// `width` wide, from running sums of its pixels' savings.
class WindowSavings {
public:
    WindowSavings(std::span<const std::uint8_t> rom, const FieldLayout& layout, std::uint32_t width,
                  std::uint32_t first, std::uint32_t last)
        : first_(first), width_(width)
    {
        // Savings are counted from the second pixel of the bytes' second row.
        const std::uint32_t from = first - width - 1;
        const std::size_t pixels = std::size_t{last} + width - from;
        std::vector<int> savings(pixels);
        pixelSavings(rom.subspan(std::size_t{from} * layout.sourceBytes, pixels * layout.sourceBytes), width, layout,
                     savings);
        sums_.resize(std::size_t{last} + width - first + 1);
        squares_.resize(sums_.size());
        for (std::size_t i = 1; i < sums_.size(); ++i) {
            const std::int64_t saving = savings[i - 1];
            sums_[i] = sums_[i - 1] + saving;
            squares_[i] = squares_[i - 1] + saving * saving;
        }
    }
    // The saving, in standard errors, of the window from pixel `start`.
    double at(std::uint32_t start) const { return between(start, start + width_); }
    // The saving, in standard errors, of pixels [begin, end).
    double between(std::uint32_t begin, std::uint32_t end) const
    {
        const std::size_t a = begin - first_, b = end - first_;
        const double squares = static_cast<double>(squares_[b] - squares_[a]);
        return squares > 0 ? static_cast<double>(sums_[b] - sums_[a]) / std::sqrt(squares) : 0.0;
    }

private:
    std::uint32_t first_, width_;
    std::vector<std::int64_t> sums_, squares_;
};

// Whether a row-long window from `first` to `last` is an edge: its pixels
// save less than EDGE_SAVING coded from the row above.
bool showsAnEdge(const WindowSavings& savings, std::uint32_t first, std::uint32_t last)
{
    for (std::uint32_t start = first; start <= last; ++start)
        if (savings.at(start) < EDGE_SAVING)
            return true;
    return false;
}

// The pixel from `from` to `to` where a row of `width` pixels of `layout`
// saves most coded from the row below rather than from the row above: a
// picture's first row, below other bytes, does so everywhere, and a window
// that reaches into the row above or below it, only in part.
std::uint32_t firstRowBetween(std::span<const std::uint8_t> rom, const FieldLayout& layout, std::uint32_t width,
                              std::uint32_t from, std::uint32_t to)
{
    // Pixels from a row and a pixel above the first window to a row below the last.
    const std::uint32_t base = from - width - 1;
    std::vector<int> saving(std::size_t{to} + 2 * width + 1 - base);
    savingsFromBelow(rom.subspan(std::size_t{base} * layout.sourceBytes, saving.size() * layout.sourceBytes), width,
                     layout, saving);
    const auto at = [&](std::uint32_t pixel) -> std::int64_t { return saving[pixel - base]; };
    std::int64_t saved = 0;
    for (std::uint32_t pixel = from; pixel < from + width; ++pixel)
        saved += at(pixel);
    std::int64_t most = saved;
    std::uint32_t best = from;
    for (std::uint32_t start = from + 1; start <= to; ++start) {
        saved += at(start + width - 1) - at(start - 1);
        if (saved > most) {
            most = saved;
            best = start;
        }
    }
    return best;
}

}  // namespace

Hit startAtTheEdgeAbove(std::span<const std::uint8_t> rom, Hit hit)
{
    if (hit.dithered || hit.checkered || hit.view.width < EDGE_LEAST_WIDTH)
        return hit;
    const FieldLayout layout = fieldLayout(hit.view.format);
    const std::uint32_t size = layout.sourceBytes, width = hit.view.width;
    const std::uint32_t begin = hit.romBegin / size;
    const std::uint64_t pixels = rom.size() / size;
    if (hit.view.rows <= MIN_ROWS || begin < width + 1 || begin + 3 * std::uint64_t{width} + 1 > pixels)
        return hit;
    // From as far up as EDGE_SEARCH_ROWS rows, short of a fill, to less than
    // a row down: where an edge shows, the first row is placed.
    std::uint32_t first = begin;
    for (std::uint32_t rows = 1; rows <= EDGE_SEARCH_ROWS && first >= 2 * width + 1; ++rows) {
        if (ByteFill{rom}.covers(std::size_t{first - width} * size, std::size_t{width} * size))
            break;
        first -= width;
    }
    const std::uint32_t last = begin + width - 1;
    const WindowSavings savings(rom, layout, width, first, last);
    if (!showsAnEdge(savings, first, last))
        return hit;
    const std::uint32_t start = firstRowBetween(rom, layout, width, first, last);
    // A whole row or more taken in beyond the first must save as a
    // picture's rows do, not as other bytes do by chance.
    if (start + 2 * width <= begin && savings.between(start + width, begin) < CHANCE_ROW_SAVING)
        return hit;
    if (start < begin) {
        moveStart(hit, start * size);
        return hit;
    }
    // Down by less than a row, the view keeps its rows, as many as the ROM
    // holds from its new start.
    hit.romBegin = start * size;
    hit.view.skad = start * 3;
    const std::uint32_t rowBytes = width * size;
    hit.view.rows = std::min<std::uint32_t>(hit.view.rows, std::uint32_t((rom.size() - hit.romBegin) / rowBytes));
    hit.romEnd = std::min<std::uint32_t>(std::max(hit.romEnd, hit.romBegin + hit.view.rows * rowBytes),
                                         std::uint32_t(rom.size()));
    return hit;
}

namespace {

// Whether the row of `rowBytes` at `at` codes, pixel from pixel along it, in
// at least UNPREDICTABLE_ROW_BITS of its bits.
bool unpredictable(std::span<const std::uint8_t> rom, std::uint32_t at, std::uint32_t rowBytes, std::uint32_t width,
                   const FieldLayout& layout)
{
    return std::size_t{at} + rowBytes <= rom.size() &&
           codeLength(rom.subspan(at, rowBytes), width, layout) >= UNPREDICTABLE_ROW_BITS * 8.0 * rowBytes;
}

}  // namespace

Hit leaveOutUnpredictableRows(std::span<const std::uint8_t> rom, Hit hit)
{
    const FieldLayout layout = fieldLayout(hit.view.format);
    if (layout.sourceBytes == 0 || hit.dithered || hit.checkered)
        return hit;
    const std::uint32_t width = hit.view.width, rowBytes = width * layout.sourceBytes;
    std::uint32_t top = 0;
    while (top + MIN_ROWS < hit.view.rows && unpredictable(rom, hit.romBegin + top * rowBytes, rowBytes, width, layout))
        ++top;
    std::uint32_t bottom = 0;
    while (top + bottom + MIN_ROWS < hit.view.rows &&
           unpredictable(rom, hit.romBegin + (hit.view.rows - 1 - bottom) * rowBytes, rowBytes, width, layout))
        ++bottom;
    if (bottom > 0) {
        hit.view.rows -= bottom;
        hit.romEnd = hit.romBegin + hit.view.rows * rowBytes;
    }
    moveStart(hit, hit.romBegin + top * rowBytes);
    return hit;
}

namespace {

// Rows are taken in around a view a group at a time: one row of a sparse
// picture (a font's row of thin strokes) saves too little to tell, a group
// of this many pixels does. Chosen on the tuning set and the fresh seed:
// groups of 1024 pixels stopped at weak stretches of fonts (3 pictures
// fewer on the fresh seed), groups of 4096 ran a row or two past pictures
// (5 fewer).
constexpr std::uint32_t SAVING_GROUP_PIXELS = 2048;
// A group is at most this many rows, so that a narrow view's group is not
// taller than the small pictures around it (8 measured the same).
constexpr std::uint32_t MOST_GROUP_ROWS = 16;
// Narrower views are left as they are: the rows of small sprites and icons
// are taken in row by row (takeInRowsAboveThatSave); 32 measured the same.
constexpr std::uint32_t GROUPS_LEAST_WIDTH = 64;
// A group joins the view when, coded from the row above at the view's
// width, it saves at least this many standard errors (2 and 4 found one
// picture fewer on the fresh seed), and at least this share of what the
// view's own groups typically save, as a row must for
// takeInRowsAboveThatSave (0.35 measured the same, 0.65 one picture fewer
// on each set).
constexpr double GROUP_SAVING = 3.0;
constexpr double TYPICAL_GROUP_SHARE = 0.5;
// A row that, coded from the row above, saves less than this many standard
// errors is a picture's first row below other bytes: the row above
// predicts it far worse than unrelated pixels do. Chosen from the fresh
// seed's pictures that views grew past, whose first rows saved -8 to -15,
// while rows inside a font saved no less than -5.5; -4 lost two pictures,
// and without this test one picture of the tuning set was lost.
constexpr double EDGE_ROW_SAVING = -6.0;
// Rows all of one pixel value between lines of glyphs save nothing; up to
// this many are crossed to the rows beyond (12 and 64 measured the same);
// without crossing them, two pictures fewer on the fresh seed.
constexpr std::uint32_t MOST_PLAIN_ROWS = 32;

// The rows around a view, as groups of rows at its width.
class RowGroups {
public:
    RowGroups(std::span<const std::uint8_t> rom, const Hit& hit)
        : rom_(rom),
          layout_(fieldLayout(hit.view.format)),
          format_(hit.view.format),
          width_(hit.view.width),
          rowBytes_(width_ * layout_.sourceBytes),
          rows_(std::clamp((SAVING_GROUP_PIXELS + width_ - 1) / width_, 1u, MOST_GROUP_ROWS))
    {
        std::vector<double> own;
        for (std::uint32_t row = 1; row + rows_ <= hit.view.rows; row += rows_)
            own.push_back(saving(hit.romBegin + row * rowBytes_, rows_));
        if (own.empty())
            return;
        std::nth_element(own.begin(), own.begin() + own.size() / 2, own.end());
        needed_ = std::max(GROUP_SAVING, own[own.size() / 2] * TYPICAL_GROUP_SHARE);
    }
    // Whether the view holds a group of rows to tell what its groups save.
    bool measured() const { return needed_ > 0; }
    std::uint32_t rowBytes() const { return rowBytes_; }

    // The view's new first byte, from `begin`, with the groups above it that save.
    std::uint32_t begin(std::uint32_t begin) const
    {
        const std::uint32_t begun = begin;
        for (;;) {
            const std::uint32_t top = begin - plainRowsAbove(begin) * rowBytes_;
            const std::uint32_t rows = groupRowsTaken(top, true);
            if (rows == 0)
                break;
            const std::uint32_t first = top - rows * rowBytes_;
            // Where a picture's first row lies among the rows, the view
            // starts there; at the top of rows of one value, either that top
            // or the first row below it that is not plain is the first row.
            if (const auto edge = lastEdge(first + rowBytes_, rows))
                return *edge < top ? *edge : begin;
            begin = first;
        }
        // The last group taken in may begin above the picture: its first rows
        // are left out down to the first that the row below it saves from.
        for (std::uint32_t row = 0; row + 1 < rows_ && begin < begun && !saves(begin + rowBytes_, 1, CHANCE_ROW_SAVING);
             ++row)
            begin += rowBytes_;
        return begin;
    }
    // The view's new end, from `end`, with the groups below it that save.
    std::uint32_t end(std::uint32_t end) const
    {
        const std::uint32_t ended = end;
        for (;;) {
            const std::uint32_t bottom = end + plainRowsFrom(end) * rowBytes_;
            const std::uint32_t rows = groupRowsTaken(bottom, false);
            if (rows == 0)
                break;
            if (const auto edge = firstEdge(bottom, rows))
                return *edge > bottom ? *edge : end;
            end = bottom + rows * rowBytes_;
        }
        for (std::uint32_t row = 0; row + 1 < rows_ && end > ended && !saves(end - rowBytes_, 1, CHANCE_ROW_SAVING);
             ++row)
            end -= rowBytes_;
        return end;
    }

private:
    // The saving, in standard errors, of `rows` rows from byte `first`,
    // each coded from the row above; 0 where the ROM does not hold them.
    double saving(std::uint32_t first, std::uint32_t rows) const
    {
        if (first < rowBytes_ || std::size_t{first} + std::size_t{rows} * rowBytes_ > rom_.size())
            return 0;
        return rowSaving(rom_.subspan(first - rowBytes_, std::size_t{rows + 1} * rowBytes_), width_, layout_)
            .standardErrors;
    }
    // Whether `rows` rows from byte `first` save at least `least` standard
    // errors and are not sound, which lines up at its notes' periods as a
    // picture does at its width: the tuning set's desert and greybri5 grew
    // over the sound after them, read as 8 and as 32-bit pixels.
    bool saves(std::uint32_t first, std::uint32_t rows, double least) const
    {
        return saving(first, rows) >= least &&
               !looksLikeSignedSamples(rom_.subspan(first, std::size_t{rows} * rowBytes_), format_);
    }
    // How many rows next to byte `at` (above it, or from it) join the view:
    // a group that saves, or a weak group with one beyond it that saves, as
    // a font's line of few glyphs between two lines of many (without this,
    // four pictures fewer on the fresh seed); 0 for none.
    std::uint32_t groupRowsTaken(std::uint32_t at, bool above) const
    {
        const std::uint32_t group = rows_ * rowBytes_;
        if (above && at < group)
            return 0;
        const std::uint32_t next = above ? at - group : at;
        if (!ByteFill{rom_}.covers(next, group) && saves(next, rows_, needed_))
            return rows_;
        if (above && at < 2 * group)
            return 0;
        const std::uint32_t pair = above ? at - 2 * group : at;
        const std::uint32_t beyond = above ? pair : at + group;
        return saves(beyond, rows_, needed_) && saves(pair, 2 * rows_, needed_) ? 2 * rows_ : 0;
    }
    // Whether the row from byte `at`, coded from the row above, is a picture's first row.
    bool edgeAt(std::uint32_t at) const { return at >= rowBytes_ && saving(at, 1) < EDGE_ROW_SAVING; }
    // The first and the last such row among `rows` rows from byte `first`.
    std::optional<std::uint32_t> firstEdge(std::uint32_t first, std::uint32_t rows) const
    {
        for (std::uint32_t row = 0; row < rows; ++row)
            if (edgeAt(first + row * rowBytes_))
                return first + row * rowBytes_;
        return std::nullopt;
    }
    std::optional<std::uint32_t> lastEdge(std::uint32_t first, std::uint32_t rows) const
    {
        for (std::uint32_t row = rows; row-- > 0;)
            if (edgeAt(first + row * rowBytes_))
                return first + row * rowBytes_;
        return std::nullopt;
    }
    // Whether the `bytes` bytes from byte `at` are pixels all of one value.
    bool onePixelValue(std::uint32_t at, std::uint32_t bytes) const
    {
        return std::size_t{at} + bytes <= rom_.size() &&
               std::equal(rom_.begin() + at + layout_.sourceBytes, rom_.begin() + at + bytes, rom_.begin() + at);
    }
    // How many rows just above byte `at`, or from it, are all of one pixel
    // value, up to MOST_PLAIN_ROWS.
    std::uint32_t plainRowsAbove(std::uint32_t at) const
    {
        std::uint32_t rows = 0;
        while (rows < MOST_PLAIN_ROWS && at >= (rows + 1) * rowBytes_ &&
               onePixelValue(at - (rows + 1) * rowBytes_, (rows + 1) * rowBytes_))
            ++rows;
        return rows;
    }
    std::uint32_t plainRowsFrom(std::uint32_t at) const
    {
        std::uint32_t rows = 0;
        while (rows < MOST_PLAIN_ROWS && onePixelValue(at, (rows + 1) * rowBytes_))
            ++rows;
        return rows;
    }

    std::span<const std::uint8_t> rom_;
    FieldLayout layout_;
    std::uint16_t format_;
    std::uint32_t width_, rowBytes_;
    std::uint32_t rows_;  // in a group
    double needed_ = 0;   // the saving a group needs to join the view
};

}  // namespace

Hit takeInGroupsOfRowsThatSave(std::span<const std::uint8_t> rom, Hit hit)
{
    if (fieldLayout(hit.view.format).sourceBytes == 0 || hit.dithered || hit.checkered || hit.view.rows < MIN_ROWS ||
        hit.view.width < GROUPS_LEAST_WIDTH)
        return hit;
    const RowGroups groups(rom, hit);
    if (!groups.measured())
        return hit;
    const std::uint32_t rowBytes = groups.rowBytes(), end = hit.romBegin + hit.view.rows * rowBytes;
    const std::uint32_t newEnd = groups.end(end);
    hit.view.rows += (newEnd - end) / rowBytes;
    hit.romEnd = std::max(hit.romEnd, newEnd);
    moveStart(hit, groups.begin(hit.romBegin));
    return hit;
}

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

namespace {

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

}  // namespace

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

}  // namespace cartscope::scan
