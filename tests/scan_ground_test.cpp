// The commonest pixel of some bytes, however many pixels there are and
// however wide they are: the smallest of the values taken most often.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/pixel_format.h"
#include "scan/ground.h"

namespace cartscope {
namespace {

// `pixels` pixels of `sourceBytes` bytes (big-endian), cycling through `values`.
std::vector<std::uint8_t> cycling(const std::vector<std::uint32_t>& values, std::size_t pixels,
                                  std::uint32_t sourceBytes)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::uint32_t b = sourceBytes; b-- > 0;)
            bytes.push_back(static_cast<std::uint8_t>(values[i % values.size()] >> (8 * b)));
    return bytes;
}

TEST(CommonestPixel, TiesGoToTheSmallestValueAtEverySize)
{
    const struct {
        std::uint32_t sourceBytes;
        std::vector<std::uint32_t> values;  // cycled through, so taken alike often
        std::uint32_t commonest;
    } cases[] = {
        {1, {0x90, 0x17, 0xFE}, 0x17},
        {2, {0x70FF, 0x0102, 0xFFFF}, 0x0102},
        {4, {0xFF0000FF, 0x00FF00FF, 0x01020304}, 0x00FF00FF},
    };
    // A few pixels, and more than are counted in a table of every value.
    for (const std::size_t pixels : {std::size_t{300}, std::size_t{30000}})
        for (const auto& c : cases) {
            const scan::Ground ground = scan::commonestPixel(cycling(c.values, pixels, c.sourceBytes), c.sourceBytes);
            EXPECT_EQ(ground.value, c.commonest) << c.sourceBytes << " bytes, " << pixels << " pixels";
            EXPECT_DOUBLE_EQ(ground.share, 1.0 / 3) << c.sourceBytes << " bytes, " << pixels << " pixels";
        }
}

TEST(CommonestPixel, TheValueTakenMostWinsAndOnlyWholePixelsCount)
{
    std::vector<std::uint8_t> bytes = cycling({0x1234, 0x0001}, 8000, 2);
    const std::vector<std::uint8_t> more = cycling({0x1234}, 2000, 2);
    bytes.insert(bytes.end(), more.begin(), more.end());
    bytes.push_back(0x00);  // half a pixel
    const scan::Ground ground = scan::commonestPixel(bytes, 2);
    EXPECT_EQ(ground.value, 0x1234u);
    EXPECT_DOUBLE_EQ(ground.share, 0.6);
    EXPECT_EQ(scan::commonestPixel({}, 2).share, 0.0);
}

// A sprite's key is a colour with every channel off or full, one at least
// full, in the format its bytes are read in; the commonest value of bytes
// that is any other colour, black included, is no key.
TEST(KeyColourValue, TheCommonestValueWhereItDecodesToAKeyColour)
{
    const struct {
        const char* name;
        std::uint16_t format;
        std::uint32_t commonest;
        bool key;
    } cases[] = {
        {"cyan in RGB 5-5-6", FMT_RGB_5_5_6, 0x07FF, true},
        {"magenta in RGB 5-5-6", FMT_RGB_5_5_6, 0xFFC0, true},
        {"a grey in RGB 5-5-6", FMT_RGB_5_5_6, 0x8410, false},
        {"black in RGB 5-5-6", FMT_RGB_5_5_6, 0x0000, false},
        {"magenta in RGB 8-8-8 (GPU/DSP)", FMT_RGB_8_8_8_GD, 0x00FF00FF, true},
        {"a brown in RGB 8-8-8 (GPU/DSP)", FMT_RGB_8_8_8_GD, 0x00206090, false},
        {"blue in CrY 8-8", FMT_CRY_8_8, 0x00FF, true},
    };
    for (const auto& c : cases) {
        const std::uint32_t sourceBytes = findFormat(c.format)->sourceBytes;
        // The commonest value half the time, two others a quarter each.
        const std::vector<std::uint8_t> bytes =
            cycling({c.commonest, 0x01020304, c.commonest, 0x00F0E0D0}, 400, sourceBytes);
        const std::optional<std::uint32_t> key = scan::keyColourValue(bytes, c.format);
        EXPECT_EQ(key.has_value(), c.key) << c.name;
        if (key && c.key) {
            EXPECT_EQ(*key, c.commonest) << c.name;
        }
    }
}

}  // namespace
}  // namespace cartscope
