// Ranking the widths at one view's start (rankWidths): by the row notches
// of its first rows, overridden where the dither, checkerboard, smooth-run
// and centred-figure searches tell a width, and by the width of a picture
// that the scan finds there, unless the notches' width saves clearly more
// coded from the row above.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pixel_format.h"
#include "scan/candidates.h"
#include "scan/image_scan.h"
#include "scan/refit.h"
#include "scan/scan_code_length.h"
#include "scan/scan_dither.h"
#include "scan/scan_measure.h"
#include "scan/scan_smooth.h"
#include "scan/sheet.h"

namespace cartscope {
namespace {

using scan::asViewed;
using scan::BOXES;
using scan::boxIndex;
using scan::centredFigureWidth;
using scan::Samples;
using scan::showsDither;
using scan::smoothPicture;

// Widths are ranked on the first rows of the view: as many as make this many
// samples, from 16 to RANKED_ROWS rows.
constexpr std::uint32_t RANKED_SAMPLES = 16384;
constexpr std::uint32_t RANKED_ROWS = 64;
// Telling a dithered view's width reads at most this many samples.
constexpr std::uint32_t DITHER_SAMPLES = 16384;
constexpr std::uint32_t SMOOTH_START_SLACK = 16;
// A row below or above a picture joins it when it differs from its
// At the start of a view, a dither's checkerboard (see showsDither) is told
// from this many rows, and its steps, at an odd width, from this many.
constexpr std::uint32_t CHECKERED_ROWS = 8;
constexpr std::uint32_t STEPPED_ROWS = 16;
// A view's figure is looked for in this many rows from its start.
constexpr std::size_t CENTRED_VIEW_ROWS = 32;
// `rankWidths` scans this many bytes from the view's start: the first 64
// rows of the widest 32-bit picture, more than its width needs to show.
// Chosen on the real tuning set and the generator's evaluation seeds: from
// 640 KiB down to 256 KiB no ranking there changed; at 128 KiB one did.
constexpr std::size_t SCANNED_VIEW_BYTES = 256 * 1024;
// Where the scan finds no convincing picture at the view's start, a width
// whose first rows save at least this many standard errors coded from the
// row above (the score's own measure and bound) is ranked first.
constexpr double CONFIDENT_SAVING = CONFIDENT_SCAN_SCORE;
// Two widths are weighed over the same bytes, the shorter of their two best
// stretches, only where that stretch holds this many rows of the wider one:
// fewer rows of a wide picture do not say whether it lines up. Chosen on the
// real tuning set: 4 rows ranked one picture fewer first.
constexpr std::size_t SAME_BYTES_ROWS = 8;
// How many standard errors more than the notches' first width, over the same
// bytes, the saving width must save to take its place. Chosen on the real
// tuning set and the generator's development seeds: at 3 a smooth
// gradient's slant (89 pixels wide, read at 185) took its place; from 5 to 8
// the rankings there were the same, at 15 a tuning picture was lost. The
// notches' width takes its place back from a search's by the same margin.
constexpr double SAVING_MARGIN = 5;
// The saving is weighed at this many of the widths the notches rank
// highest.
constexpr std::size_t SAVING_CANDIDATES = 128;

// Everything below reads at most this many pixels from the view's start:
// the ranked rows of the widest width, the dither's samples, and room for
// the smoothing boxes to reach as far past them as in the whole ROM.
constexpr std::uint32_t VIEW_PIXELS = std::max(RANKED_SAMPLES, DITHER_SAMPLES) + 2 * SCAN_MAX_WIDTH + 64;
static_assert(VIEW_PIXELS >= 17 * SCAN_MAX_WIDTH + 2 + 64, "the widest width's 16 ranked rows and the row below");

// The view's first pixels decoded, as the view shows them from byte `skad`
// of the decoded data, which need not start a pixel.
struct DecodedStart {
    std::vector<std::uint8_t> conv;
    std::uint32_t skipped = 0;  // bytes of `conv` before the view's first
    std::uint32_t pixels = 0;   // whole pixels from there on

    const std::uint8_t* first() const { return conv.data() + skipped; }
};

DecodedStart decodeStart(std::span<const std::uint8_t> viewed, const PixelFormatInfo& info, std::uint32_t skad)
{
    DecodedStart start;
    const std::size_t pixels = viewed.size() / info.sourceBytes;
    const std::size_t firstPixel = skad / 3;
    if (firstPixel >= pixels)
        return start;
    // One pixel more than is read, for a view that starts inside a pixel.
    const std::size_t decoded = std::min<std::size_t>(pixels - firstPixel, VIEW_PIXELS + 1);
    start.conv.resize(decoded * 3);
    info.decode(viewed.subspan(firstPixel * info.sourceBytes, decoded * info.sourceBytes), start.conv);
    start.skipped = skad % 3;
    // As many whole pixels as the decoded data of the whole ROM has from `skad` on.
    start.pixels = std::uint32_t(std::min<std::size_t>((pixels * 3 - skad) / 3, VIEW_PIXELS));
    start.pixels = std::min<std::uint32_t>(start.pixels, std::uint32_t((start.conv.size() - start.skipped) / 3));
    return start;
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
            hit.score >= CONFIDENT_SCAN_SCORE)
            return hit.width;
    return 0;
}

// Savings summed over pixels coded from the row above, and their standard
// errors (rowSaving's measure).
struct Sums {
    std::int64_t saved = 0, squares = 0;
    double errors() const { return squares > 0 ? double(saved) / std::sqrt(double(squares)) : 0.0; }
};

// How the first rows of one width from the view's start save, coded from
// the row above: summed over the first `height` rows for every height (the
// first row is not coded from a row), and the best of several stretches of
// rows, as the notches are judged, with its length in pixels.
struct RowsFromStart {
    std::vector<Sums> upTo;
    double best = 0;
    std::size_t stretch = 0;

    // The savings summed over the whole rows of the first `pixels` pixels;
    // none unless they make at least two rows.
    Sums over(std::size_t pixels, std::uint32_t width) const
    {
        const std::size_t rows = pixels / width;
        return rows >= 2 && rows < upTo.size() ? upTo[rows] : Sums{};
    }
};

RowsFromStart rowsFromStart(std::span<const std::uint8_t> bytes, std::uint32_t width, const scan::FieldLayout& layout,
                            std::vector<int>& savings)
{
    RowsFromStart result;
    const std::uint32_t rowsWanted = std::clamp(RANKED_SAMPLES / width, 16u, RANKED_ROWS);
    const auto rows = std::uint32_t(std::min<std::size_t>(rowsWanted, bytes.size() / layout.sourceBytes / width));
    if (rows < 2)
        return result;
    savings.assign(std::size_t{rows} * width, 0);
    scan::pixelSavings(bytes.first(savings.size() * layout.sourceBytes), width, layout, savings);
    result.upTo.assign(rows + 1, Sums{});
    Sums sums;
    for (std::uint32_t height = 2; height <= rows; ++height) {
        for (std::size_t i = std::size_t{height - 2} * width; i < std::size_t{height - 1} * width; ++i) {
            sums.saved += savings[i];
            sums.squares += std::int64_t{savings[i]} * savings[i];
        }
        result.upTo[height] = sums;
        if ((height == rows || height == 8 || height == 16 || height == 32) && sums.errors() > result.best) {
            result.best = sums.errors();
            result.stretch = std::size_t{height} * width;
        }
    }
    return result;
}

// The bytes of the view from its first whole pixel on; empty where it
// starts past the ROM or the format has no fields.
std::span<const std::uint8_t> fromViewStart(std::span<const std::uint8_t> viewed, const scan::FieldLayout& layout,
                                            std::uint32_t skad)
{
    const std::size_t first = std::size_t{skad} / 3 * layout.sourceBytes;
    if (layout.sourceBytes == 0 || first >= viewed.size())
        return {};
    return viewed.subspan(first);
}

// The width whose first rows, coded from the row above, save the most
// standard errors (rowSaving's measure), and that saving; {0, 0} where no
// width's first rows save CONFIDENT_SAVING. A width is judged on the best
// of several stretches of rows from the view's start, as the notches are.
// A stretch can run past the picture into data that lines up at another
// width (sound at its notes' period), or take a picture's rows a few at a
// time at a multiple of its width, and a longer stretch saves more
// standard errors for being longer: so a convincing width whose best
// stretch is shorter takes the place of the best where, over the bytes of
// that shorter stretch, it saves more than the best does. The result is
// weighed the same way against `ranked`, the width the notches rank first.
std::pair<std::uint32_t, double> savingWidthAt(std::span<const std::uint8_t> viewed, std::uint16_t format,
                                               std::uint32_t skad, const std::vector<double>& scores)
{
    const auto ranked = static_cast<std::uint32_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    const scan::FieldLayout layout = scan::fieldLayout(format);
    const auto bytes = fromViewStart(viewed, layout, skad);
    if (bytes.empty())
        return {0, 0};
    std::vector<RowsFromStart> saving(SCAN_MAX_WIDTH + 1);
    std::vector<int> savings;
    // Only the widths the notches rank highest are coded: coding every width
    // takes as long as the rest of the ranking many times over.
    std::vector<std::uint32_t> candidates;
    for (std::uint32_t width = SCAN_MIN_WIDTH; width <= SCAN_MAX_WIDTH; ++width)
        candidates.push_back(width);
    const std::size_t coded = std::min(candidates.size(), SAVING_CANDIDATES);
    std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(coded), candidates.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return scores[a] > scores[b]; });
    candidates.resize(coded);
    for (const std::uint32_t width : candidates)
        saving[width] = rowsFromStart(bytes, width, layout, savings);
    const auto best = [&](std::uint32_t width) { return saving[width].best; };
    const auto stretch = [&](std::uint32_t width) { return saving[width].stretch; };
    std::uint32_t top = SCAN_MIN_WIDTH;
    for (std::uint32_t width = SCAN_MIN_WIDTH; width <= SCAN_MAX_WIDTH; ++width)
        if (best(width) > best(top))
            top = width;
    if (best(top) < CONFIDENT_SAVING)
        return {0, 0};
    // Each step takes a shorter stretch, so this ends.
    for (std::uint32_t challenger = top; challenger != 0;) {
        top = challenger;
        challenger = 0;
        for (std::uint32_t width = SCAN_MIN_WIDTH; width <= SCAN_MAX_WIDTH; ++width) {
            if (best(width) < CONFIDENT_SAVING || stretch(width) >= stretch(top))
                continue;
            const std::size_t topRows = stretch(width) / top;
            if (topRows >= SAME_BYTES_ROWS && topRows < saving[top].upTo.size() &&
                saving[top].upTo[topRows].errors() < best(width) && (challenger == 0 || best(width) > best(challenger)))
                challenger = width;
        }
    }
    // The width the notches rank first stands where the row above does not
    // tell it (its rows save nothing over unrelated pixels, as a dither's,
    // whose row above is another row of its pattern, or a smooth ground's,
    // where the pixels beside are as near), or where over the same bytes,
    // the shorter of the two widths' stretches, the saving width does not
    // save clearly more.
    if (ranked >= SCAN_MIN_WIDTH && ranked <= SCAN_MAX_WIDTH && ranked != top) {
        if (best(ranked) <= 0)
            return {0, 0};
        const bool topShorter = stretch(top) <= stretch(ranked);
        const std::uint32_t shorter = topShorter ? top : ranked, longer = topShorter ? ranked : top;
        const std::size_t rows = stretch(shorter) / longer;
        if (rows < SAME_BYTES_ROWS || rows >= saving[longer].upTo.size())
            return {0, 0};
        const double longerThere = saving[longer].upTo[rows].errors();
        const double topThere = topShorter ? best(top) : longerThere;
        const double rankedThere = topShorter ? longerThere : best(ranked);
        if (topThere < rankedThere + SAVING_MARGIN)
            return {0, 0};
    }
    return {top, best(top)};
}

// Whether the rows of `width` from the view's start, coded from the row
// above, save clearly more than those of `other` over the same bytes: the
// shorter of the two widths' best stretches, at least SAME_BYTES_ROWS rows
// of the wider, by SAVING_MARGIN standard errors. Never between a width and
// its multiple: the multiple's rows are the picture's rows taken two or
// more at a time, which over a short stretch save as much, and a dither's
// row above is another row of its pattern.
bool savesClearlyMoreThan(std::span<const std::uint8_t> viewed, std::uint16_t format, std::uint32_t skad,
                          std::uint32_t width, std::uint32_t other)
{
    const std::uint32_t narrower = std::min(width, other), wider = std::max(width, other);
    if (narrower < SCAN_MIN_WIDTH || wider % narrower == 0)
        return false;
    const scan::FieldLayout layout = scan::fieldLayout(format);
    const auto bytes = fromViewStart(viewed, layout, skad);
    if (bytes.empty())
        return false;
    std::vector<int> savings;
    const RowsFromStart rows = rowsFromStart(bytes, width, layout, savings);
    const RowsFromStart otherRows = rowsFromStart(bytes, other, layout, savings);
    if (rows.stretch == 0 || otherRows.stretch == 0)
        return false;
    const std::size_t pixels = std::min(rows.stretch, otherRows.stretch);
    if (pixels < std::size_t{SAME_BYTES_ROWS} * wider)
        return false;
    return rows.over(pixels, width).errors() >= otherRows.over(pixels, other).errors() + SAVING_MARGIN;
}

// The first width of `ranked` that the scan reads, SCAN_MIN_WIDTH or more.
std::vector<WidthScore>::iterator firstScanned(std::vector<WidthScore>& ranked)
{
    return std::find_if(ranked.begin(), ranked.end(), [](const WidthScore& w) { return w.width >= SCAN_MIN_WIDTH; });
}

// Moves `width`, ranked after `first`, to just above it, with a score just
// above its, so that the ranking stays best first; nothing where `width`
// is not ranked after `first`.
void rankJustAbove(std::vector<WidthScore>& ranked, std::vector<WidthScore>::iterator first, std::uint32_t width)
{
    const auto moved = std::find_if(first + 1, ranked.end(), [&](const WidthScore& w) { return w.width == width; });
    if (moved == ranked.end())
        return;
    moved->score = std::nextafter(first->score, 2.0);
    std::rotate(first, moved, moved + 1);
}

// The searches that tell a width (the scan's, the smooth run's, a figure's
// centre, a dither's) take the place of the width the notches rank first,
// `notchesFirst`, each by evidence of its own; where the notches' width
// saves clearly more coded from the row above, it takes its place back,
// just above the search's so that the ranking stays best first. The scan
// reads some pictures a pixel or two off their width, and the smooth-run
// search codes a font's plain first rows shortest at some other width.
void giveBackTheNotchesWidthThatSavesMore(std::span<const std::uint8_t> viewed, std::uint16_t format,
                                          std::uint32_t skad, std::vector<WidthScore>& ranked,
                                          std::uint32_t notchesFirst)
{
    const auto first = firstScanned(ranked);
    if (first != ranked.end() && first->width != notchesFirst &&
        savesClearlyMoreThan(viewed, format, skad, notchesFirst, first->width))
        rankJustAbove(ranked, first, notchesFirst);
}

// A sheet of frames side by side lines up at one frame's width, row after
// row of the frames in turn, and its rows there save about as much as at
// the whole sheet's. Where the first rows at the width ranked first show a
// sheet as the scan tells one (refitToSheet), of RANKED_SAMPLES pixels and
// at least 16 rows, starting at the view, the whole sheet's width is ranked
// just above it. On the tuning packages' second seed this ranked 4 more of
// 218 pictures first (sheets of 3 to 7 frames and a ground of 7 tiles) and
// one fewer (a wallpaper, at 4 times its width), on the tuning set one more
// (a sheet of 8 frames); the generator's development seeds did not move.
void rankTheWholeSheetFirst(std::span<const std::uint8_t> viewed, std::uint16_t format, std::uint32_t skad,
                            std::vector<WidthScore>& ranked)
{
    const auto first = firstScanned(ranked);
    const scan::FieldLayout layout = scan::fieldLayout(format);
    const auto bytes = fromViewStart(viewed, layout, skad);
    if (first == ranked.end() || bytes.empty())
        return;
    const std::uint32_t frame = first->width;
    scan::Hit view;
    view.view.format = format;
    view.view.width = frame;
    view.view.rows = std::uint32_t(
        std::min<std::size_t>(std::max(RANKED_SAMPLES / frame, 16u), bytes.size() / layout.sourceBytes / frame));
    view.romBegin = std::uint32_t(bytes.data() - viewed.data());
    view.romEnd = view.romBegin + view.view.rows * frame * layout.sourceBytes;
    view.view.skad = view.romBegin / layout.sourceBytes * 3;
    const scan::Hit sheet = scan::refitToSheet(viewed, view);
    if (sheet.view.width != frame && sheet.romBegin == view.romBegin)
        rankJustAbove(ranked, first, sheet.view.width);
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

}  // namespace

std::vector<WidthScore> rankWidths(std::span<const std::uint8_t> rom, std::uint16_t format, std::uint32_t skad)
{
    const PixelFormatInfo* info = findFormat(format);
    if (info == nullptr || info->decode == nullptr)
        return {};
    try {
        const auto viewed = asViewed(rom);
        const DecodedStart decoded = decodeStart(viewed, *info, skad);
        const std::uint32_t available = decoded.pixels;
        std::vector<std::uint8_t> luma[std::size(BOXES)];
        Samples smoothed[std::size(BOXES)];
        for (std::size_t b = 0; b < std::size(BOXES); ++b) {
            luma[b].resize(available);
            scan::smoothedLuma(decoded.first(), available, BOXES[b], luma[b].data());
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
        const auto notchesFirst = static_cast<std::uint32_t>(
            std::max_element(scores.begin() + SCAN_MIN_WIDTH, scores.end()) - scores.begin());

        // A dithered picture lines up best at a multiple of its width; its
        // dither pattern tells the width itself.
        std::vector<std::uint8_t> raw(std::min(available, DITHER_SAMPLES));
        scan::smoothedLuma(decoded.first(), std::uint32_t(raw.size()), 1, raw.data());
        const Samples start{raw.data(), std::uint32_t(raw.size())};
        const double best = *std::max_element(scores.begin(), scores.end());
        // Whether one of the searches below told the width.
        bool searched = true;
        if (const auto [width, evidence] = scan::ditheredViewWidth(start); width) {
            scores[width] = std::nextafter(std::max(best, evidence), 2.0);
        } else if (const std::uint32_t width = checkeredDivisor(start, scores); width) {
            scores[width] = std::nextafter(best, 2.0);
        } else {
            searched = false;
            if (*std::max_element(scores.begin() + SCAN_MIN_WIDTH, scores.end()) < CONFIDENT_WIDTH_SCORE) {
                // Too few rows to line up convincingly (smooth data lines up
                // at the narrowest widths by itself): the width that codes the
                // view's first smooth run shortest, as the scan finds it.
                const scan::RunWidth fit = smoothStartWidth(viewed, format, skad, start);
                if (smoothPicture(fit)) {
                    scores[fit.width] = std::nextafter(std::max(best, fit.gain), 2.0);
                    searched = true;
                }
            }
            // A figure on a clear surround tells its width by its centre.
            const auto top =
                static_cast<std::uint32_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
            const std::size_t first = std::size_t{skad} / 3 * info->sourceBytes;
            const auto bytes = viewed.subspan(std::min(first, viewed.size()));
            const std::size_t rowBytes = std::size_t{top} * info->sourceBytes;
            const std::uint32_t figureWidth = centredFigureWidth(
                bytes.first(std::min(bytes.size(), CENTRED_VIEW_ROWS * rowBytes)), info->sourceBytes, top);
            if (figureWidth != 0 && figureWidth != top) {
                scores[figureWidth] = std::nextafter(scores[top], 2.0);
                searched = true;
            }
        }

        // The width of a picture that the scan finds where the view starts
        // comes first: the scan weighs more than the view's first rows.
        // Where it finds none and no search told the width, the width whose
        // first rows save most coded from the row above does.
        std::uint32_t chosen = scannedWidthAt(viewed, format, skad);
        if (chosen == 0 && !searched) {
            chosen = savingWidthAt(viewed, format, skad, scores).first;
        }
        if (chosen != 0)
            scores[chosen] = std::nextafter(*std::max_element(scores.begin(), scores.end()), 2.0);

        std::vector<WidthScore> ranked;
        for (std::uint32_t width = 1; width <= SCAN_MAX_WIDTH; ++width)
            ranked.push_back({width, scores[width]});
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const WidthScore& a, const WidthScore& b) { return a.score > b.score; });
        giveBackTheNotchesWidthThatSavesMore(viewed, format, skad, ranked, notchesFirst);
        rankTheWholeSheetFirst(viewed, format, skad, ranked);
        return ranked;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace cartscope
