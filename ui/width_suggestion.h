#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <QObject>

#include "scan/image_scan.h"
#include "viewer/viewer.h"

namespace cartscope::ui {

// Ranks the widths of a view (as `cartscope-cli widths` does) on a thread of
// its own, so that the window goes on while it runs; the ranking comes back
// on the window's thread. Of several requests, only the latest one's ranking
// is handed over.
class WidthSuggestion : public QObject {
    Q_OBJECT

public:
    explicit WidthSuggestion(QObject* parent = nullptr);
    // Waits for the rankings still running: a fraction of a second at most.
    ~WidthSuggestion() override;

    void start(Viewer::RomImage rom, std::uint16_t format, std::uint32_t skad);

signals:
    // The widths of the latest view asked for, best first.
    void ranked(const std::vector<WidthScore>& widths);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void joinEnded();

    std::vector<Worker> workers_;
    std::uint64_t latest_ = 0;  // the number of the latest request
};

}  // namespace cartscope::ui
