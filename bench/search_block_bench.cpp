// How long the window's thread is blocked while the Pictures window's search
// scans a 4 MiB ROM: the search is started as the window starts it
// (PictureSearch::start on a copy of the ROM) and the thread meanwhile runs
// its event loop with a 1 ms timer; the longest wait between two of its
// ticks, less the timer's own period, is the longest the thread could not
// have answered a click or repainted. Judged against one repaint of the view
// (refresh/zoom-1).
#include <benchmark/benchmark.h>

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
// A block may be this many times one repaint: a timer wakes its thread some
// tens of microseconds late even when nothing blocks it, and a quarter of a
// repaint (0.2 to 0.6 ms here) leaves room for that and no more.
constexpr double BLOCK_TOLERANCE = 1.25;

const std::vector<std::uint8_t>& blockRom()
{
    static const std::vector<std::uint8_t> rom = picgen::generateRom(BLOCK_SEED).bytes;
    return rom;
}

// One search of `rom`, from the copy the window makes to the results it is
// handed (or, without a ROM, IDLE_MS of nothing); the longest time the
// thread did not tick beyond its period, in ns.
double longestBlock(std::span<const std::uint8_t> rom)
{
    ui::PictureSearch search;
    QEventLoop loop;
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) - TICK_NS);
        last = now;
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(TICK_MS);
    QObject::connect(&ticks, &QTimer::timeout, tick);
    QObject::connect(&search, &ui::PictureSearch::found, &loop, [&] {
        tick();  // the delivery of the results counts too
        loop.quit();
    });
    // The copy of the ROM and the start, as the window does them, once the
    // loop runs.
    if (rom.empty())
        QTimer::singleShot(IDLE_MS, &loop, [&] {
            tick();
            loop.quit();
        });
    else
        QTimer::singleShot(0, &loop, [&] { search.start(std::vector<std::uint8_t>(rom.begin(), rom.end()), 1); });
    clock.start();
    ticks.start();
    loop.exec();
    ticks.stop();
    return std::max(0.0, longest);
}

void windowBlock(benchmark::State& state, bool searching)
{
    benchApplication();
    const std::span<const std::uint8_t> rom =
        searching ? std::span<const std::uint8_t>(blockRom()) : std::span<const std::uint8_t>();
    double worst = 0;
    for (auto _ : state) {
        const double block = longestBlock(rom);
        worst = std::max(worst, block);
        state.SetIterationTime(block / 1e9);
    }
    state.counters["worst_us"] = worst / 1e3;
}
// The time of an iteration is the longest block of its scan; the table
// shows their mean over the scans, the counter the worst.
const bool registered = [] {
    for (const bool searching : {false, true})
        benchmark::RegisterBenchmark(searching ? "pictures/window-block" : "pictures/idle-block", windowBlock,
                                     searching)
            ->UseManualTime()
            ->Iterations(SCANS)
            ->Unit(benchmark::kMicrosecond);
    // Google Benchmark names the run after its settings.
    compareWithFloor("pictures/window-block/iterations:" + std::to_string(SCANS) + "/manual_time", "refresh/zoom-1",
                     BLOCK_TOLERANCE);
    return true;
}();

}  // namespace
}  // namespace cartscope::bench
