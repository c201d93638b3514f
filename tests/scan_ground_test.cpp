// The commonest pixel of some bytes, however many pixels there are and
// however wide they are: the smallest of the values taken most often.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

}  // namespace
}  // namespace cartscope
