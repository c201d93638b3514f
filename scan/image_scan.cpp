// The image scan, stage by stage: each family of formats searched on a
// worker thread (scan/family_search), the finds of all families merged and
// refitted (scan/merge), scored and put in order (scan/rank).

#include "scan/image_scan.h"

#include <algorithm>

#include "core/pixel_format.h"
#include "scan/candidates.h"
#include "scan/family_search.h"
#include "scan/merge.h"
#include "scan/parallel.h"
#include "scan/progress.h"
#include "scan/rank.h"

namespace cartscope {
namespace {

using scan::FamilyTask;
using scan::Hit;
using scan::Progress;
using scan::searchFamily;
using scan::Stopped;
using scan::Workspace;

// The hits of every family's search, the families taken in turn by up to
// `threads` workers.
std::vector<Hit> searchAll(std::span<const std::uint8_t> rom, const std::vector<FamilyTask>& tasks, unsigned threads,
                           Progress& progress)
{
    std::vector<std::vector<Hit>> results(tasks.size());
    scan::forEachIndex(
        tasks.size(), threads, [&] { return Workspace(rom.size()); },
        [&](Workspace& work, std::size_t t) {
            results[t] = searchFamily(rom, tasks[t], work, {progress, t});
        });
    std::vector<Hit> all;
    for (const auto& r : results)
        all.insert(all.end(), r.begin(), r.end());
    return all;
}

}  // namespace

std::vector<ImageHit> scanImages(std::span<const std::uint8_t> rom, const ScanOptions& options)
{
    std::vector<std::uint16_t> formats;
    for (const std::uint16_t code : options.formats)
        if (const PixelFormatInfo* info = findFormat(code); info && info->decode)
            formats.push_back(code);
    if (!options.formats.empty() && formats.empty())
        return {};
    try {
        const std::vector<FamilyTask> tasks = scan::familyTasks(formats);
        const auto viewed = scan::asViewed(rom);
        Progress progress(options.progress, tasks.size());
        progress.scanAt(0);
        std::vector<Hit> found = searchAll(viewed, tasks, options.threads, progress);
        std::vector<Hit> kept = scan::distinctHits(viewed, found, tasks, options.threads, progress);
        scan::scoreByRowSaving(viewed, kept);
        std::vector<ImageHit> ranked =
            scan::rankedHits(viewed, std::move(kept), std::move(found), tasks, options.top, options.threads, progress);
        progress.scanAt(1);
        return ranked;
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const Stopped&) {
        return {};
    }
}

std::span<const std::uint8_t> scannedPart(std::span<const std::uint8_t> rom)
{
    std::size_t used = rom.size();
    while (used > 0 && rom[used - 1] == 0)
        --used;
    return rom.first(std::min(rom.size(), (used + 3) / 4 * 4));
}

}  // namespace cartscope
