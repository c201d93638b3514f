// Decoding and composing, each against the plainest memory work of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/compose.h"
#include "core/decode.h"
#include "core/frame.h"
#include "core/pixel_format.h"
#include "platform/second_thread.h"
#include "ratio_table.h"

namespace cartscope::bench {
namespace {

// The memory that the decode and compose benchmarks work on, sized once so that no allocation is
// timed. `copy` only gives the decode floor somewhere to write what it reads from `rom`.
struct Buffers {
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(romsize);
    std::vector<std::uint8_t> conv = std::vector<std::uint8_t>(DECODED_CAPACITY);
    std::vector<std::uint8_t> copy = std::vector<std::uint8_t>(romsize);
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(FRAME_BYTES);

    Buffers()
    {
        // A fixed seed gives the same bytes in every run, so timings of different runs compare.
        std::mt19937 generator(7);
        for (auto& byte : rom)
            byte = static_cast<std::uint8_t>(generator());
    }
};

// One set for all benchmarks, built on first use. `conv` keeps whatever the previous benchmark
// left in it, so a benchmark that depends on its contents must fill it first.
Buffers& buffers()
{
    static Buffers shared;
    return shared;
}

// Writing all of `conv` and reading all of `rom`: what any decoder must do.
void decodeFloor(benchmark::State& state)
{
    Buffers& b = buffers();
    for (auto _ : state) {
        std::memset(b.conv.data(), 0, b.conv.size());
        std::memcpy(b.copy.data(), b.rom.data(), b.rom.size());
        benchmark::DoNotOptimize(b.conv.data());
        benchmark::DoNotOptimize(b.copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(decodeFloor)->Name("decode/floor")->Unit(benchmark::kMicrosecond);

// As the viewer decodes after a change of format: all of `conv` may need
// clearing, and both processor cores share the work.
void decode(benchmark::State& state, std::uint16_t format, bool bothCores)
{
    Buffers& b = buffers();
    // Static and outside the timed loop, so creating the helper is not part of any measured
    // iteration; the one-core runs simply do not pass it on.
    static SecondThread helper;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeRom(format, b.rom, b.conv, SIZE_MAX, bothCores ? &helper : nullptr));
        benchmark::ClobberMemory();
    }
}

// Composing the Frame against one plain copy of its size.
void composeFloor(benchmark::State& state)
{
    Buffers& b = buffers();
    for (auto _ : state) {
        // Starts at the same offset as the "inside" case below, so both read the same stretch of
        // `conv`.
        std::memcpy(b.frame.data(), b.conv.data() + 3000, FRAME_BYTES);
        benchmark::DoNotOptimize(b.frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(composeFloor)->Name("compose/floor")->Unit(benchmark::kMicrosecond);

void compose(benchmark::State& state, std::uint32_t width, std::uint32_t skad)
{
    Buffers& b = buffers();
    // Decoding happens before the loop: it gives `conv` known contents without adding to the
    // composing time.
    decodeRom(FMT_RGB_5_5_6, b.rom, b.conv);
    for (auto _ : state) {
        // 6,291,456 is the decoded size of 4 MiB in a format of two bytes per pixel: 4,194,304 / 2
        // * 3.
        kopiuj(b.conv, 6'291'456, skad, width, b.frame);
        benchmark::DoNotOptimize(b.frame.data());
        benchmark::ClobberMemory();
    }
}

// Registers at static initialisation, because the names come from the format table and from loops.
// Formats without a decoder are left out. Only the two-core decode is held to a target; the
// one-core run is there for comparison.
const bool registered = [] {
    for (const PixelFormatInfo& format : pixelFormats()) {
        if (format.decode == nullptr)
            continue;
        const std::string name = "decode/" + std::string(format.cliName);
        benchmark::RegisterBenchmark(name.c_str(), decode, format.code, true)->Unit(benchmark::kMicrosecond);
        compareWithFloor(name, "decode/floor", 3.0);
        const std::string oneCore = name + "/one-core";
        benchmark::RegisterBenchmark(oneCore.c_str(), decode, format.code, false)->Unit(benchmark::kMicrosecond);
    }
    const struct {
        const char* where;
        std::uint32_t skad;
    } offsets[] = {{"inside", 3000}, {"straddling-limit", 6'291'456 - 100'000}, {"wrapped", 0u - 30'000u}};
    for (const std::uint32_t width : {320u, 640u, 1024u})
        for (const auto& offset : offsets) {
            const std::string name = "compose/" + std::to_string(width) + "/" + offset.where;
            benchmark::RegisterBenchmark(name.c_str(), compose, width, offset.skad)->Unit(benchmark::kMicrosecond);
            compareWithFloor(name, "compose/floor", 3.0);
        }
    return true;
}();

}  // namespace
}  // namespace cartscope::bench
