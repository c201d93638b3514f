// How well and how fast the image scan finds pictures in ROMs it has never
// seen: generated ROMs of 4 MiB with pictures planted among other data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/pixel_format.h"
#include "picture_generator.h"
#include "scan/image_scan.h"

namespace cartscope::bench {
namespace {

// Seeds kept for measuring: never used while the scan was developed or in
// its tests.
constexpr std::uint64_t EVALUATION_SEED = 0x5CA1AB1E00000000ull;
constexpr int EVALUATION_ROMS = 24;
// Seeds the scan was developed on, and may be chosen by.
constexpr std::int64_t DEVELOPMENT_SEED = 1;
constexpr int DEVELOPMENT_ROMS = 48;
constexpr std::size_t TOP = 20;

// Two formats decode the same bytes to the same pixels: CrY 8-8 and 8-7 for
// even intensities, RGB 5-5-6 and 5-5-5 for even greens. A picture whose
// bytes decode alike in both counts as found in either; no other format
// stands in for another.
bool decodeAlike(std::span<const std::uint8_t> bytes, std::uint16_t a, std::uint16_t b)
{
    const PixelFormatInfo* first = findFormat(a);
    const PixelFormatInfo* second = findFormat(b);
    if (first == nullptr || second == nullptr || first->sourceBytes != second->sourceBytes)
        return false;
    std::vector<std::uint8_t> one(bytes.size() / first->sourceBytes * 3), other(one.size());
    first->decode(bytes, one);
    second->decode(bytes, other);
    return one == other;
}

std::pair<std::uint64_t, std::uint64_t> bytesOf(const ImageHit& hit)
{
    const std::uint32_t size = findFormat(hit.format)->sourceBytes;
    const std::uint64_t first = std::uint64_t{hit.skad} / 3 * size;
    return {first, first + std::uint64_t{hit.width} * hit.rows * size};
}

// Found: the exact width, the format (or one that decodes the picture's
// bytes alike), and the first row within one row of the truth.
bool finds(const ImageHit& hit, const picgen::PlantedPicture& p, std::span<const std::uint8_t> rom, bool& alike)
{
    if (hit.width != p.width)
        return false;
    alike = hit.format != p.format;
    if (alike && !decodeAlike(rom.subspan(p.romOffset, p.bytes()), p.format, hit.format))
        return false;
    const std::uint32_t size = picgen::sourceBytesOf(p.format);
    const long long first = static_cast<long long>(hit.skad / 3) * size;
    return std::llabs(first - p.romOffset) <= static_cast<long long>(p.width) * size;
}

// The picture that holds at least half of the hit's bytes, if any.
int pictureUnder(const ImageHit& hit, const std::vector<picgen::PlantedPicture>& pictures)
{
    const auto [first, end] = bytesOf(hit);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::uint64_t begin = std::max<std::uint64_t>(first, pictures[i].romOffset);
        const std::uint64_t stop = std::min<std::uint64_t>(end, pictures[i].romOffset + pictures[i].bytes());
        if (stop > begin && (stop - begin) * 2 >= end - first)
            return static_cast<int>(i);
    }
    return -1;
}

struct Tally {
    int planted = 0, found = 0, foundAlike = 0;
    int foundBySecondReading = 0;       // found only by a second reading
    int widthFirst = 0, widthTop3 = 0;  // rankWidths at the picture's first row, in its format
    int reported = 0, real = 0;
    std::map<std::string, std::pair<int, int>> byKind;  // found, planted
};

void score(const picgen::GeneratedRom& rom, const std::vector<ImageHit>& hits, Tally& tally)
{
    for (const picgen::PlantedPicture& p : rom.pictures) {
        bool found = false, alike = false, second = false;
        for (std::size_t i = 0; i < hits.size() && i < TOP && !found; ++i) {
            found = finds(hits[i], p, rom.bytes, alike);
            second = found && hits[i].secondReading;
        }
        ++tally.planted;
        tally.found += found;
        tally.foundBySecondReading += second;
        tally.foundAlike += found && alike;
        auto& kind = tally.byKind[std::string(picgen::kindName(p.kind))];
        kind.first += found;
        ++kind.second;

        const std::vector<WidthScore> ranked =
            rankWidths(rom.bytes, p.format, p.romOffset / picgen::sourceBytesOf(p.format) * 3);
        for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
            if (ranked[i].width == p.width) {
                tally.widthFirst += i == 0;
                ++tally.widthTop3;
            }
    }
    // A hit is real when it lies on a planted picture that no better hit already showed.
    std::vector<bool> shown(rom.pictures.size(), false);
    for (std::size_t i = 0; i < hits.size() && i < TOP; ++i) {
        ++tally.reported;
        const int under = pictureUnder(hits[i], rom.pictures);
        if (under >= 0 && !shown[under]) {
            shown[under] = true;
            ++tally.real;
        }
    }
}

// Recall and precision at 20 over fresh ROMs of 4 MiB with every format, and
// how often `rankWidths` names a planted picture's width first; the ROMs are
// generated from the seeds that the benchmark's two arguments give, the first
// and how many.
void scanQuality(benchmark::State& state)
{
    const auto firstSeed = static_cast<std::uint64_t>(state.range(0));
    const auto count = static_cast<int>(state.range(1));
    Tally tally;
    int roms = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i, ++roms) {
            const picgen::GeneratedRom rom = picgen::generateRom(firstSeed + std::uint64_t(roms));
            ScanOptions options;
            options.top = TOP;
            score(rom, scanImages(rom.bytes, options), tally);
        }
    }
    state.counters["roms"] = roms;
    state.counters["planted"] = tally.planted;
    state.counters["recall"] = double(tally.found) / std::max(1, tally.planted);
    state.counters["found_in_alike_format"] = tally.foundAlike;
    state.counters["found_by_second_reading"] = tally.foundBySecondReading;
    state.counters["reported"] = tally.reported;
    state.counters["precision_at_20"] = double(tally.real) / std::max(1, tally.reported);
    state.counters["real_of_20_slots"] = double(tally.real) / (double(TOP) * std::max(1, roms));
    state.counters["widths_first"] = double(tally.widthFirst) / std::max(1, tally.planted);
    state.counters["widths_in_top_3"] = double(tally.widthTop3) / std::max(1, tally.planted);
    for (const auto& [kind, counts] : tally.byKind)
        state.counters["recall_" + kind] = double(counts.first) / std::max(1, counts.second);
}
BENCHMARK(scanQuality)
    ->Name("scan/quality")
    ->Args({static_cast<std::int64_t>(EVALUATION_SEED), EVALUATION_ROMS})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The same on development seeds, which the scan was tuned on: what a change
// does there is what may be looked at while choosing it.
BENCHMARK(scanQuality)
    ->Name("scan/quality-development")
    ->Args({DEVELOPMENT_SEED, DEVELOPMENT_ROMS})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One scan of a 4 MiB ROM in every format, with both cores.
void scanTime(benchmark::State& state)
{
    const picgen::GeneratedRom rom = picgen::generateRom(EVALUATION_SEED - 1);
    ScanOptions options;
    options.top = TOP;
    options.threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(scanImages(rom.bytes, options));
    state.SetLabel(std::to_string(rom.bytes.size()) + " bytes, all formats");
}
BENCHMARK(scanTime)->Name("scan/4MiB")->Arg(2)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ranking the widths of one view.
void widthsTime(benchmark::State& state)
{
    const picgen::GeneratedRom rom = picgen::generateRom(EVALUATION_SEED - 2);
    const picgen::PlantedPicture& p = rom.pictures.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(rankWidths(rom.bytes, p.format, p.romOffset / picgen::sourceBytesOf(p.format) * 3));
}
BENCHMARK(widthsTime)->Name("scan/widths")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cartscope::bench
