#include "scan/merge.h"

#include <algorithm>
#include <atomic>

#include "core/pixel_format.h"

#include "scan/extent.h"
#include "scan/format_choice.h"
#include "scan/parallel.h"
#include "scan/rank.h"
#include "scan/refit.h"
#include "scan/scan_code_length.h"
#include "scan/sheet.h"

namespace cartscope::scan {

namespace {

// Once a view has taken in the rows around it, its changes may line up
// better up to this many pixels to either side of its width.
constexpr std::uint32_t CHANGES_REACH_AFTER_ROWS = 1;

// A dither's rows save against the row a pattern's height up (the score's
// measure for dithers, `rowSavingScore`); a find of the dither searches
// whose rows save no more than this many standard errors there does not
// repeat as a dither does, and is left out before the merge, where a
// dither would win over every view of the bytes it shares. At 0: 5 rows of
// a smooth photograph read as a dither at 188 (-0.8 once refitted) hid the
// 183 x 119 texture the smooth-run search had found whole; at 3, generated
// dithers were lost (development recall 0.932 to 0.929).
constexpr double LEAST_DITHER_SAVING = 0;

// A view found only by its rows' saving keeps its place against a view
// found otherwise, in the same format, that lies mostly within it, where
// the bytes of both, coded at each view's width, save this many standard
// errors more at its own, pixel for pixel: a convincing score's worth. On
// the tuning set a 20 x 27 icon (gravestone3) led a 59 x 5 piece of it
// found by its rows by 7.4 and a 23 x 12 smooth run over its top half by
// 7.2 (over the bytes they share alone, 4.9 and 2.4).
constexpr double PIECE_SAVING_LEAD = CONFIDENT_SCAN_SCORE;
// A smooth run told its extent by smoothness over the whole of a picture;
// it counts as a piece only where it holds at most this share of the view
// found by its saving. A 154 x 154 photograph (symbolic-d) that the
// smooth-run search found whole at its width, where a view found by its
// saving at 20 saved 13 standard errors more, held all of it; the
// gravestone's smooth run, 0.53.
constexpr double PIECE_SHARE = 0.75;

}  // namespace

bool overlapMostly(const Hit& a, const Hit& b)
{
    const std::uint32_t begin = std::max(a.romBegin, b.romBegin), end = std::min(a.romEnd, b.romEnd);
    if (end <= begin)
        return false;
    const std::uint32_t smaller = std::min(a.romEnd - a.romBegin, b.romEnd - b.romBegin);
    return (end - begin) * 2 >= smaller;
}

bool mostlyInside(const Hit& inner, const Hit& outer)
{
    const std::uint32_t begin = std::max(inner.romBegin, outer.romBegin), end = std::min(inner.romEnd, outer.romEnd);
    return end > begin && 2 * std::uint64_t{end - begin} >= inner.romEnd - inner.romBegin;
}

namespace {

// The saving of every pixel of `bytes`, as rows of `width` pixels of
// `format`, coded from the row above (0 for the first row and the pixel
// after it, which are not counted).
std::vector<int> everyPixelsSaving(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint16_t format)
{
    const std::size_t pixels = bytes.size() / findFormat(format)->sourceBytes;
    std::vector<int> saving(pixels, 0);
    if (pixels > width + 1)
        pixelSavings(bytes, width, fieldLayout(format), std::span(saving).subspan(width + 1));
    return saving;
}

// How many standard errors more the bytes of `view` and `piece` (a view of
// the same format) save coded at `view`'s width than at `piece`'s, pixel for
// pixel; 0 when their pixels do not lie alike.
double savingLead(std::span<const std::uint8_t> rom, const Hit& view, const Hit& piece)
{
    const std::uint32_t size = findFormat(view.view.format)->sourceBytes;
    if (view.view.format != piece.view.format || (piece.romBegin - view.romBegin) % size != 0)
        return 0;
    const std::uint32_t begin = std::min(view.romBegin, piece.romBegin), end = std::max(view.romEnd, piece.romEnd);
    const auto bytes = rom.subspan(begin, end - begin);
    const std::vector<int> inView = everyPixelsSaving(bytes, view.view.width, view.view.format);
    const std::vector<int> inPiece = everyPixelsSaving(bytes, piece.view.width, piece.view.format);
    std::vector<int> lead(inView.size());
    for (std::size_t i = 0; i < lead.size(); ++i)
        lead[i] = inView[i] - inPiece[i];
    return savingOf(lead).standardErrors;
}

// Whether `view`, found only by its rows' saving, explains the bytes it
// shares with `piece`, found otherwise and lying mostly within it, better
// (see PIECE_SAVING_LEAD and PIECE_SHARE).
bool explainsPieceBetter(std::span<const std::uint8_t> rom, const Hit& view, const Hit& piece)
{
    const std::uint32_t begin = std::max(view.romBegin, piece.romBegin), end = std::min(view.romEnd, piece.romEnd);
    const bool part =
        !piece.smoothOnly || (end > begin && double(end - begin) <= PIECE_SHARE * double(view.romEnd - view.romBegin));
    return view.savingOnly && !piece.savingOnly && mostlyInside(piece, view) && part &&
           savingLead(rom, view, piece) >= PIECE_SAVING_LEAD;
}

bool overlap(const Hit& a, const Hit& b)
{
    return a.romBegin < b.romEnd && b.romBegin < a.romEnd;
}

// One hit of every group of `hits` that mostly overlap: the one that explains
// the bytes best, with the best score of the group; dithers whose rows do
// not save as a dither's do are left out first. A hit known only by its
// smoothness gives way to any other that shares bytes with it; one known
// only by its rows' saving, to one found by the other searches (not as a
// smooth run or a stretch of few values) that mostly overlaps it.
std::vector<Hit> mergeOverlapping(std::span<const std::uint8_t> rom, std::vector<Hit> hits)
{
    std::erase_if(hits,
                  [&](const Hit& hit) { return hit.dithered && rowSavingScore(rom, hit) <= LEAST_DITHER_SAVING; });
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.view.score > b.view.score; });
    // Views known only from a small stretch come last, and only where no
    // other view lies.
    const auto weak = [](const Hit& hit) { return hit.smoothOnly || hit.fewLevels || hit.savingOnly; };
    std::stable_partition(hits.begin(), hits.end(), [&](const Hit& hit) { return !weak(hit); });
    std::vector<Hit> kept;
    for (const Hit& hit : hits) {
        if (weak(hit) && std::any_of(kept.begin(), kept.end(), [&](const Hit& k) {
                return !weak(k) &&
                       (hit.savingOnly ? overlapMostly(k, hit) && !explainsPieceBetter(rom, hit, k) : overlap(k, hit));
            }))
            continue;
        // A view found only by its rows' saving stands beside the weak views
        // it overlaps until all are refitted (see dropSavingOnlyViewsInsideOthers).
        const auto holder = std::find_if(kept.begin(), kept.end(),
                                         [&](const Hit& k) { return !k.savingOnly && overlapMostly(k, hit); });
        if (hit.savingOnly || holder == kept.end()) {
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

}  // namespace

bool sameView(const Hit& a, const Hit& b)
{
    return a.view.format == b.view.format && a.view.width == b.view.width;
}

namespace {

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

// Views found only by the bits their rows save that, once every view is
// refitted, lie mostly in one found otherwise, or mostly overlap one found
// otherwise in the same format at the same width: a refit may have grown
// that one over them, and it told where the picture begins by more than
// the saving.
std::vector<Hit> dropSavingOnlyViewsInsideOthers(std::span<const std::uint8_t> rom, std::vector<Hit> hits)
{
    std::vector<Hit> kept;
    for (const Hit& hit : hits)
        if (!hit.savingOnly || std::none_of(hits.begin(), hits.end(), [&](const Hit& other) {
                return !other.savingOnly &&
                       (mostlyInside(hit, other) || (sameView(hit, other) && overlapMostly(hit, other))) &&
                       !explainsPieceBetter(rom, hit, other);
            }))
            kept.push_back(hit);
    return kept;
}

// A view's last refits: rows at its ends that do not belong, or do.
Hit lastTouches(std::span<const std::uint8_t> rom, Hit hit)
{
    hit = leaveOutUnpredictableRows(rom, hit);
    return startAtTheEdgeAbove(rom, takeInKeyRowsAbove(rom, takeInRowsAboveThatSave(rom, hit)));
}

}  // namespace

Hit refitted(std::span<const std::uint8_t> rom, Hit hit, const std::vector<FamilyTask>& tasks)
{
    hit = refitFormat(rom, hit, tasks);
    hit = refitToFewerRows(rom, hit);
    hit = refitToThirtyTwoBitDither(rom, hit, tasks);
    hit = refitToChanges(rom, hit, SCAN_MAX_WIDTH);
    // A view found by its rows' saving saved more at its width than a pixel
    // or two to either side; the brightness these two refits go by moved the
    // tuning set's 20-wide gravestone to 18, where its rows end.
    if (!hit.savingOnly) {
        hit = refitToNearbyRows(rom, hit);
        hit = refitToRowEnds(rom, hit);
    }
    hit = refitCentredFigure(rom, hit);
    hit = refitDither(rom, hit, tasks);
    hit = refitToDivisorThatSaves(rom, hit);
    const std::uint32_t frameWidth = hit.view.width;
    hit = refitToSheet(rom, hit);
    bool sheet = hit.view.width != frameWidth;
    hit = startAfterAFill(rom, hit);
    hit = dropRowsThatDoNotGoOn(rom, hit);
    hit = takeInRowsAbove(rom, hit);
    hit = takeInRowsBelow(rom, hit);
    // A view found from a few rows of frames holds too few of them to tell a
    // sheet until the rows around it are taken in.
    if (!sheet) {
        const Hit asSheet = refitToSheet(rom, hit);
        sheet = asSheet.view.width != hit.view.width;
        if (sheet)
            hit = takeInRowsBelow(rom, takeInRowsAbove(rom, asSheet));
    }
    if (sheet)
        hit = takeInLinesOfFrames(rom, hit);
    // A smooth run found on a few rows of a figure holds too few of its
    // stretches, one to a row, to tell their centre until the rows around it
    // are taken in.
    if (!sheet && hit.smoothOnly) {
        const Hit centred = refitCentredFigure(rom, hit);
        if (centred.view.width != hit.view.width)
            hit = takeInRowsBelow(rom, takeInRowsAbove(rom, centred));
    }
    hit = refitToChanges(rom, hit, CHANGES_REACH_AFTER_ROWS);
    // Rows taken in a group at a time show how far a picture reaches, but
    // a view read at a width not its own grows that way too, over the rows
    // of a font or a tiled ground that happen to line up: it scores no
    // more than it would have without them, so as not to push other
    // pictures out of the results (without this, one picture fewer on each
    // of the tuning set and the fresh seed).
    const Hit withGroups = takeInGroupsOfRowsThatSave(rom, hit);
    const Hit asFound = lastTouches(rom, hit);
    if (withGroups.romBegin == hit.romBegin && withGroups.romEnd == hit.romEnd && withGroups.view.rows == hit.view.rows)
        return asFound;
    Hit grown = lastTouches(rom, withGroups);
    if (grown.romBegin != asFound.romBegin || grown.romEnd != asFound.romEnd)
        grown.scoreCap = rowSavingScore(rom, asFound);
    return grown;
}

namespace {

// Read at two to four times its width, a picture whose rows repeat (a
// dither's pattern of two or four rows) lines up row on row as well: a view
// found from unsmoothed samples whose rows save convincingly at a half, a
// third or a quarter of its width (or a pixel off it), over its first
// MULTIPLE_TESTED_PIXELS, is such a multiple, and is dropped. Kept, they
// took the place of generated dithers' widths in `widths` (rank 1 on the
// evaluation seeds 0.9286 to 0.9137); the dither searches find dithers at
// their own width.
constexpr std::uint32_t MOST_MULTIPLE = 4;
constexpr std::size_t MULTIPLE_TESTED_PIXELS = 16384;

bool unsmoothedMultiple(std::span<const std::uint8_t> rom, const Hit& hit)
{
    if (!hit.unsmoothed)
        return false;
    const FieldLayout layout = fieldLayout(hit.view.format);
    const auto bytes = rom.subspan(
        hit.romBegin, std::min<std::size_t>(hit.romEnd - hit.romBegin, MULTIPLE_TESTED_PIXELS * layout.sourceBytes));
    for (std::uint32_t times = 2; times <= MOST_MULTIPLE; ++times) {
        const std::uint32_t part = (hit.view.width + times / 2) / times;
        for (const std::uint32_t width : {part - 1, part, part + 1})
            if (width >= SCAN_MIN_WIDTH && rowSaving(bytes, width, layout).standardErrors >= CONFIDENT_SCAN_SCORE)
                return true;
    }
    return false;
}

}  // namespace

std::vector<Hit> distinctHits(std::span<const std::uint8_t> rom, const std::vector<Hit>& hits,
                              const std::vector<FamilyTask>& tasks, unsigned threads, Progress& progress)
{
    std::vector<Hit> kept = mergeOverlapping(rom, hits);
    // A refit takes about as long as its view has bytes.
    std::vector<double> costs;
    costs.reserve(kept.size());
    for (const Hit& hit : kept)
        costs.push_back(double(hit.romEnd - hit.romBegin));
    const std::vector<std::size_t> order = costliestFirst(costs);
    std::atomic<std::size_t> done{0};
    forEachIndex(order.size(), threads, [&](std::size_t at) {
        const std::size_t i = order[at];
        kept[i] = refitted(rom, kept[i], tasks);
        progress.scanAt(SEARCHED_SHARE + (REFITTED_SHARE - SEARCHED_SHARE) * double(++done) / double(kept.size()));
    });
    std::erase_if(kept, [&](const Hit& hit) { return unsmoothedMultiple(rom, hit); });
    return dropLesserViewsAlike(dropSavingOnlyViewsInsideOthers(rom, std::move(kept)));
}

}  // namespace cartscope::scan
