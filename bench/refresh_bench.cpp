// The refresh as the view area does it, composing and presenting into an
// offscreen target, against Qt drawing an already composed picture of the
// same size and format onto the same target.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_application.h"
#include "ratio_table.h"
#include "ui/frame_presenter.h"
#include "viewer/viewer.h"

namespace cartscope::bench {
namespace {

// Drawing needs an application object, not a screen.
QGuiApplication& application()
{
    return benchApplication();
}

// A viewer holding 4 MiB of fixed pseudo-random bytes.
Viewer& loadedViewer()
{
    static const std::unique_ptr<Viewer> viewer = [] {
        std::vector<char> bytes(romsize);
        std::mt19937 generator(7);
        for (char& byte : bytes)
            byte = static_cast<char>(generator());
        const auto path = std::filesystem::temp_directory_path() / "cartscope-refresh-bench.rom";
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        auto loaded = std::make_unique<Viewer>();
        if (loaded->loadRom(path.string()))
            std::abort();
        std::filesystem::remove(path);
        loaded->state.skad = 3000;
        return loaded;
    }();
    return *viewer;
}

// What a window's backing store is made of.
QImage target()
{
    QImage image(640, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

void drawComposedPicture(benchmark::State& state)
{
    application();
    QImage picture(640, 240, QImage::Format_BGR888);
    picture.fill(Qt::darkCyan);
    QImage canvas = target();
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.drawImage(QRect(0, 0, 640, 240), picture, QRect(0, 0, 640, 240));
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(drawComposedPicture)->Name("refresh/floor")->Unit(benchmark::kMicrosecond);

void refresh(benchmark::State& state, std::uint32_t zoom)
{
    application();
    Viewer& viewer = loadedViewer();
    viewer.state.zoom = zoom;
    ui::FramePresenter presenter;
    QImage canvas = target();
    for (auto _ : state) {
        viewer.ref();
        QPainter painter(&canvas);
        presenter.present(viewer, painter, QRect(0, 0, 640, 240));
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

const bool registered = [] {
    for (const std::uint32_t zoom : {1u, 16u}) {
        const std::string name = "refresh/zoom-" + std::to_string(zoom);
        benchmark::RegisterBenchmark(name.c_str(), refresh, zoom)->Unit(benchmark::kMicrosecond);
        compareWithFloor(name, "refresh/floor", 2.0);
    }
    return true;
}();

}  // namespace
}  // namespace cartscope::bench
