#pragma once

// How far a scan is, for ScanOptions::progress: each stage's share of the
// work, and the calls to the hook from the worker threads.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace cartscope::scan {

// Where a family search stands, as shares of its work: proposing widths
// takes about 45% of it, spread over the width groups (see
// proposingCost); the rest, as shares of what is left, step by step:
// decoding and smoothing take about the first 9%, finding smooth runs and
// dithered pictures about 4%, examining the regions about 42%, the
// checkerboard search and the few-level search 9% each, fitting widths to
// smooth runs the rest (timed on generated 4 MiB ROMs; they only make the
// reported share rise evenly).
constexpr double PROPOSING_SHARE = 0.45;
constexpr double DECODED_SHARE = 0.09;
constexpr double RUNS_FOUND_SHARE = 0.1;
constexpr double DITHER_FOUND_SHARE = 0.13;
constexpr double EXAMINED_SHARE = 0.55;
constexpr double CHECKERED_SHARE = 0.64;
constexpr double FEW_LEVELS_SHARE = 0.73;
// The family searches' share of the whole scan; keeping the distinct hits,
// refitted, is the rest (measured likewise).
constexpr double SEARCHED_SHARE = 0.95;
// Of the rest, refitting the hits kept takes about two thirds, and finding
// second readings of their bytes the last third.
constexpr double REFITTED_SHARE = 0.983;
// A family search calls the hook when it has gone this much further since
// its last call: about every 2 ms of a 2-second scan, so that a stop takes
// effect within a few milliseconds and the calls cost nothing measurable.
constexpr double REPORT_STEP = 0.001;

// Thrown out of the loops when the hook asked the scan to stop.
struct Stopped { };

// Tells ScanOptions::progress how far the scan is, one call at a time and
// with rising shares, and remembers when it asked the scan to stop.
class Progress {
public:
    // Family searches of `tasks` tasks of equal weight.
    Progress(const std::function<bool(double)>& hook, std::size_t tasks)
        : Progress(hook, std::vector<double>(tasks, 1.0))
    { }
    // Family searches of tasks weighted by their shares of the work.
    Progress(const std::function<bool(double)>& hook, const std::vector<double>& weights)
        : hook_(hook), tasks_(weights.size())
    {
        for (std::size_t t = 0; t < weights.size(); ++t) {
            tasks_[t].weight = weights[t];
            allWeight_ += weights[t];
        }
    }

    // Task `task` has done `share` of its own work. Throws Stopped when the
    // hook asked the scan to stop.
    void taskAt(std::size_t task, double share)
    {
        if (!hook_)
            return;
        TaskShare& done = tasks_[task];
        if (share < done.reported + REPORT_STEP && share < 1)
            return;
        done.reported = share;
        done.share.store(share, std::memory_order_relaxed);
        double total = 0;
        for (const TaskShare& t : tasks_)
            total += t.weight * t.share.load(std::memory_order_relaxed);
        scanAt(SEARCHED_SHARE * total / allWeight_);
    }

    // The whole scan has done `share` of its work. Throws Stopped when the
    // hook asked the scan to stop.
    void scanAt(double share)
    {
        if (!hook_)
            return;
        const std::lock_guard lock(mutex_);
        if (!stopped_ && share > reported_) {
            reported_ = share;
            stopped_ = !hook_(share);
        }
        if (stopped_)
            throw Stopped{};
    }

private:
    struct TaskShare {
        std::atomic<double> share{0};  // as the task's worker last reported it
        double reported = 0;           // touched only by the task's worker
        double weight = 1;
    };

    const std::function<bool(double)>& hook_;
    std::vector<TaskShare> tasks_;
    double allWeight_ = 0;
    std::mutex mutex_;
    double reported_ = -1;  // the share of the last call
    bool stopped_ = false;
};

// The share of one family search's work from `from` to `to`, handed down
// to a loop of it.
struct TaskProgress {
    Progress& progress;
    std::size_t task;
    double from = 0, to = 1;

    // The loop has done `part` (0 to 1) of its share.
    void at(double part) const { progress.taskAt(task, from + (to - from) * part); }
    TaskProgress part(double partFrom, double partTo) const
    {
        return {progress, task, from + (to - from) * partFrom, from + (to - from) * partTo};
    }
};

}  // namespace cartscope::scan
