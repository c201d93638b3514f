// Widths proposed block by block: a picture's width is proposed where its
// rows line up more than noise's do at that width, and noise proposes a
// wide width no more often than a narrow one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "scan/candidates.h"
#include "scan/progress.h"
#include "scan/scan_measure.h"

namespace cartscope::scan {
namespace {

// Random pixels (blue, green, red), the same on every platform.
std::vector<std::uint8_t> noisePixels(std::uint32_t pixels, std::mt19937& engine)
{
    std::vector<std::uint8_t> conv(std::size_t{pixels} * 3);
    for (std::uint8_t& c : conv)
        c = static_cast<std::uint8_t>(engine() >> 24);
    return conv;
}

// The widths `group` proposes in `conv`, read as the scan reads it: its
// brightness smoothed with the group's box.
std::vector<BlockWidth> proposalsIn(const std::vector<std::uint8_t>& conv, const WidthGroup& group,
                                    std::uint32_t box = 0)
{
    const auto pixels = static_cast<std::uint32_t>(conv.size() / 3);
    std::vector<std::uint8_t> luma(pixels);
    smoothedLuma(conv.data(), pixels, box != 0 ? box : boxForWidth(group.low), luma.data());
    Workspace work(pixels);
    const std::function<bool(double)> noHook;
    Progress progress(noHook, 1);
    return proposeWidths({luma.data(), pixels}, group, work, {progress, 0});
}

// 32-wide icons of 8 rows, each a block of the narrowest group, between
// blocks of noise. Their rows line up, but faintly, as a small icon's
// smoothed brightness does: each channel of a pixel is the one above it
// changed by up to CHANGE either way.
TEST(WidthProposals, FaintRowsAtTheNarrowGroupsWidestWidthAreProposed)
{
    const WidthGroup& group = WIDTH_GROUPS[0];
    constexpr std::uint32_t WIDTH = 32, ICONS = 16;
    constexpr int CHANGE = 190;
    ASSERT_EQ(group.high, WIDTH);
    std::mt19937 engine(7);
    std::vector<std::uint8_t> conv = noisePixels(group.block * (2 * ICONS + 1), engine);
    for (std::uint32_t i = 0; i < ICONS; ++i) {
        std::uint8_t* const icon = conv.data() + std::size_t{2 * i + 1} * group.block * 3;
        for (std::size_t at = std::size_t{WIDTH} * 3; at < std::size_t{group.block} * 3; ++at)
            icon[at] = static_cast<std::uint8_t>(
                std::clamp(int{icon[at - std::size_t{WIDTH} * 3]} + int(engine() % (2 * CHANGE + 1)) - CHANGE, 0, 255));
    }
    std::uint32_t proposed = 0, faint = 0;
    for (const BlockWidth& b : proposalsIn(conv, group))
        if (b.block % 2 == 1 && b.width == WIDTH) {
            ++proposed;
            // Fainter than the bar at the group's narrow widths.
            if (b.evidence < group.evidence)
                ++faint;
        }
    EXPECT_GE(proposed, ICONS * 3 / 4);
    EXPECT_GE(faint, ICONS / 4);
}

// In noise, a wide width of a group is proposed no more often than a narrow
// one: the bar falls with the width no faster than what noise reaches does.
TEST(WidthProposals, NoiseProposesWideWidthsNoMoreOftenThanNarrowOnes)
{
    constexpr std::uint32_t BLOCKS = 512;
    for (const WidthGroup& group : {WIDTH_GROUPS[0], WIDTH_GROUPS[1]}) {
        std::mt19937 engine(11);
        const std::uint32_t middle = (group.low + group.high) / 2;
        std::uint32_t narrow = 0, wide = 0;
        for (const BlockWidth& b : proposalsIn(noisePixels(group.block * BLOCKS, engine), group))
            ++(b.width <= middle ? narrow : wide);
        EXPECT_LE(wide, narrow) << "widths " << group.low << "-" << group.high;
    }
}

// The widest widths are proposed a second time from unsmoothed brightness,
// where noise lines up by chance far more: above the bar of its own it
// proposes nothing there, while the smoothed samples' bar would let noise
// through; the rows of a fine texture (each column wandering on by a few
// levels a row, the neighbours unrelated) are proposed at their width.
TEST(WidthProposals, UnsmoothedSamplesProposeAFineTextureAndNotNoise)
{
    constexpr std::uint32_t BLOCKS = 64, TEXTURE_BLOCKS = 4, WIDTH = 600;
    std::mt19937 engine(13);
    const std::vector<std::uint8_t> noise = noisePixels(UNSMOOTHED_GROUP.block * BLOCKS, engine);
    EXPECT_TRUE(proposalsIn(noise, UNSMOOTHED_GROUP, 1).empty());
    WidthGroup smoothedBar = UNSMOOTHED_GROUP;
    smoothedBar.evidence = WIDTH_GROUPS[std::size(WIDTH_GROUPS) - 1].evidence;
    EXPECT_GT(proposalsIn(noise, smoothedBar, 1).size(), std::size_t{BLOCKS});

    std::vector<std::uint8_t> texture = noisePixels(UNSMOOTHED_GROUP.block * TEXTURE_BLOCKS, engine);
    for (std::size_t at = std::size_t{WIDTH} * 3; at < texture.size(); ++at)
        texture[at] = static_cast<std::uint8_t>(
            std::clamp(int{texture[at - std::size_t{WIDTH} * 3]} + int(engine() % 13) - 6, 0, 255));
    const std::vector<BlockWidth> proposed = proposalsIn(texture, UNSMOOTHED_GROUP, 1);
    // In every block but the last, whose rows run out before its end.
    EXPECT_GE(std::count_if(proposed.begin(), proposed.end(), [](const BlockWidth& b) { return b.width == WIDTH; }),
              TEXTURE_BLOCKS - 1);
}

}  // namespace
}  // namespace cartscope::scan
