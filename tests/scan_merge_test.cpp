// Overlapping finds merged into the one that explains their bytes best.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "core/pixel_format.h"
#include "picture_generator.h"
#include "scan/families.h"
#include "scan/merge.h"

namespace cartscope {
namespace {

constexpr std::uint16_t FORMAT = FMT_RGB_5_5_6;
constexpr std::uint32_t PIXEL_BYTES = 2;
constexpr std::uint32_t BEFORE = 4096;  // bytes of noise before the picture
constexpr std::uint32_t WIDTH = 120, HEIGHT = 100;

scan::Hit hitAt(std::uint32_t romBegin, std::uint32_t width, std::uint32_t rows, double score)
{
    scan::Hit hit;
    hit.view = {romBegin / PIXEL_BYTES * 3, FORMAT, width, rows, score, false};
    hit.romBegin = romBegin;
    hit.romEnd = romBegin + width * rows * PIXEL_BYTES;
    return hit;
}

// `picture` after BEFORE bytes of noise, with BEFORE zero bytes after it.
std::vector<std::uint8_t> afterNoise(const std::vector<std::uint8_t>& picture, picgen::Rng& rng)
{
    std::vector<std::uint8_t> rom(BEFORE);
    picgen::writeFiller(picgen::FillerKind::Noise, rom, rng);
    rom.insert(rom.end(), picture.begin(), picture.end());
    rom.resize(rom.size() + BEFORE);
    return rom;
}

TEST(MergeOverlapping, AFewRowsTakenForADitherThatDoNotSaveAsOneGiveWayToThePicture)
{
    picgen::Rng rng(5);
    const picgen::RgbImage photograph = picgen::makePicture(picgen::PictureKind::Photographic, WIDTH, HEIGHT, rng);
    const std::vector<std::uint8_t> rom = afterNoise(picgen::encodePicture(FORMAT, photograph), rng);

    // The smooth-run search finds the whole photograph; a few of its rows,
    // read at a width that is not its own, pass for a dither, but its rows
    // save less than nothing four rows on (-2.6 standard errors).
    scan::Hit smooth = hitAt(BEFORE, WIDTH, HEIGHT, 1.0);
    smooth.smoothOnly = true;
    scan::Hit dither = hitAt(BEFORE + 40 * WIDTH * PIXEL_BYTES, WIDTH - 13, 5, 2.0);
    dither.dithered = true;

    const std::function<bool(double)> noHook;
    scan::Progress progress(noHook, 1);
    const std::vector<scan::Hit> kept =
        scan::distinctHits(rom, {dither, smooth}, scan::familyTasks({FORMAT}), 1, progress);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].view.width, WIDTH);
    EXPECT_FALSE(kept[0].dithered);
}

// A small icon found only by its rows' saving keeps its place, at its own
// width, against a few of its rows found otherwise at about three times its
// width: over the bytes of both, its own rows save more, pixel for pixel.
TEST(MergeOverlapping, ASmallIconFoundByItsSavingKeepsItsBytesFromAFewRowsReadAtAnotherWidth)
{
    constexpr std::uint32_t iconWidth = 20, iconHeight = 27;
    picgen::Rng rng(7);
    const picgen::RgbImage icon = picgen::makePicture(picgen::PictureKind::Photographic, iconWidth, iconHeight, rng);
    const std::vector<std::uint8_t> bytes = picgen::encodePicture(FORMAT, icon);
    std::vector<std::uint8_t> rom = afterNoise(bytes, rng);
    picgen::writeFiller(picgen::FillerKind::Noise, std::span(rom).subspan(BEFORE + bytes.size()), rng);

    scan::Hit saving = hitAt(BEFORE, iconWidth, iconHeight, 1.0);
    saving.savingOnly = true;
    // Five rows at 59 from the icon's 10th row: more than half of them, and
    // more than half of its bytes, lie in the icon.
    const scan::Hit piece = hitAt(BEFORE + 10 * iconWidth * PIXEL_BYTES, 3 * iconWidth - 1, 5, 2.0);

    const std::function<bool(double)> noHook;
    scan::Progress progress(noHook, 1);
    const std::vector<scan::Hit> kept =
        scan::distinctHits(rom, {piece, saving}, scan::familyTasks({FORMAT}), 1, progress);
    const auto icons = std::count_if(kept.begin(), kept.end(), [&](const scan::Hit& hit) {
        return hit.romBegin == BEFORE && hit.view.width == iconWidth && hit.view.rows == iconHeight;
    });
    EXPECT_EQ(icons, 1);
}

}  // namespace
}  // namespace cartscope
