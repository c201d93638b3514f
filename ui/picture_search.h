#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <QImage>
#include <QObject>

#include "scan/image_scan.h"

namespace cartscope::ui {

// A region the scan found, with a picture of its first rows.
struct FoundPicture {
    ImageHit hit;
    QImage thumbnail;
};

// Runs the image scan of a copy of the ROM on a thread of its own, so that
// the window goes on while it runs, and makes a thumbnail of each region.
// Its results come back on the window's thread.
class PictureSearch : public QObject {
    Q_OBJECT

public:
    explicit PictureSearch(QObject* parent = nullptr);
    // Waits for the searches still running.
    ~PictureSearch() override;

    // Starts looking through `rom`; a search still running is cancelled.
    void start(std::vector<std::uint8_t> rom, std::uint64_t generation);
    // Its results, when they come, are dropped.
    void cancel();
    bool running() const { return running_; }

    // The most regions listed: more than `cartscope-cli scan` prints by default.
    static constexpr std::size_t MOST_RESULTS = 100;
    // A thumbnail shows the first rows of its region, as many as fill a box
    // of this shape at the region's width.
    static constexpr std::uint32_t THUMBNAIL_WIDTH = 160;
    static constexpr std::uint32_t THUMBNAIL_HEIGHT = 48;

signals:
    // The regions of the ROM of `generation`, best first.
    void found(std::uint64_t generation, const std::vector<FoundPicture>& pictures);

private:
    void deliver(const std::shared_ptr<std::atomic<bool>>& cancelled, std::uint64_t generation,
                 const std::vector<FoundPicture>& pictures);

    std::vector<std::thread> workers_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    bool running_ = false;
};

}  // namespace cartscope::ui
