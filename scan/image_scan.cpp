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
using scan::Region;
using scan::Stopped;
using scan::WIDTH_GROUPS;
using scan::Workspace;

constexpr std::size_t GROUPS = std::size(WIDTH_GROUPS);

// The shares of the search's work, as Progress weighs them: for each
// family (by its pixels) the search less its proposing, then for each
// family and group of widths the proposing, each group by its cost.
std::vector<double> searchWeights(const std::vector<FamilyTask>& tasks)
{
    double allCosts = 0;
    for (const scan::WidthGroup& group : WIDTH_GROUPS)
        allCosts += scan::proposingCost(group);
    std::vector<double> weights;
    weights.reserve(tasks.size() * (1 + std::size(WIDTH_GROUPS)));
    for (const FamilyTask& task : tasks)
        weights.push_back((1 - scan::PROPOSING_SHARE) / task.sourceBytes);
    for (const FamilyTask& task : tasks)
        for (const scan::WidthGroup& group : WIDTH_GROUPS)
            weights.push_back(scan::PROPOSING_SHARE / task.sourceBytes * scan::proposingCost(group) / allCosts);
    return weights;
}

// Where Progress counts the proposing of family `task` in group `group`.
std::size_t proposingTask(const std::vector<FamilyTask>& tasks, std::size_t task, std::size_t group)
{
    return tasks.size() + task * GROUPS + group;
}

// The regions of family `task` in all groups of widths, in the order of
// WIDTH_GROUPS, from the proposals of each.
std::vector<Region> allRegions(const std::vector<std::vector<Region>>& proposed, std::size_t task)
{
    std::vector<Region> regions;
    for (std::size_t g = 0; g < GROUPS; ++g)
        regions.insert(regions.end(), proposed[task * GROUPS + g].begin(), proposed[task * GROUPS + g].end());
    return regions;
}

// The hits of every family's search on this thread alone: the families one
// after another, each searched whole in the one workspace.
std::vector<std::vector<Hit>> searchInTurn(std::span<const std::uint8_t> rom, const std::vector<FamilyTask>& tasks,
                                           Progress& progress)
{
    Workspace work(rom.size());
    std::vector<std::vector<Hit>> results;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        scan::decodeFamily(rom, tasks[t], work);
        progress.taskAt(t, scan::DECODED_SHARE);
        std::vector<Region> regions;
        for (std::size_t g = 0; g < GROUPS; ++g) {
            const std::size_t task = proposingTask(tasks, t, g);
            const std::vector<Region> proposed =
                scan::proposeRegions(rom, tasks[t], work, WIDTH_GROUPS[g], work, {progress, task});
            regions.insert(regions.end(), proposed.begin(), proposed.end());
            progress.taskAt(task, 1);
        }
        results.push_back(scan::searchFamily(rom, tasks[t], work, std::move(regions), {progress, t}));
    }
    return results;
}

// The hits of every family's search, in three steps each shared out among
// up to `threads` workers: decoding every family's samples, proposing
// regions family by family and group by group, the costliest first, and
// searching each family's regions, the biggest family first.
std::vector<std::vector<Hit>> searchShared(std::span<const std::uint8_t> rom, const std::vector<FamilyTask>& tasks,
                                           unsigned threads, Progress& progress)
{
    std::vector<Workspace> families;
    families.reserve(tasks.size());
    for (const FamilyTask& task : tasks)
        // A sample for each of the family's pixels.
        families.emplace_back(rom.size() / task.sourceBytes);
    scan::forEachIndex(tasks.size(), threads, [&](std::size_t t) {
        scan::decodeFamily(rom, tasks[t], families[t]);
        progress.taskAt(t, scan::DECODED_SHARE);
    });

    std::vector<double> costs;
    for (const FamilyTask& task : tasks)
        for (const scan::WidthGroup& group : WIDTH_GROUPS)
            costs.push_back(scan::proposingCost(group) / task.sourceBytes);
    const std::vector<std::size_t> order = scan::costliestFirst(costs);
    std::vector<std::vector<Region>> proposed(costs.size());
    scan::forEachIndex(
        order.size(), threads, [] { return Workspace(0); },  // proposing's buffers only
        [&](Workspace& scratch, std::size_t at) {
            const std::size_t t = order[at] / GROUPS, g = order[at] % GROUPS;
            const std::size_t task = proposingTask(tasks, t, g);
            proposed[order[at]] =
                scan::proposeRegions(rom, tasks[t], families[t], WIDTH_GROUPS[g], scratch, {progress, task});
            progress.taskAt(task, 1);
        });

    std::vector<std::vector<Hit>> results(tasks.size());
    scan::forEachIndex(tasks.size(), threads, [&](std::size_t t) {
        results[t] = scan::searchFamily(rom, tasks[t], families[t], allRegions(proposed, t), {progress, t});
    });
    return results;
}

// The hits of every family's search, family by family.
std::vector<Hit> searchAll(std::span<const std::uint8_t> rom, const std::vector<FamilyTask>& tasks, unsigned threads,
                           Progress& progress)
{
    std::vector<Hit> all;
    for (const auto& r : threads > 1 ? searchShared(rom, tasks, threads, progress) : searchInTurn(rom, tasks, progress))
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
        Progress progress(options.progress, searchWeights(tasks));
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
