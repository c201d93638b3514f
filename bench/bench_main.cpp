#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "core/pixel_format.h"
#include "core/viewer.h"

namespace {

using namespace cartscope;

// A viewer holding 4 MiB of fixed pseudo-random bytes, loaded once.
Viewer& loadedViewer()
{
    static std::unique_ptr<Viewer> viewer = [] {
        std::vector<char> bytes(romsize);
        std::mt19937 generator(7);
        for (char& byte : bytes)
            byte = static_cast<char>(generator());
        const auto path = std::filesystem::temp_directory_path() / "cartscope-bench.rom";
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        auto loaded = std::make_unique<Viewer>();
        if (loaded->loadRom(path.string()))
            std::abort();
        std::filesystem::remove(path);
        return loaded;
    }();
    return *viewer;
}

void decodeFormat(benchmark::State& state)
{
    Viewer& viewer = loadedViewer();
    viewer.state.format = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        viewer.make_conv();
        benchmark::DoNotOptimize(viewer.conv().data());
    }
    state.SetLabel(std::string(findFormat(viewer.state.format)->name));
}
BENCHMARK(decodeFormat)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(512)->Unit(benchmark::kMillisecond);

void composeFrame(benchmark::State& state)
{
    Viewer& viewer = loadedViewer();
    viewer.state.format = FMT_RGB_5_5_6;
    viewer.make_conv();
    viewer.state.width = static_cast<std::uint32_t>(state.range(0));
    viewer.state.skad = 3000;
    for (auto _ : state) {
        viewer.kopiuj();
        benchmark::DoNotOptimize(viewer.frame().pixels);
    }
}
BENCHMARK(composeFrame)->Arg(320)->Arg(640)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
