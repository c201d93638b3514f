/*
 * Checks the PNG encoder by decoding its output with libpng and comparing pixels, so encoder and
 * reader share no project code. A patterned frame goes both to a BMP snapshot and to a PNG, and
 * the two must agree row by row. The other tests cover cutting a region out of decoded pixels and
 * recognising PNG file names.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <numeric>
#include <vector>

#include "core/frame.h"
#include "files/png.h"
#include "files/snapshot.h"
#include "support/temp_dir.h"

namespace cartscope {
namespace {

// A PNG read back by libpng's own reader, as blue, green, red rows top-down.
BgrPicture readPng(const std::vector<std::uint8_t>& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0) << image.message;
    // Set before the buffer is allocated, because PNG_IMAGE_SIZE computes its size from this
    // format.
    image.format = PNG_FORMAT_BGR;
    BgrPicture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    EXPECT_NE(png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr), 0) << image.message;
    return picture;
}

std::vector<std::uint8_t> frameOfCounting()
{
    std::vector<std::uint8_t> frame(FRAME_BYTES);
    // The count wraps at 256, so by itself it would repeat every second 1920-byte row; the loop
    // below breaks that up, e.g. byte 3843 becomes 2 instead of 3.
    std::iota(frame.begin(), frame.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < frame.size(); i += 7)
        frame[i] = static_cast<std::uint8_t>(i / 1920);  // the row shows in the bytes
    return frame;
}

TEST(Png, HoldsTheSnapshotsPixels)
{
    const std::vector<std::uint8_t> frame = frameOfCounting();
    support::TempDir dir;
    const std::string bmp = dir.file("view.bmp");
    ASSERT_FALSE(writeSnapshot(bmp, frame));
    const std::vector<std::uint8_t> snapshot = support::readFile(bmp);

    const BgrPicture read = readPng(encodePng(framePicture(frame)));

    // Fatal checks, since the loop below indexes the PNG's pixels by the frame's dimensions.
    ASSERT_EQ(read.width, FRAME_WIDTH);
    ASSERT_EQ(read.height, FRAME_HEIGHT);
    // The BMP's rows run bottom-up after its header; the PNG's top-down.
    for (std::uint32_t y = 0; y < FRAME_HEIGHT; ++y) {
        const auto bmpRow = snapshot.begin() + 54 + (FRAME_HEIGHT - 1 - y) * FRAME_ROW_BYTES;
        const auto pngRow = read.pixels.begin() + y * FRAME_ROW_BYTES;
        ASSERT_TRUE(std::equal(bmpRow, bmpRow + FRAME_ROW_BYTES, pngRow)) << "row " << y;
    }
}

TEST(Png, ARegionIsItsRowsOfDecodedPixelsBlackPastTheData)
{
    const std::vector<std::uint8_t> conv = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Two rows of two pixels from byte 3: the data ends after 12 valid bytes.
    const BgrPicture region = decodedRegion(conv, 12, 3, 2, 2);
    EXPECT_EQ(region.width, 2u);
    EXPECT_EQ(region.height, 2u);
    // Bytes 3 to 11 are copied; 13, 14 and 15 exist in the vector but lie past the valid 12, so
    // the last pixel is black.
    EXPECT_EQ(region.pixels, (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0}));
    EXPECT_EQ(readPng(encodePng(region)).pixels, region.pixels);
}

TEST(Png, IsChosenByTheNamesEndingInAnyCase)
{
    for (const char* name : {"a.png", "a.PNG", "dir.x/b.Png", ".png"})
        EXPECT_TRUE(isPngName(name)) << name;
    for (const char* name : {"a.bmp", "a.png.bmp", "png", "a.pn", "apng", ""})
        EXPECT_FALSE(isPngName(name)) << name;
}

}  // namespace
}  // namespace cartscope
