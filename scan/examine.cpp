#include "scan/examine.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "scan/extent.h"
#include "scan/scan_code_length.h"
#include "scan/signed_samples.h"

namespace cartscope::scan {

namespace {

// A narrow width must keep this share of its notch with a box of 16.
constexpr double WIDE_BOX_SHARE = 0.25;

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

}  // namespace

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

namespace {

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

// Only rows of one and a quarter to three of the widest boxes are looked at
// by their saving, where the wide box leaves too few samples a row to show
// rows lining up. Narrower rows are left to it: it is there to turn down
// data that merely repeats along them (a dither's pattern, a table of
// records), and repeating data saves at its period as a picture does;
// looked at from 8 on, repeating data read as grey at 8 to 20 took top
// places on the generator's evaluation ROMs (recall 0.902 to 0.887). From
// 20 (a box and a quarter), once a view found so keeps its width and its
// bytes against a few rows read at another width (see `refitted` and
// `explainsPieceBetter`, scan/merge.cpp), the tuning set's 20 x 27
// gravestone is found, and the development seeds' recall rose from 0.9345
// to 0.9360; from 32, as before, neither moved. Wider rows keep enough
// boxes; looked at up to 1024, the real ROMs scanned 5 % to 15 % slower,
// for no picture more on the tuning set.
constexpr std::uint32_t WIDEST_BOX = BOXES[std::size(BOXES) - 1];
constexpr std::uint32_t SAVING_LEAST_WIDTH = WIDEST_BOX + WIDEST_BOX / 4;
constexpr std::uint32_t SAVING_WIDTH_END = 4 * WIDEST_BOX;
// How many rows around a region are looked at for the rows that save.
constexpr std::uint32_t SAVING_MARGIN_ROWS = 8;
// The start of a picture found by its saving is looked for up to this many
// rows above the rows that save clearly: a sprite's first rows hold little
// but its key colour and save little, and the rows proposed need not start
// where the picture's rows do.
constexpr std::uint32_t EDGE_ROWS = 4;

// The bytes of `count` pixels from pixel `start`.
std::span<const std::uint8_t> pixelBytes(const ByteFill& fill, std::uint32_t start, std::size_t count)
{
    return fill.rom.subspan(std::size_t{start} * fill.sourceBytes, count * fill.sourceBytes);
}

// How many pixels before `start`, up to EDGE_ROWS rows, a picture at `width`
// begins: the pixels a row below them save most in all, coded from them.
std::uint32_t pixelsAboveThatSave(const ByteFill& fill, const FieldLayout& layout, std::uint32_t start,
                                  std::uint32_t width, std::span<int> savings)
{
    const std::uint32_t reach = std::min(EDGE_ROWS * width, start > width ? start - width - 1 : 0);
    if (reach == 0)
        return 0;
    // The saving of each of the `reach` pixels of the row below those above
    // the start, the last one just before the start's row below.
    const std::span<int> below = savings.first(reach);
    pixelSavings(pixelBytes(fill, start - reach - 1, std::size_t{reach} + width + 1), width, layout, below);
    std::int64_t saved = 0, best = 0;
    std::uint32_t taken = 0;
    for (std::uint32_t back = 1; back <= reach; ++back) {
        saved += below[reach - back];
        if (saved > best) {
            best = saved;
            taken = back;
        }
    }
    return taken;
}

// What a picture found by its rows' saving must show (see pictureByRowSaving).
struct SavingTest {
    // How many standard errors its rows save at least.
    double least = CONFIDENT_SCAN_SCORE;
    // Over how many of its first pixels, at most, they are compared with the
    // widths a pixel or two to either side.
    std::size_t compared = std::numeric_limits<std::size_t>::max();
    // Whether the stretch of rows must save `least` itself, before the rows
    // above it are taken in: a quick way to turn down most regions of sound
    // and data.
    bool stretchSaves = false;
};

// Regions proposed from unsmoothed samples are many more, and sound lines
// up at its notes' periods there as well as a picture does: on the real
// tuning sets their finds at 3 standard errors were rows of sound and data
// that took the top 20's last places (with a bar of 0.015 for the regions,
// tuning 92 to 88, the second seed 153 unchanged); at 6 and at 9 alike, 92
// and 157.
constexpr SavingTest UNSMOOTHED_SAVING_TEST = {6, 16384, true};

// The picture around a region whose rows line up by the bits they save, in
// the format's own fields, where the smoothed brightness the region was
// proposed by does not show it: a small icon's rows are too short for it.
// The stretch of rows that saves most above CHANCE_ROW_SAVING a row, when
// it saves convincingly, and more at `width` than a pixel or two to either
// side.
std::optional<Found> pictureByRowSaving(const ByteFill& fill, std::uint16_t format, const Region& region,
                                        std::uint32_t width, const SavingTest& test = {})
{
    const FieldLayout layout = fieldLayout(format);
    const std::uint32_t pixels = static_cast<std::uint32_t>(fill.rom.size() / fill.sourceBytes);
    const std::uint32_t margin = SAVING_MARGIN_ROWS * width;
    // From the second pixel on, so that every row's first pixel has one before it.
    const std::uint32_t from = region.begin > margin ? region.begin - margin : 1;
    const std::uint32_t to =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(pixels, std::uint64_t{region.end} + margin));
    const std::uint32_t rows = (to - from) / width;
    if (rows < MIN_ROWS)
        return std::nullopt;
    // Each pixel's saving from the second row on, coded from the row above.
    std::vector<int> savings(std::size_t{rows - 1} * width);
    pixelSavings(pixelBytes(fill, from - 1, std::size_t{rows} * width + 1), width, layout, savings);
    double best = 0, running = 0;
    std::uint32_t bestFirst = 0, bestEnd = 0, first = 1;
    for (std::uint32_t row = 1; row < rows; ++row) {
        const double saving =
            savingOf(std::span<const int>(savings).subspan(std::size_t{row - 1} * width, width)).standardErrors;
        if (running <= 0) {
            running = 0;
            first = row;
        }
        running += saving - CHANCE_ROW_SAVING;
        if (running > best) {
            best = running;
            bestFirst = first;
            bestEnd = row + 1;
        }
    }
    if (bestEnd <= bestFirst)
        return std::nullopt;
    if (test.stretchSaves) {
        const auto stretch = std::span<const int>(savings).subspan(std::size_t{bestFirst - 1} * width,
                                                                   std::size_t{bestEnd - bestFirst} * width);
        if (savingOf(stretch).standardErrors < test.least)
            return std::nullopt;
    }
    // The first row that saves was coded from the one above, which belongs too.
    Found found;
    found.start = from + (bestFirst - 1) * width;
    found.width = width;
    found.rows = bestEnd - bestFirst + 1;
    const std::uint32_t end = found.start + found.rows * width;
    savings.resize(std::max<std::size_t>(savings.size(), std::size_t{EDGE_ROWS} * width));
    found.start -= pixelsAboveThatSave(fill, layout, found.start, width, savings);
    // Whole rows, as many as the stretch nearly holds, none past the pixels looked at.
    found.rows = std::min((end - found.start + width / 2) / width, (to - found.start) / width);
    found.savingOnly = true;
    if (found.rows < MIN_ROWS || found.start + found.rows * width <= region.begin || found.start >= region.end)
        return std::nullopt;
    const auto bytes = pixelBytes(fill, found.start, std::min(test.compared, std::size_t{found.rows} * width));
    const double own = rowSaving(bytes, width, layout).standardErrors;
    if (own < test.least)
        return std::nullopt;
    for (const std::uint32_t other : {width - 2, width - 1, width + 1, width + 2})
        if (rowSaving(bytes, other, layout).standardErrors >= own)
            return std::nullopt;
    // Sound saves at its notes' periods as much as a picture does.
    if (looksLikeSignedSamples(bytes, format))
        return std::nullopt;
    return found;
}

}  // namespace

namespace {

std::optional<Found> examineRegionAs(Samples all, Samples wide, const ByteFill& fill, std::uint16_t format,
                                     const Region& region, Workspace& work, bool bySavingOnly)
{
    // Only a region proposed at a width the saving reads can be told by it
    // alone; wider regions in a picture already found are pieces of it.
    if (bySavingOnly && (region.width < SAVING_LEAST_WIDTH || region.width >= SAVING_WIDTH_END))
        return std::nullopt;
    const Samples proposed = around(all, region.begin, region.end, 0).second;
    const std::uint32_t width =
        smallestExplainingWidth(proposed, bestNearbyWidth(proposed, region.width), work.widthScores.get());
    if (width < SCAN_MIN_WIDTH)
        return std::nullopt;
    if (survivesWideBox(all, wide, region, width, scan::meanRowNotch(proposed, width, proposed.count / width))) {
        if (bySavingOnly)
            return std::nullopt;
        return pictureAtWidth(all, fill, region, width, work.rows.get());
    }
    if (width < SAVING_LEAST_WIDTH || width >= SAVING_WIDTH_END)
        return std::nullopt;
    return pictureByRowSaving(fill, format, region, width);
}

}  // namespace

std::optional<Found> examineUnsmoothedRegion(const ByteFill& fill, std::uint16_t format, const Region& region)
{
    return pictureByRowSaving(fill, format, region, region.width, UNSMOOTHED_SAVING_TEST);
}

std::optional<Found> examineRegion(Samples all, Samples wide, const ByteFill& fill, std::uint16_t format,
                                   const Region& region, Workspace& work)
{
    return examineRegionAs(all, wide, fill, format, region, work, false);
}

std::optional<Found> examineRegionBySaving(Samples all, Samples wide, const ByteFill& fill, std::uint16_t format,
                                           const Region& region, Workspace& work)
{
    return examineRegionAs(all, wide, fill, format, region, work, true);
}

}  // namespace cartscope::scan
