// The image scan, stage by stage: each family of formats searched on a
// worker thread (scan/family_search), the finds of all families merged and
// refitted (scan/merge), scored and put in order (scan/rank).

#include "scan/image_scan.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/pixel_format.h"
#include "scan/candidates.h"
#include "scan/family_search.h"
#include "scan/merge.h"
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
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false}, stopped{false};
    const auto worker = [&] {
        try {
            Workspace work(rom.size());
            for (std::size_t t; !stopped && (t = next.fetch_add(1)) < tasks.size();)
                results[t] = searchFamily(rom, tasks[t], work, {progress, t});
        } catch (const std::bad_alloc&) {
            failed = true;
        } catch (const Stopped&) {
            stopped = true;
        }
    };
    std::vector<std::thread> helpers;
    const unsigned wanted = std::max(1u, std::min<unsigned>(threads, unsigned(tasks.size())));
    try {
        for (unsigned i = 1; i < wanted; ++i)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: this one does the rest.
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
    if (stopped)
        throw Stopped{};
    if (failed)
        throw std::bad_alloc();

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
        std::vector<Hit> kept = scan::distinctHits(viewed, found, tasks, progress);
        scan::scoreByRowSaving(viewed, kept);
        std::vector<ImageHit> ranked =
            scan::rankedHits(viewed, std::move(kept), std::move(found), tasks, options.top, progress);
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
