/*
 * Runs one search at a time on a worker thread and hands its results back through the window's
 * event loop. start() gives each search its own Shared block; the worker reads the cancel flag
 * there and writes its progress, while the list of workers is touched only from the object's own
 * methods. Finished pictures are posted to deliver(), which emits found() unless the search was
 * cancelled in the meantime.
 */
#include "ui/picture_search.h"

#include <algorithm>
#include <map>

#include "core/decode.h"
#include "files/png.h"

namespace cartscope::ui {
namespace {

// The thumbnails of `pictures`: the first rows of each region, decoded as
// the view decodes them, one format after the other. Stops early when the
// search is cancelled.
void makeThumbnails(std::span<const std::uint8_t> rom, std::vector<FoundPicture>& pictures,
                    PictureSearch::Shared& shared)
{
    std::vector<std::uint8_t> conv(DECODED_CAPACITY);
    // Grouping by format lets one decode of the ROM serve every region of that format. The
    // pointers stay valid because the vector is not resized here.
    std::map<std::uint16_t, std::vector<FoundPicture*>> byFormat;
    for (FoundPicture& picture : pictures)
        byFormat[picture.hit.format].push_back(&picture);
    std::size_t formatsDone = 0;
    for (const auto& [format, ofFormat] : byFormat) {
        if (shared.cancelled)
            return;
        const std::uint32_t limit = decodeRom(format, rom, conv).value_or(0);
        for (FoundPicture* picture : ofFormat) {
            const ImageHit& hit = picture->hit;
            // Width 320 gives 320 * 48 / 160 = 96 rows; width 2 would give 0, so at least one row
            // is taken, and never more than the region has.
            const std::uint32_t rows =
                std::min(hit.rows, std::max<std::uint32_t>(1, hit.width * PictureSearch::THUMBNAIL_HEIGHT /
                                                                  PictureSearch::THUMBNAIL_WIDTH));
            const BgrPicture region = decodedRegion(conv, limit, hit.skad, hit.width, rows);
            // The QImage only borrows the region's pixels, so copy() must detach it before the
            // region goes out of scope. The explicit stride is needed because the rows are packed
            // without padding.
            picture->thumbnail =
                QImage(region.pixels.data(), static_cast<int>(region.width), static_cast<int>(region.height),
                       static_cast<qsizetype>(region.width) * 3, QImage::Format_BGR888)
                    .copy();
        }
        ++formatsDone;
        // With 2 of 4 formats done this is 0.98 + 0.02 * 2 / 4 = 0.99.
        shared.share =
            PictureSearch::SCAN_SHARE + (1 - PictureSearch::SCAN_SHARE) * double(formatsDone) / double(byFormat.size());
    }
    if (!shared.cancelled)
        shared.share = 1.0;
}

// The scan, then the thumbnails. Empty when cancelled.
std::vector<FoundPicture> search(std::span<const std::uint8_t> rom, PictureSearch::Shared& shared)
{
    ScanOptions options;
    options.top = PictureSearch::MOST_RESULTS;
    options.threads = 1;  // the other core stays with the window
    options.progress = [&shared](double share) {
        shared.share = PictureSearch::SCAN_SHARE * share;
        return !shared.cancelled;
    };
    std::vector<FoundPicture> pictures;
    for (const ImageHit& hit : scanImages(scannedPart(rom), options))
        pictures.push_back({hit, QImage()});
    // A cancelled scan may have returned early, so its hits are dropped.
    if (shared.cancelled)
        return {};
    makeThumbnails(rom, pictures, shared);
    return pictures;
}

}  // namespace

PictureSearch::PictureSearch(QObject* parent) : QObject(parent) { }

PictureSearch::~PictureSearch()
{
    // All searches are flagged before the first join, so they wind down together instead of one
    // after another.
    for (Worker& worker : workers_)
        worker.shared->cancelled = true;
    for (Worker& worker : workers_)
        worker.thread.join();
}

void PictureSearch::start(Viewer::RomImage rom, std::uint64_t generation)
{
    cancel();
    joinEnded();
    auto shared = std::make_shared<Shared>();
    current_ = shared;
    running_ = true;
    // The captured pointer keeps the ROM image alive until the thread is done with it.
    std::thread thread([this, rom = std::move(rom), generation, shared] {
        std::vector<FoundPicture> pictures = search({rom->data(), romsize}, *shared);
        if (!shared->cancelled)
            QMetaObject::invokeMethod(
                this,
                [this, shared, generation, pictures = std::move(pictures)] { deliver(shared, generation, pictures); },
                Qt::QueuedConnection);
        shared->ended = true;
    });
    workers_.push_back({std::move(thread), shared});
}

void PictureSearch::cancel()
{
    if (current_)
        current_->cancelled = true;
    running_ = false;
}

bool PictureSearch::threadsRunning() const
{
    return std::any_of(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.shared->ended; });
}

// Threads of searches that have ended are joined at the next start, so that
// none piles up however often a search is started.
void PictureSearch::joinEnded()
{
    const auto ended =
        std::stable_partition(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.shared->ended; });
    for (auto w = ended; w != workers_.end(); ++w)
        w->thread.join();
    workers_.erase(ended, workers_.end());
}

void PictureSearch::deliver(const std::shared_ptr<Shared>& shared, std::uint64_t generation,
                            const std::vector<FoundPicture>& pictures)
{
    // cancel() may have run after the results were queued, so the flag is checked again here.
    if (shared->cancelled)
        return;
    // Cleared before the signal, so receivers already see running() as false.
    running_ = false;
    emit found(generation, pictures);
}

}  // namespace cartscope::ui
