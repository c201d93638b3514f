#include "ui/picture_search.h"

#include <algorithm>
#include <map>

#include "core/decode.h"
#include "files/png.h"

namespace cartscope::ui {
namespace {

// The scan, then a thumbnail of each region: its first rows, decoded as the
// view decodes them, one format after the other.
std::vector<FoundPicture> search(const std::vector<std::uint8_t>& rom, const std::atomic<bool>& cancelled)
{
    ScanOptions options;
    options.top = PictureSearch::MOST_RESULTS;
    options.threads = 1;  // the other core stays with the window
    std::vector<FoundPicture> pictures;
    for (const ImageHit& hit : scanImages(scannedPart(rom), options))
        pictures.push_back({hit, QImage()});

    std::vector<std::uint8_t> conv(DECODED_CAPACITY);
    std::map<std::uint16_t, std::vector<FoundPicture*>> byFormat;
    for (FoundPicture& picture : pictures)
        byFormat[picture.hit.format].push_back(&picture);
    for (const auto& [format, ofFormat] : byFormat) {
        if (cancelled)
            break;
        const std::uint32_t limit = decodeRom(format, rom, conv).value_or(0);
        for (FoundPicture* picture : ofFormat) {
            const ImageHit& hit = picture->hit;
            const std::uint32_t rows =
                std::min(hit.rows, std::max<std::uint32_t>(1, hit.width * PictureSearch::THUMBNAIL_HEIGHT /
                                                                  PictureSearch::THUMBNAIL_WIDTH));
            const BgrPicture region = decodedRegion(conv, limit, hit.skad, hit.width, rows);
            picture->thumbnail =
                QImage(region.pixels.data(), static_cast<int>(region.width), static_cast<int>(region.height),
                       static_cast<qsizetype>(region.width) * 3, QImage::Format_BGR888)
                    .copy();
        }
    }
    return pictures;
}

}  // namespace

PictureSearch::PictureSearch(QObject* parent) : QObject(parent) { }

PictureSearch::~PictureSearch()
{
    cancel();
    for (std::thread& worker : workers_)
        worker.join();
}

void PictureSearch::start(std::vector<std::uint8_t> rom, std::uint64_t generation)
{
    cancel();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    running_ = true;
    workers_.emplace_back([this, rom = std::move(rom), generation, cancelled] {
        std::vector<FoundPicture> pictures = search(rom, *cancelled);
        QMetaObject::invokeMethod(
            this,
            [this, cancelled, generation, pictures = std::move(pictures)] { deliver(cancelled, generation, pictures); },
            Qt::QueuedConnection);
    });
}

void PictureSearch::cancel()
{
    if (cancelled_)
        *cancelled_ = true;
    running_ = false;
}

void PictureSearch::deliver(const std::shared_ptr<std::atomic<bool>>& cancelled, std::uint64_t generation,
                            const std::vector<FoundPicture>& pictures)
{
    if (*cancelled)
        return;
    running_ = false;
    emit found(generation, pictures);
}

}  // namespace cartscope::ui
