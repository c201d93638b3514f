// A smooth run found a pixel or two off a figure's width is refitted to the
// width at which the figure's stretches keep their centre from row to row,
// on clear pixels or on a key colour; a flat colour that is no key, or a
// view whose rows told its width, is left as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/pixel_format.h"
#include "picture_generator.h"
#include "scan/families.h"
#include "scan/finds.h"
#include "scan/merge.h"
#include "scan/refit.h"

namespace cartscope {
namespace {

constexpr std::uint16_t FORMAT = FMT_RGB_5_5_6;
constexpr std::uint32_t PIXEL_BYTES = 2;
constexpr std::uint32_t WIDTH = 24, HEIGHT = 20;
// The width a smooth run codes a smooth figure's rows shortest at, a pixel off.
constexpr std::uint32_t RUN_WIDTH = WIDTH + 1;

// RGB 5-5-6 values, as stored: red in the top five bits, blue in the next
// five, green in the low six.
constexpr std::uint16_t CYAN = 0x07FF, MAGENTA = 0xFFC0, CLEAR = 0x0000, GREY = 0x8410;

// An upright shaded ellipse on `surround`, one stretch of it to a row: a
// small sprite on its key colour.
std::vector<std::uint8_t> figureOn(std::uint16_t surround)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < HEIGHT; ++y)
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            const double dx = (x - 11.5) / 9, dy = (y - 9.5) / 8;
            std::uint16_t value = surround;
            if (dx * dx + dy * dy <= 1) {
                // Shaded from a highlight, with a fine grain: neighbours differ.
                const double light = 1 - 0.8 * std::hypot(dx + 0.3, dy + 0.3) / 1.3 + 0.1 * std::sin(x * 1.7 + y * 0.9);
                const auto red = static_cast<std::uint16_t>(std::lround(4 + 24 * light));
                const auto green = static_cast<std::uint16_t>(std::lround(6 + 52 * light));
                value = static_cast<std::uint16_t>(red << 11 | 10 << 6 | green);
            }
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
            bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        }
    return bytes;
}

// A view of all of `bytes` at `width`, found as a smooth run or by its rows.
scan::Hit viewOf(const std::vector<std::uint8_t>& bytes, std::uint32_t width, bool smoothOnly)
{
    scan::Hit hit;
    const auto pixels = static_cast<std::uint32_t>(bytes.size() / PIXEL_BYTES);
    hit.view = {0, FORMAT, width, pixels / width, 1.0, false};
    hit.romBegin = 0;
    hit.romEnd = static_cast<std::uint32_t>(bytes.size());
    hit.smoothOnly = smoothOnly;
    return hit;
}

TEST(CentredFigure, ASmoothRunOnAKeyOrClearPixelsTakesTheFiguresWidth)
{
    const struct {
        const char* name;
        std::uint16_t surround;
        bool smoothOnly;
        std::uint32_t width;  // after the refit
    } cases[] = {
        {"a smooth run on a cyan key", CYAN, true, WIDTH},
        {"a smooth run on a magenta key", MAGENTA, true, WIDTH},
        {"a smooth run on clear pixels", CLEAR, true, WIDTH},
        {"a view found by its rows, on clear pixels", CLEAR, false, WIDTH},
        // A figure on a slant keeps its centre a pixel wider, as an upright
        // one does there: the rows' width stands.
        {"a view found by its rows, on a cyan key", CYAN, false, RUN_WIDTH},
        // The flat ground of a picture is seldom a key colour.
        {"a smooth run on a grey ground", GREY, true, RUN_WIDTH},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = figureOn(c.surround);
        const scan::Hit refitted = scan::refitCentredFigure(bytes, viewOf(bytes, RUN_WIDTH, c.smoothOnly));
        EXPECT_EQ(refitted.view.width, c.width) << c.name;
        EXPECT_EQ(refitted.romBegin, 0u) << c.name;
    }
}

// A smooth run found on a few of a figure's rows holds too few stretches to
// tell their centre; once the rows around it are taken in, they do.
TEST(CentredFigure, ASmoothRunOnAFewRowsOfAFigureOnAKeyTakesItsWidthOnceItsRowsAreTakenIn)
{
    constexpr std::uint32_t BEFORE = 4096;  // bytes of noise before the figure, and after it
    picgen::Rng rng(5);
    std::vector<std::uint8_t> rom(BEFORE);
    picgen::writeFiller(picgen::FillerKind::Noise, rom, rng);
    const std::vector<std::uint8_t> figure = figureOn(CYAN);
    rom.insert(rom.end(), figure.begin(), figure.end());
    const std::size_t end = rom.size();
    rom.resize(end + BEFORE);
    picgen::writeFiller(picgen::FillerKind::Noise, std::span(rom).subspan(end), rng);

    // Three rows from the figure's fourth.
    constexpr std::uint32_t FIRST_ROW = 3, ROWS = 3;
    scan::Hit run;
    run.romBegin = BEFORE + FIRST_ROW * WIDTH * PIXEL_BYTES;
    run.romEnd = run.romBegin + ROWS * RUN_WIDTH * PIXEL_BYTES;
    run.view = {run.romBegin / PIXEL_BYTES * 3, FORMAT, RUN_WIDTH, ROWS, 1.0, false};
    run.smoothOnly = true;
    ASSERT_EQ(scan::refitCentredFigure(rom, run).view.width, RUN_WIDTH);
    const scan::Hit refitted = scan::refitted(rom, run, scan::familyTasks({FORMAT}));
    EXPECT_EQ(refitted.view.width, WIDTH);
    EXPECT_GE(refitted.view.rows, HEIGHT / 2);
}

}  // namespace
}  // namespace cartscope
