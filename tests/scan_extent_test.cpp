// How far a picture found at a width reaches: its rows end where the rows
// stop lining up at that width, however well the rows beyond a stretch of
// other data line up again; and a font sheet found as a piece reaches over
// all of its lines of glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/pixel_format.h"
#include "scan/extent.h"

namespace cartscope::scan {
namespace {

// `rows` rows of `width` samples that line up: one random row, each sample
// changed by up to 8 either way in every row.
void appendRowsThatLineUp(std::vector<std::uint8_t>& samples, std::uint32_t width, std::uint32_t rows,
                          std::mt19937& engine)
{
    std::vector<int> row(width);
    for (int& v : row)
        v = 16 + static_cast<int>(engine() % 224);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (const int v : row)
            samples.push_back(static_cast<std::uint8_t>(v + static_cast<int>(engine() % 17) - 8));
}

// `rows` rows of `width` samples, each smooth along itself and unlike the
// row above: a random walk of steps of up to 6 either way.
void appendSmoothRows(std::vector<std::uint8_t>& samples, std::uint32_t width, std::uint32_t rows, std::mt19937& engine)
{
    for (std::uint32_t r = 0; r < rows; ++r) {
        int v = 16 + static_cast<int>(engine() % 224);
        for (std::uint32_t x = 0; x < width; ++x) {
            v = std::clamp(v + static_cast<int>(engine() % 13) - 6, 0, 255);
            samples.push_back(static_cast<std::uint8_t>(v));
        }
    }
}

// Sound found at its note's period, a sprite of another width after it, and
// more of the sound after that: the sound's rows do not run on through the
// sprite, which does not line up at the sound's width.
TEST(PictureExtent, EndsWhereItsRowsStopLiningUp)
{
    constexpr std::uint32_t WIDTH = 21, SPRITE_WIDTH = 64;
    std::mt19937 engine(3);
    std::vector<std::uint8_t> samples;
    appendRowsThatLineUp(samples, WIDTH, 100, engine);
    const auto soundEnd = static_cast<std::uint32_t>(samples.size());
    appendSmoothRows(samples, SPRITE_WIDTH, 52, engine);
    appendRowsThatLineUp(samples, WIDTH, 40, engine);
    const Samples all{samples.data(), static_cast<std::uint32_t>(samples.size())};
    const ByteFill fill{samples, 1};
    const Region region{WIDTH, 0, soundEnd, 256, 30};
    std::vector<double> notches(samples.size() / WIDTH + 1);
    const auto found = pictureAtWidth(all, fill, region, WIDTH, notches.data());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->width, WIDTH);
    EXPECT_LE(found->start + found->rows * WIDTH, soundEnd + 2 * WIDTH);
    EXPECT_GE(found->start + found->rows * WIDTH, soundEnd - 2 * WIDTH);
}

// A sheet of `lines` lines of glyphs, `width` 8-bit pixels wide: each line
// GLYPH_ROWS rows of glyphs GLYPH_WIDTH wide made of a few strokes, most of
// them upright, on a ground of 0, then GAP_ROWS rows of 0 before the next.
constexpr std::uint32_t GLYPH_WIDTH = 10, GLYPH_ROWS = 12, GAP_ROWS = 4, LINE_ROWS = GLYPH_ROWS + GAP_ROWS;
std::vector<std::uint8_t> fontSheet(std::uint32_t width, std::uint32_t lines, std::mt19937& engine)
{
    std::vector<std::uint8_t> sheet(std::size_t{width} * lines * LINE_ROWS);
    const auto at = [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t& {
        return sheet[std::size_t{y} * width + x];
    };
    for (std::uint32_t line = 0; line < lines; ++line)
        for (std::uint32_t left = 0; left + GLYPH_WIDTH <= width; left += GLYPH_WIDTH) {
            const auto ink = static_cast<std::uint8_t>(160 + engine() % 96);
            const std::uint32_t top = line * LINE_ROWS;
            for (int stroke = 0; stroke < 3; ++stroke) {
                const std::uint32_t x = left + 1 + engine() % (GLYPH_WIDTH - 3), from = 1 + engine() % 4;
                const std::uint32_t to = GLYPH_ROWS - 1 - engine() % 3;
                for (std::uint32_t y = from; y < to; ++y)
                    at(x, top + y) = at(x + 1, top + y) = ink;
            }
            const std::uint32_t y = top + 2 + engine() % (GLYPH_ROWS - 4);
            for (std::uint32_t x = left + 1; x + 1 < left + GLYPH_WIDTH; ++x)
                at(x, y) = ink;
        }
    return sheet;
}

// A font sheet between stretches of noise, found as a few rows in its
// middle: the rows above and below join it up to its first and last lines,
// over the plain rows between its lines, though a row of thin strokes
// alone saves too little to tell.
TEST(PictureExtent, FontSheetFoundAsAPieceReachesOverAllItsLines)
{
    constexpr std::uint32_t WIDTH = 160, LINES = 12, NOISE_BYTES = 8192;
    std::mt19937 engine(5);
    std::vector<std::uint8_t> rom(NOISE_BYTES);
    for (std::uint8_t& b : rom)
        b = static_cast<std::uint8_t>(engine());
    const std::vector<std::uint8_t> sheet = fontSheet(WIDTH, LINES, engine);
    rom.insert(rom.end(), sheet.begin(), sheet.end());
    for (std::uint32_t i = 0; i < NOISE_BYTES; ++i)
        rom.push_back(static_cast<std::uint8_t>(engine()));
    const auto sheetEnd = static_cast<std::uint32_t>(NOISE_BYTES + sheet.size());

    constexpr std::uint32_t FOUND_ROW = 5 * LINE_ROWS, FOUND_ROWS = LINE_ROWS;
    Hit piece;
    piece.romBegin = NOISE_BYTES + FOUND_ROW * WIDTH;
    piece.romEnd = piece.romBegin + FOUND_ROWS * WIDTH;
    piece.view = {piece.romBegin * 3, FMT_PAL_8, WIDTH, FOUND_ROWS, 1.0, false};
    const Hit whole = takeInGroupsOfRowsThatSave(rom, piece);
    EXPECT_EQ(whole.view.width, WIDTH);
    EXPECT_NEAR(double(whole.romBegin), double(NOISE_BYTES), double(WIDTH));
    // It ends in the last line, at its last row of ink or below.
    const std::uint32_t end = whole.romBegin + whole.view.rows * WIDTH;
    EXPECT_GT(end, sheetEnd - LINE_ROWS * WIDTH);
    EXPECT_LE(end, sheetEnd);
    EXPECT_EQ(whole.view.skad, whole.romBegin * 3);
}

}  // namespace
}  // namespace cartscope::scan
