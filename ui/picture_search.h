#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <QImage>
#include <QObject>

#include "scan/image_scan.h"
#include "viewer/viewer.h"

namespace cartscope::ui {

// A region the scan found, with a picture of its first rows.
struct FoundPicture {
    ImageHit hit;
    QImage thumbnail;
};

// Runs the image scan of the ROM image on a thread of its own, so that the
// window goes on while it runs, and makes a thumbnail of each region. The
// image is shared, not copied: a load meanwhile reads into other memory.
// Its results come back on the window's thread. Cancelling stops the scan
// at its next progress call, so the thread ends soon after.
class PictureSearch : public QObject {
    Q_OBJECT

public:
    explicit PictureSearch(QObject* parent = nullptr);
    // Cancels the searches still running and waits for their threads.
    ~PictureSearch() override;

    // Starts looking through `rom`; a search still running is cancelled.
    void start(Viewer::RomImage rom, std::uint64_t generation);
    // Stops the search running; its results, if any come, are dropped.
    void cancel();
    // Whether results are still to come.
    bool running() const { return running_; }
    // How far the latest search is, from 0 to 1.
    double share() const { return current_ ? current_->share.load() : 0.0; }
    // Whether a search thread, cancelled or not, has not ended yet.
    bool threadsRunning() const;

    // The most regions listed: more than `cartscope-cli scan` prints by default.
    static constexpr std::size_t MOST_RESULTS = 100;
    // A thumbnail shows the first rows of its region, as many as fill a box
    // of this shape at the region's width.
    static constexpr std::uint32_t THUMBNAIL_WIDTH = 160;
    static constexpr std::uint32_t THUMBNAIL_HEIGHT = 48;
    // The scan's share of a search; making the thumbnails is the rest (a few
    // decodes of the ROM against a scan of some seconds). A search whose
    // share stays below it was stopped before its scan had finished.
    static constexpr double SCAN_SHARE = 0.98;

    // What one search's thread and the window share.
    struct Shared {
        std::atomic<bool> cancelled{false};
        std::atomic<double> share{0};    // of the work done
        std::atomic<bool> ended{false};  // the thread has nothing left to do
    };

signals:
    // The regions of the ROM of `generation`, best first.
    void found(std::uint64_t generation, const std::vector<FoundPicture>& pictures);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<Shared> shared;
    };

    void deliver(const std::shared_ptr<Shared>& shared, std::uint64_t generation,
                 const std::vector<FoundPicture>& pictures);
    void joinEnded();

    std::vector<Worker> workers_;
    std::shared_ptr<Shared> current_;
    bool running_ = false;
};

}  // namespace cartscope::ui
