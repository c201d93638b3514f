#include "scan/rank.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <tuple>

#include "scan/format_choice.h"
#include "scan/merge.h"
#include "scan/parallel.h"
#include "scan/scan_code_length.h"
#include "scan/signed_samples.h"

namespace cartscope::scan {

namespace {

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

// The views the search found over `hit`'s bytes in another format or at
// another width that may read them otherwise, best first (`found` is in
// that order): none for a view of no evidence.
std::vector<const Hit*> losingViews(const Hit& hit, const std::vector<Hit>& found)
{
    std::vector<const Hit*> losers;
    if (hit.evidence <= 0)
        return losers;
    for (const Hit& loser : found) {
        if (losers.size() == LOSING_VIEWS_LOOKED_AT)
            break;
        if (overlapMostly(hit, loser) && !sameView(hit, loser))
            losers.push_back(&loser);
    }
    return losers;
}

// The best of the losing views over `hit`'s bytes, refitted as a reported
// view is, unless it then reads them as a reported view does.
std::optional<SecondReading> losingViewReading(std::span<const std::uint8_t> rom, const Hit& hit,
                                               const std::vector<Hit>& found, const std::vector<Hit>& kept,
                                               const std::vector<FamilyTask>& tasks)
{
    for (const Hit* const loser : losingViews(hit, found)) {
        const Hit reading = refitted(rom, *loser, tasks);
        const bool reported = std::any_of(
            kept.begin(), kept.end(), [&](const Hit& k) { return sameView(k, reading) && overlapMostly(k, reading); });
        if (!reported)
            return SecondReading{reading, &hit, loser->view.score / hit.evidence};
    }
    return std::nullopt;
}

// Other readings of the bytes of the `kept` views, most likely first,
// looked for on up to `threads` threads. `found` holds every view the
// search found.
std::vector<SecondReading> secondReadings(std::span<const std::uint8_t> rom, std::vector<Hit> found,
                                          const std::vector<Hit>& kept, const std::vector<FamilyTask>& tasks,
                                          unsigned threads, Progress& progress)
{
    std::sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) {
        return std::tie(b.view.score, a.romBegin, a.romEnd, a.view.format, a.view.width) <
               std::tie(a.view.score, b.romBegin, b.romEnd, b.view.format, b.view.width);
    });
    // Each kept view's readings in its own place, so that their order does
    // not depend on which thread ends first.
    std::vector<std::optional<SecondReading>> otherFamily(kept.size()), losingView(kept.size());
    // Most of the time goes to refitting the losing views, each in about as
    // long as the bytes it ends with: a small losing view within a big
    // picture may grow to all of the view it lost to (one of 576 bytes
    // took 25 ms, as long as that view's 172 KiB), and a refit that is
    // costlier than its bytes tell must not begin last.
    std::vector<double> costs;
    for (const Hit& hit : kept) {
        double bytes = 0;
        for (const Hit* const loser : losingViews(hit, found))
            bytes += double(std::max(loser->romEnd - loser->romBegin, hit.romEnd - hit.romBegin));
        costs.push_back(bytes);
    }
    const std::vector<std::size_t> order = costliestFirst(costs);
    std::atomic<std::size_t> done{0};
    forEachIndex(order.size(), threads, [&](std::size_t at) {
        const std::size_t i = order[at];
        otherFamily[i] = otherFamilyReading(rom, kept[i], tasks);
        losingView[i] = losingViewReading(rom, kept[i], found, kept, tasks);
        progress.scanAt(REFITTED_SHARE + (1 - REFITTED_SHARE) * double(++done) / double(kept.size()));
    });
    std::vector<SecondReading> readings;
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (const auto& reading : {otherFamily[i], losingView[i]})
            if (reading)
                readings.push_back(*reading);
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

// Whether `hit` is another piece of the region that `listed` shows: half or
// more of its bytes lie in those of `listed`, read in another format or at
// another width; or it is in the same format and width, no further from
// `listed` than the longer of the two is long. Read at a width that is not
// its own, a picture (a tiled ground, a font) lines up only here and there,
// and comes apart into many such pieces that would fill the results; one of
// them is listed first, the others after every other picture.
bool pieceOf(const Hit& hit, const Hit& listed)
{
    if (mostlyInside(hit, listed))
        return true;
    if (hit.view.format != listed.view.format || hit.view.width != listed.view.width)
        return false;
    const std::uint32_t gap = hit.romBegin >= listed.romEnd   ? hit.romBegin - listed.romEnd
                              : listed.romBegin >= hit.romEnd ? listed.romBegin - hit.romEnd
                                                              : 0;
    return gap <= std::max(hit.romEnd - hit.romBegin, listed.romEnd - listed.romBegin);
}

// The best `top` of `kept` (best first), with those set aside after all the
// others: views whose bytes read as signed sound, which lines up at its
// notes' periods as well as a picture at its width, and further pieces of a
// region already listed. Only as many are looked at as that takes.
std::vector<ImageHit> picturesFirst(std::span<const std::uint8_t> rom, const std::vector<Hit>& kept, std::size_t top)
{
    std::vector<ImageHit> pictures, setAside;
    std::vector<const Hit*> listed;
    for (std::size_t i = 0; i < kept.size() && pictures.size() < top; ++i) {
        const Hit& hit = kept[i];
        const bool sound =
            scan::looksLikeSignedSamples(rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin), hit.view.format);
        const bool piece = std::any_of(listed.begin(), listed.end(), [&](const Hit* l) { return pieceOf(hit, *l); });
        if (sound || piece) {
            setAside.push_back(hit.view);
        } else {
            pictures.push_back(hit.view);
            listed.push_back(&hit);
        }
    }
    // Listed after the pictures, what was set aside scores no more than the
    // last of them, as a second reading does.
    for (std::size_t i = 0; i < setAside.size() && pictures.size() < top; ++i) {
        ImageHit view = setAside[i];
        if (!pictures.empty())
            view.score = std::min(view.score, pictures.back().score);
        pictures.push_back(view);
    }
    return pictures;
}

}  // namespace

double rowSavingScore(std::span<const std::uint8_t> rom, const Hit& hit)
{
    const std::uint32_t rowsBack = hit.dithered || hit.checkered ? DITHER_PERIOD : 1;
    return rowSaving(rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin), hit.view.width, fieldLayout(hit.view.format),
                     rowsBack)
        .standardErrors;
}

void scoreByRowSaving(std::span<const std::uint8_t> rom, std::vector<Hit>& kept)
{
    for (Hit& hit : kept) {
        hit.evidence = hit.view.score;
        hit.view.score = std::min(rowSavingScore(rom, hit), hit.scoreCap);
    }
}

std::vector<ImageHit> rankedHits(std::span<const std::uint8_t> rom, std::vector<Hit> kept, std::vector<Hit> found,
                                 const std::vector<FamilyTask>& tasks, std::size_t top, unsigned threads,
                                 Progress& progress)
{
    std::sort(kept.begin(), kept.end(), [](const Hit& a, const Hit& b) {
        return a.view.score != b.view.score ? a.view.score > b.view.score : a.view.skad < b.view.skad;
    });
    std::vector<ImageHit> result = picturesFirst(rom, kept, top);
    if (result.size() < top)
        appendSecondReadings(result, secondReadings(rom, std::move(found), kept, tasks, threads, progress), top);
    return result;
}

}  // namespace cartscope::scan
