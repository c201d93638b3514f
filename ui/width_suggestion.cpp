/*
 * Runs each ranking on its own thread and posts the result to this object's event queue. Requests
 * are numbered, and a result whose number is no longer the latest on arrival is dropped; its
 * thread still runs to the end.
 */
#include "ui/width_suggestion.h"

#include <algorithm>

namespace cartscope::ui {

WidthSuggestion::WidthSuggestion(QObject* parent) : QObject(parent) { }

WidthSuggestion::~WidthSuggestion()
{
    // The threads post to `this`, so they must end before the object does.
    for (Worker& worker : workers_)
        worker.thread.join();
}

void WidthSuggestion::start(Viewer::RomImage rom, std::uint16_t format, std::uint32_t skad)
{
    joinEnded();
    const std::uint64_t request = ++latest_;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, rom = std::move(rom), format, skad, request, ended] {
        std::vector<WidthScore> widths = rankWidths({rom->data(), romsize}, format, skad);
        QMetaObject::invokeMethod(
            this,
            [this, request, widths = std::move(widths)] {
                // Compared on this object's thread; latest_ has no lock, so start() must be called
                // there too.
                if (request == latest_)
                    emit ranked(widths);
            },
            Qt::QueuedConnection);
        *ended = true;
    });
    workers_.push_back({std::move(thread), ended});
}

// Threads that have ended are joined at the next request, so that none piles
// up however often the view moves.
void WidthSuggestion::joinEnded()
{
    const auto ended =
        std::stable_partition(workers_.begin(), workers_.end(), [](const Worker& w) { return !*w.ended; });
    for (auto w = ended; w != workers_.end(); ++w)
        w->thread.join();
    workers_.erase(ended, workers_.end());
}

}  // namespace cartscope::ui
