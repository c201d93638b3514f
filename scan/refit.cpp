#include "scan/refit.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/pixel_format.h"
#include "scan/examine.h"
#include "scan/format_choice.h"
#include "scan/ground.h"
#include "scan/scan_code_length.h"
#include "scan/scan_dither.h"
#include "scan/scan_profile.h"
#include "scan/scan_smooth.h"

namespace cartscope::scan {

namespace {

// A view whose rows show no dither checkerboard is taken for a dithered
// picture in a format of as many bytes a pixel or fewer, at a half or a
// quarter of its row, when that shows one at least this strong...
constexpr double CHECKERBOARD_STRENGTH = 0.7;
// ...told from at most this many pixels...
constexpr std::uint32_t CHECKERBOARD_SAMPLES = 16384;
// ...or, at an odd width, whose rows show a dither's steps this clearly.
constexpr double DITHER_STEPS = 0.1;
// A picture whose pixels are clear (all bytes zero) or of a key colour
// around a figure, one stretch of the figure to a row, is refitted to the
// width at which those stretches keep their centre, when it is at most this
// far from its own...
constexpr std::uint32_t CENTRE_REACH = 12;
// ...and at least this many rows' stretches, this share of them, agree.
constexpr std::size_t CENTRED_ROWS = 4;
constexpr double CENTRED_SHARE = 0.6;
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
// How many pixels to either side of a view's width its rows may show where
// they end instead: one for every ROW_END_REACH_SHARE pixels of its width,
// at least the first figure and at most the last.
constexpr std::uint32_t ROW_END_REACH = 2;
constexpr std::uint32_t ROW_END_REACH_SHARE = 40;
constexpr std::uint32_t WIDEST_ROW_END_REACH = 8;
// A view is refitted to a divisor of its width, up to a MOST_DIVISOR_PARTS
// part of it, whose rows save at least DIVISOR_SAVING_LEAD standard errors
// more over the same bytes: a convincing score's worth.
constexpr std::uint32_t MOST_DIVISOR_PARTS = 8;
constexpr double DIVISOR_SAVING_LEAD = CONFIDENT_SCAN_SCORE;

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

}  // namespace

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
    // Rows read a pixel off their width slant the same way all down the
    // view; a figure whose edges run on a slant in one part lines up a
    // pixel off only there. On the tuning set walkingleaf (20 wide) and
    // ball3 (18) lined up a pixel off in their top halves only and kept
    // their widths (tuning recall 0.766 to 0.784); the development seeds
    // did not move.
    const std::uint32_t half = pixels / width / 2 * width;
    const auto differenceIn = [&](std::uint32_t from, std::uint32_t count, std::uint32_t lag) {
        return double(scan::differenceSum(luma.data() + from, count - lag, lag)) / (count - lag);
    };
    for (const auto& [from, count] : {std::pair{0u, half}, std::pair{half, pixels - half}})
        if (count <= nearby + 1 || differenceIn(from, count, nearby) >= differenceIn(from, count, width))
            return hit;
    Hit refitted = hit;
    refitted.view.width = nearby;
    refitted.view.rows = std::max(1u, (hit.romEnd - hit.romBegin) / size / nearby);
    return refitted;
}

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

namespace {

// Whether pixel `index` of `bytes` has the value `surround`.
bool surroundPixel(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::size_t index,
                   std::uint32_t surround)
{
    return pixelValue(bytes.data() + index * sourceBytes, sourceBytes) == surround;
}

}  // namespace

std::uint32_t centredFigureWidth(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t near,
                                 std::uint32_t surround)
{
    const std::size_t pixels = bytes.size() / sourceBytes;
    // Twice the centre of each stretch of figure between surround pixels.
    std::vector<std::size_t> centres;
    for (std::size_t i = 0; i < pixels;) {
        if (surroundPixel(bytes, sourceBytes, i, surround)) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < pixels && !surroundPixel(bytes, sourceBytes, i, surround))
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

Hit refitCentredFigure(std::span<const std::uint8_t> rom, const Hit& hit)
{
    if (hit.dithered)
        return hit;
    const std::uint32_t size = findFormat(hit.view.format)->sourceBytes;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    std::uint32_t width = centredFigureWidth(bytes, size, hit.view.width);
    // A smooth run's width was told only by how short its rows code, which a
    // smooth figure's do a pixel or two to the side of its own; its figure
    // may lie on a key colour rather than on clear pixels. A view whose rows
    // lined up keeps its width against a key's centres, which cannot tell a
    // figure drawn on a slant from an upright one a pixel wider.
    if (width == 0 && hit.smoothOnly)
        if (const std::optional<std::uint32_t> key = keyColourValue(bytes, hit.view.format); key && *key != 0)
            width = centredFigureWidth(bytes, size, hit.view.width, *key);
    if (width == 0 || width == hit.view.width)
        return hit;
    Hit refitted = hit;
    refitted.view.width = width;
    refitted.view.rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, bytes.size() / size / width));
    return refitted;
}

bool showsDither(Samples samples, std::uint32_t width)
{
    if (width % 2 == 0)
        return scan::checkerboardStrength(samples, width) >= CHECKERBOARD_STRENGTH;
    return scan::ditherStepsAt(samples, width) >= DITHER_STEPS;
}

namespace {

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

}  // namespace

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

Hit refitToDivisorThatSaves(std::span<const std::uint8_t> rom, const Hit& hit)
{
    const FieldLayout layout = fieldLayout(hit.view.format);
    if (hit.dithered || hit.checkered || layout.sourceBytes == 0)
        return hit;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    double best = rowSaving(bytes, hit.view.width, layout).standardErrors + DIVISOR_SAVING_LEAD;
    std::uint32_t bestWidth = hit.view.width;
    for (std::uint32_t parts = 2; parts <= MOST_DIVISOR_PARTS && hit.view.width / parts >= SCAN_MIN_WIDTH; ++parts) {
        if (hit.view.width % parts != 0)
            continue;
        const double saving = rowSaving(bytes, hit.view.width / parts, layout).standardErrors;
        if (saving > best) {
            best = saving;
            bestWidth = hit.view.width / parts;
        }
    }
    if (bestWidth == hit.view.width)
        return hit;
    Hit refitted = hit;
    refitted.view.rows = hit.view.rows * (hit.view.width / bestWidth);
    refitted.view.width = bestWidth;
    return refitted;
}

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

}  // namespace cartscope::scan
