// How far a picture found at a width reaches: its rows end where the rows
// stop lining up at that width, however well the rows beyond a stretch of
// other data line up again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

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

}  // namespace
}  // namespace cartscope::scan
