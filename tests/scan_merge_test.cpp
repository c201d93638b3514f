// Overlapping finds merged into the one that explains their bytes best.
#include <gtest/gtest.h>

#include <functional>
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

TEST(MergeOverlapping, AFewRowsTakenForADitherThatDoNotSaveAsOneGiveWayToThePicture)
{
    picgen::Rng rng(5);
    const picgen::RgbImage photograph = picgen::makePicture(picgen::PictureKind::Photographic, WIDTH, HEIGHT, rng);
    std::vector<std::uint8_t> rom(BEFORE);
    picgen::writeFiller(picgen::FillerKind::Noise, rom, rng);
    const std::vector<std::uint8_t> bytes = picgen::encodePicture(FORMAT, photograph);
    rom.insert(rom.end(), bytes.begin(), bytes.end());
    rom.resize(rom.size() + BEFORE);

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

}  // namespace
}  // namespace cartscope
