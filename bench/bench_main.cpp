// Runs every benchmark, then prints each judged benchmark against its floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ratio_table.h"

namespace cartscope::bench {
namespace {

// One row of the final table: a benchmark's name, its floor's name and the highest ratio that
// counts as met. Both names must match the run names exactly, settings suffix included.
struct Comparison {
    std::string benchmark;
    std::string floor;
    double target;
};

// The list is a function-local static because other source files add to it from their own static
// initialisers, which may run before this file's globals exist.
std::vector<Comparison>& comparisons()
{
    static std::vector<Comparison> list;
    return list;
}

// Shows the usual console output and keeps each benchmark's time per iteration.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by run name and always in nanoseconds, so benchmarks shown in different units can be
    // divided by each other.
    std::map<std::string, double> nanoseconds;

    // Each entry overwrites the last one of the same name. With repetitions the median is reported
    // after the single runs, so the median is what stays.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                nanoseconds[run.run_name.str()] = run.GetAdjustedRealTime() * timeUnitToNanoseconds(run.time_unit);
    }

private:
    // Nanoseconds in one unit: a run reported as 1.5 ms becomes 1.5 * 1e6 = 1,500,000 ns.
    static double timeUnitToNanoseconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
};

// Prints one row for each comparison whose two benchmarks both ran, and returns how many missed
// their target. With 300 us against a floor of 150 us the ratio is 2.00, which meets a target of
// 3.00.
int printTable(const std::map<std::string, double>& times)
{
    int missed = 0;
    std::printf("\n%-44s %12s %12s %8s %8s  %s\n", "benchmark", "time (us)", "floor (us)", "ratio", "target", "met");
    for (const Comparison& c : comparisons()) {
        const auto time = times.find(c.benchmark), floor = times.find(c.floor);
        if (time == times.end() || floor == times.end())
            continue;  // filtered out of this run
        const double ratio = time->second / floor->second;
        const bool met = ratio <= c.target;
        missed += met ? 0 : 1;
        std::printf("%-44s %12.1f %12.1f %8.2f %8.2f  %s\n", c.benchmark.c_str(), time->second / 1e3,
                    floor->second / 1e3, ratio, c.target, met ? "yes" : "NO");
    }
    return missed;
}

}  // namespace

void compareWithFloor(const std::string& benchmark, const std::string& floor, double target)
{
    comparisons().push_back({benchmark, floor, target});
}

}  // namespace cartscope::bench

int main(int argc, char** argv)
{
    // Initialize takes the library's own flags out of argv, so whatever is left for the next check
    // is unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    cartscope::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    cartscope::bench::printTable(reporter.nanoseconds);
    return 0;
}
