#include "scan/family_search.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/pixel_format.h"
#include "scan/examine.h"
#include "scan/extent.h"
#include "scan/format_choice.h"
#include "scan/scan_code_length.h"
#include "scan/scan_dither.h"
#include "scan/scan_smooth.h"

namespace cartscope::scan {

namespace {

// At most this many regions of one format are examined, the best first: a
// bound on the time a ROM full of sound or text takes. The generator's ROMs
// make at most about 500 regions a format; the real tuning ROMs make 700 to
// 4900, most of them in sound, and a small icon's few blocks rank low among
// them. At 600, six of the tuning set's pictures (two icons, two strips, a
// sheet, a sprite) went unexamined; at 1200 they were found, and a smooth
// background lost to a reading at three times its width (recall 0.568 to
// 0.613). At 2000, 0.604; with every region examined, 0.595, as weak pieces
// took the bytes of a sheet found at a frame's width. Real ROMs scan about
// a tenth slower at 1200 than at 600.
constexpr std::size_t REGIONS_EXAMINED = 1200;
// At most this many regions proposed from unsmoothed samples are examined
// in a format, the strongest first, after the others: a bound on the time
// that sound and data take, where such regions are many. The generated 4 MiB
// ROM makes about 100 in all formats, a real tuning ROM of sound, text and
// pictures 264; with the smoothed samples' bar (0.015) it made 1150, and its
// scan took twice as long.
constexpr std::size_t UNSMOOTHED_REGIONS_EXAMINED = 300;

// The regions of UNSMOOTHED_GROUP's widths proposed from the samples before
// smoothing, added to `regions`, but where a region of the same width was
// proposed from the smoothed ones: it is examined by its rows.
void addUnsmoothedRegions(std::span<const std::uint8_t> rom, const FamilyTask& task, const Workspace& family,
                          Workspace& scratch, const TaskProgress& progress, std::vector<Region>& regions)
{
    const Samples raw{family.raw.get(), static_cast<std::uint32_t>(rom.size() / task.sourceBytes)};
    std::vector<Region> unsmoothed =
        growRegions(proposeWidths(raw, UNSMOOTHED_GROUP, scratch, progress), UNSMOOTHED_GROUP);
    std::erase_if(unsmoothed, [&](const Region& region) {
        return std::any_of(regions.begin(), regions.end(), [&](const Region& smoothed) {
            return smoothed.width == region.width && smoothed.begin < region.end && region.begin < smoothed.end;
        });
    });
    for (Region& region : unsmoothed)
        region.unsmoothed = true;
    regions.insert(regions.end(), unsmoothed.begin(), unsmoothed.end());
}

}  // namespace

void decodeFamily(std::span<const std::uint8_t> rom, const FamilyTask& task, Workspace& family)
{
    static_assert(std::size(BOXES) == 3 && BOXES[0] == 4 && BOXES[1] == 8 && BOXES[2] == 16,
                  "smoothedLumaInBoxes smooths with these boxes");
    std::uint8_t* const lumas[] = {family.luma[0].get(), family.luma[1].get(), family.luma[2].get()};
    scan::smoothedLumaInBoxes(rom, *findFormat(task.searched), family.raw.get(), lumas);
}

std::vector<Region> proposeRegions(std::span<const std::uint8_t> rom, const FamilyTask& task, const Workspace& family,
                                   const WidthGroup& group, Workspace& scratch, const TaskProgress& progress)
{
    const Samples luma{family.luma[boxIndex(scan::boxForWidth(group.low))].get(),
                       static_cast<std::uint32_t>(rom.size() / task.sourceBytes)};
    const bool twice = group.low >= UNSMOOTHED_GROUP.low;
    std::vector<Region> regions =
        growRegions(proposeWidths(luma, group, scratch, twice ? progress.part(0, 0.5) : progress), group);
    if (twice)
        addUnsmoothedRegions(rom, task, family, scratch, progress.part(0.5, 1), regions);
    return regions;
}

std::vector<Hit> searchFamily(std::span<const std::uint8_t> rom, const FamilyTask& task, Workspace& work,
                              std::vector<Region> regions, const TaskProgress& progress)
{
    const std::uint32_t pixels = static_cast<std::uint32_t>(rom.size() / task.sourceBytes);
    Samples smoothed[std::size(BOXES)];
    for (std::size_t b = 0; b < std::size(BOXES); ++b)
        smoothed[b] = {work.luma[b].get(), pixels};
    const auto lumaFor = [&](std::uint32_t width) { return smoothed[boxIndex(scan::boxForWidth(width))]; };
    const Samples raw{work.raw.get(), pixels};

    // The strongest first, so that the weaker pieces and multiples of a
    // picture already found need not be examined again.
    const auto strongestFirst = [](const Region& a, const Region& b) { return a.evidence > b.evidence; };
    std::vector<Region> unsmoothed;
    std::copy_if(regions.begin(), regions.end(), std::back_inserter(unsmoothed),
                 [](const Region& region) { return region.unsmoothed; });
    std::erase_if(regions, [](const Region& region) { return region.unsmoothed; });
    std::sort(regions.begin(), regions.end(), strongestFirst);
    if (regions.size() > REGIONS_EXAMINED)
        regions.resize(REGIONS_EXAMINED);
    std::sort(unsmoothed.begin(), unsmoothed.end(), strongestFirst);
    if (unsmoothed.size() > UNSMOOTHED_REGIONS_EXAMINED)
        unsmoothed.resize(UNSMOOTHED_REGIONS_EXAMINED);
    // The pixels of the pictures found. Those found only by the bits their
    // rows save keep only regions of their width from being examined again;
    // those found otherwise keep the regions they hold from being examined
    // but by their saving. The searches after still look where a picture
    // was found only by its saving.
    struct Covered {
        std::uint32_t begin, end;
        std::uint32_t width;
        bool savingOnly, dithered;
    };
    std::vector<Covered> covered;
    const auto holds = [](const Covered& c, const Region& region) {
        const std::uint32_t begin = std::max(c.begin, region.begin), end = std::min(c.end, region.end);
        return end > begin && (end - begin) * 2 >= region.end - region.begin;
    };
    const auto alreadyFound = [&](const Region& region) {
        return std::any_of(covered.begin(), covered.end(),
                           [&](const Covered& c) { return !c.savingOnly && holds(c, region); });
    };
    const auto foundBySavingAtItsWidth = [&](const Region& region) {
        return std::any_of(covered.begin(), covered.end(), [&](const Covered& c) {
            return c.savingOnly && c.width == region.width && holds(c, region);
        });
    };
    // A dither lines up at multiples of its width too (see unsmoothedMultiple, scan/merge.cpp).
    const auto foundAtItsWidthOrDithered = [&](const Region& region) {
        return std::any_of(covered.begin(), covered.end(), [&](const Covered& c) {
            return (c.width == region.width || c.dithered) && holds(c, region);
        });
    };
    std::vector<Hit> hits;
    const ByteFill fill{rom, task.sourceBytes};
    const std::vector<scan::SmoothRun> runs = scan::findSmoothRuns(raw);
    progress.at(RUNS_FOUND_SHARE);
    const auto keep = [&](Found found) {
        if (!found.dithered && !found.smoothOnly)
            startWithItsRun(found, runs, rom, task.searched);
        if (!found.dithered) {
            takeInFlatRowsAbove(found, raw, fill);
            dropFillAbove(found, raw, fill);
        }
        if (task.sourceBytes == 4)
            dropRowsOfAnotherUnusedByte(found, rom);
        // Only whole rows inside the ROM.
        found.rows = found.start < pixels ? std::min(found.rows, (pixels - found.start) / found.width) : 0;
        if (found.rows == 0)
            return;
        Hit hit;
        hit.romBegin = found.start * task.sourceBytes;
        hit.romEnd = (found.start + found.rows * found.width) * task.sourceBytes;
        const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
        // Wider pixels read in a narrower format can pass for a dither along
        // the row, and some of them for a checkerboard.
        if (found.dithered && !found.checkered && scan::smoothInWiderPixels(bytes, task.sourceBytes))
            return;
        if (found.dithered && widerPixelsReadNarrow(bytes, task.sourceBytes))
            return;
        covered.push_back(
            {found.start, found.start + found.rows * found.width, found.width, found.savingOnly, found.dithered});
        hit.view = {found.start * 3, task.searched, found.width, found.rows, found.score};
        hit.view.format = chooseMember(task, bytes);
        hit.fitness = found.fitness;
        hit.dithered = found.dithered;
        hit.smoothOnly = found.smoothOnly;
        hit.checkered = found.checkered;
        hit.fewLevels = found.fewLevels;
        hit.savingOnly = found.savingOnly;
        hit.unsmoothed = found.unsmoothed;
        hits.push_back(hit);
    };

    // Dithered pictures first: the search by rows finds them, if at all, at
    // a multiple of their width.
    std::vector<scan::DitheredPicture> dithered;
    scan::findDitheredPictures(raw, dithered, task.sourceBytes < 4);
    for (const scan::DitheredPicture& picture : dithered)
        keep(foundDither(picture));
    const TaskProgress examining = progress.part(DITHER_FOUND_SHARE, EXAMINED_SHARE);
    for (std::size_t r = 0; r < regions.size(); ++r) {
        examining.at(double(r) / double(regions.size()));
        const Region& region = regions[r];
        if (foundBySavingAtItsWidth(region))
            continue;
        // A picture found before may run on past its own rows over a small
        // one, and its view be cut back once refitted: a find by the saving
        // alone is weak, and gives way to any view found otherwise that still
        // holds it then (see dropSavingOnlyViewsInsideOthers, scan/merge.cpp).
        const auto examine = alreadyFound(region) ? examineRegionBySaving : examineRegion;
        if (const auto found =
                examine(lumaFor(region.width), smoothed[std::size(BOXES) - 1], fill, task.searched, region, work))
            keep(*found);
    }

    // Regions that only the unsmoothed samples showed, by their rows' saving;
    // bytes of wider pixels read narrow line up at every multiple of their
    // pixel's bytes there.
    for (const Region& region : unsmoothed) {
        const auto bytes = rom.subspan(std::size_t{region.begin} * task.sourceBytes,
                                       std::size_t{region.end - region.begin} * task.sourceBytes);
        if (foundAtItsWidthOrDithered(region) || widerPixelsReadNarrow(bytes, task.sourceBytes))
            continue;
        if (auto found = examineUnsmoothedRegion(fill, task.searched, region)) {
            found->unsmoothed = true;
            keep(*found);
        }
    }
    progress.at(EXAMINED_SHARE);

    // Pictures dithered to many levels show neither the dither along the row
    // nor rows that line up, but their dither's checkerboard shows.
    std::vector<scan::DitheredPicture> checkered;
    scan::findCheckeredPictures(raw, checkered);
    progress.at(CHECKERED_SHARE);
    for (const scan::DitheredPicture& picture : checkered) {
        if (alreadyFound(regionOf(picture)))
            continue;
        Found found = foundDither(picture);
        found.checkered = true;
        keep(found);
    }

    // Pictures dithered to a few levels that are too small for the blocks
    // above still take few values and show the dither's steps.
    for (const auto& [begin, end] : scan::fewLevelStretches(raw)) {
        if (alreadyFound({0, begin, end, 0, 0}))
            continue;
        const auto picture = scan::fewLevelPicture(raw, begin, end);
        if (!picture || alreadyFound(regionOf(*picture)))
            continue;
        Found found = foundDither(*picture);
        found.fewLevels = true;
        keep(found);
    }
    progress.at(FEW_LEVELS_SHARE);

    // What is left may hold pictures of too few rows to line up
    // convincingly: smooth runs, at the width that codes them shortest.
    const scan::FieldLayout layout = scan::fieldLayout(task.searched);
    const TaskProgress fitting = progress.part(FEW_LEVELS_SHARE, 1);
    for (const scan::SmoothRun& run : runs) {
        fitting.at(double(run.begin) / pixels);
        if (alreadyFound({0, run.begin, run.end, 0, 0}))
            continue;
        const auto bytes =
            rom.subspan(std::size_t{run.begin} * task.sourceBytes, std::size_t{run.end - run.begin} * task.sourceBytes);
        const Samples samples{raw.x + run.begin, run.end - run.begin};
        const scan::RunWidth fit = scan::smoothRunWidth(bytes, layout, samples, SCAN_MIN_WIDTH, SCAN_MAX_WIDTH);
        if (!smoothPicture(fit))
            continue;
        keep(foundSmoothRun(run, fit));
    }
    progress.at(1);
    return hits;
}

}  // namespace cartscope::scan
