// How long the window's thread is kept from answering while the Pictures
// window's search scans a 4 MiB ROM: the search is started as the window
// starts it (PictureSearch::start on the viewer's ROM image, not a copy) and
// the thread meanwhile runs its event loop with a 1 ms timer. Two figures:
// the longest wait between two ticks beyond the timer's period, which also
// counts how late the system wakes the thread (idle-block shows that alone),
// and the longest stretch the thread spent busy between waking and waiting
// again, its own work, which is judged against one repaint of the view
// (refresh/zoom-1).
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench_application.h"
#include "picture_generator.h"
#include "ratio_table.h"
#include "ui/picture_search.h"

namespace cartscope::bench {
namespace {

// A generated ROM like those of the scan's benchmarks, but from a seed of
// its own: what it holds matters less than that it is 4 MiB of mixed data.
constexpr std::uint64_t BLOCK_SEED = 0xB10C5EED;
// The window thread's timer: a tick each millisecond, the finest a QTimer
// keeps, so that any block longer than that shows as a late tick.
constexpr int TICK_MS = 1;
constexpr double TICK_NS = TICK_MS * 1e6;
// Whole scans measured; each takes some seconds.
constexpr int SCANS = 3;
// The same loop with no search, for as long as a scan takes here, shows
// what the machine alone delays the timer by.
constexpr int IDLE_MS = 2500;
// A busy stretch may be this many times one repaint: a quarter of a repaint
// (0.1 to 0.15 ms here) for the timer's and the progress bar's own events
// around it, and no more.
constexpr double BLOCK_TOLERANCE = 1.25;

// The ROM image as the viewer holds it after a load.
const Viewer::RomImage& blockRom()
{
    static const Viewer::RomImage rom = [] {
        const std::vector<std::uint8_t> bytes = picgen::generateRom(BLOCK_SEED).bytes;
        auto image = std::make_shared<ZeroedBuffer>(romsize);
        std::copy(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), romsize), image->data());
        return Viewer::RomImage(image);
    }();
    return rom;
}

// What one search kept the window's thread from, in ns: the longest wait
// between two ticks beyond the timer's period (which also counts how late
// the system wakes the thread), and the longest stretch the thread spent
// busy, from waking to waiting again (the thread's own work only).
struct Blocks {
    double lateTick = 0;
    double busy = 0;
};

// One search of `rom`, from its start to the results it is handed (or,
// without a ROM, IDLE_MS of nothing).
Blocks longestBlocks(const Viewer::RomImage& rom)
{
    ui::PictureSearch search;
    QEventLoop loop;
    QElapsedTimer clock;
    Blocks longest;
    qint64 last = 0, woke = 0;
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest.lateTick = std::max(longest.lateTick, double(now - last) - TICK_NS);
        last = now;
    };
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection awake =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { woke = clock.nsecsElapsed(); });
    const QMetaObject::Connection waiting = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        longest.busy = std::max(longest.busy, double(clock.nsecsElapsed() - woke));
    });
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(TICK_MS);
    QObject::connect(&ticks, &QTimer::timeout, tick);
    QObject::connect(&search, &ui::PictureSearch::found, &loop, [&] {
        tick();  // the delivery of the results counts too
        loop.quit();
    });
    // The start, as the window does it, once the loop runs.
    if (!rom)
        QTimer::singleShot(IDLE_MS, &loop, [&] {
            tick();
            loop.quit();
        });
    else
        QTimer::singleShot(0, &loop, [&] { search.start(rom, 1); });
    clock.start();
    woke = 0;
    ticks.start();
    loop.exec();
    ticks.stop();
    QObject::disconnect(awake);
    QObject::disconnect(waiting);
    longest.lateTick = std::max(0.0, longest.lateTick);
    return longest;
}

enum class Measured { LateTick, Busy };

void windowBlock(benchmark::State& state, bool searching, Measured measured)
{
    benchApplication();
    const Viewer::RomImage rom = searching ? blockRom() : nullptr;
    double worst = 0;
    for (auto _ : state) {
        const Blocks blocks = longestBlocks(rom);
        const double block = measured == Measured::Busy ? blocks.busy : blocks.lateTick;
        worst = std::max(worst, block);
        state.SetIterationTime(block / 1e9);
    }
    state.counters["worst_us"] = worst / 1e3;
}
// The time of an iteration is the longest block of its scan; the table
// shows their mean over the scans, the counter the worst.
const bool registered = [] {
    const auto add = [](const char* name, bool searching, Measured measured) {
        benchmark::RegisterBenchmark(name, windowBlock, searching, measured)
            ->UseManualTime()
            ->Iterations(SCANS)
            ->Unit(benchmark::kMicrosecond);
    };
    add("pictures/idle-block", false, Measured::LateTick);
    add("pictures/window-block", true, Measured::LateTick);
    add("pictures/idle-busy", false, Measured::Busy);
    add("pictures/window-busy", true, Measured::Busy);
    // Google Benchmark names the runs after their settings. How late the
    // timer ticks is the machine's as much as the search's (see idle-block);
    // the longest busy stretch is the window thread's own, and is judged.
    const std::string settings = "/iterations:" + std::to_string(SCANS) + "/manual_time";
    compareWithFloor("pictures/window-busy" + settings, "refresh/zoom-1", BLOCK_TOLERANCE);
    return true;
}();

}  // namespace
}  // namespace cartscope::bench
