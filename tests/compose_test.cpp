/*
 * Checks how kopiuj lays decoded bytes out as a bottom-up picture of three bytes per pixel: where
 * it starts, how wide a row is, and what shows past the limit or past 2^32. Fixed cases read
 * single pixels through at, while the width sweep and the random views compare the whole frame
 * with plainCompose, a byte-by-byte model. The fixture holds the patterned data and a frame that
 * starts as 0xEE, so bytes left unwritten are noticed. The last tests check the visible source
 * size for several zooms and the create and release cycle of Frame.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/compose.h"
#include "core/decode.h"
#include "core/frame.h"

namespace cartscope {
namespace {

// Decoded data whose byte at position p is (p * 7 + 1) mod 251, never 0.
std::vector<std::uint8_t> patternedConv(std::size_t size)
{
    // The pattern repeats every 251 bytes, and 960 is not a multiple of that, so a picture shifted
    // by a channel, a pixel or a 320-pixel row gives different bytes: conv[0] is 1, conv[1] is 8
    // and conv[960] is 195.
    std::vector<std::uint8_t> conv(size);
    for (std::size_t p = 0; p < size; ++p)
        conv[p] = static_cast<std::uint8_t>((p * 7 + 1) % 251);
    return conv;
}

// Channel i of the picture's pixel at row r (0 = top), column c.
std::uint8_t at(const std::vector<std::uint8_t>& frame, std::uint32_t r, std::uint32_t c, std::uint32_t i)
{
    // Rows are stored bottom first, so row 0 is the last 1920 bytes: its first byte is at 239 *
    // 640 * 3 = 458880.
    return frame[((FRAME_HEIGHT - 1 - r) * FRAME_WIDTH + c) * 3 + i];
}

// The composition written plainly, one byte at a time, with 32-bit wrapping sums.
std::vector<std::uint8_t> plainCompose(const std::vector<std::uint8_t>& conv, std::uint32_t limit, std::uint32_t skad,
                                       std::uint32_t width)
{
    std::vector<std::uint8_t> frame(FRAME_BYTES, 0);
    for (std::uint32_t r = 0; r < FRAME_HEIGHT; ++r)
        for (std::uint32_t c = 0; c < width && c < FRAME_WIDTH; ++c)
            for (std::uint32_t i = 0; i < 3; ++i) {
                // Unsigned arithmetic wraps here: with skad 2^32 - 9600 and width 320, row 10 adds
                // 9600 and lands on position 0.
                const std::uint32_t position = skad + 3 * (r * width + c) + i;
                frame[((FRAME_HEIGHT - 1 - r) * FRAME_WIDTH + c) * 3 + i] = czyt(conv, limit, position);
            }
    return frame;
}

class Compose : public ::testing::Test {
protected:
    std::vector<std::uint8_t> conv = patternedConv(DECODED_CAPACITY);
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(FRAME_BYTES, 0xEE);

    void compose(std::uint32_t limit, std::uint32_t skad, std::uint32_t width)
    {
        // The frame is not reset between calls, so a test that composes repeatedly also checks
        // that the previous picture is fully overwritten.
        kopiuj(conv, limit, skad, width, frame);
    }
    bool rowIsBlack(std::uint32_t r, std::uint32_t fromColumn = 0) const
    {
        for (std::uint32_t c = fromColumn; c < FRAME_WIDTH; ++c)
            for (std::uint32_t i = 0; i < 3; ++i)
                if (at(frame, r, c, i) != 0)
                    return false;
        return true;
    }
};

TEST_F(Compose, NothingDecodedGivesABlackFrame)
{
    compose(0, 0, 320);
    EXPECT_EQ(frame, std::vector<std::uint8_t>(FRAME_BYTES, 0));
}

TEST_F(Compose, RowsFollowEachOtherAtThreeBytesPerPixel)
{
    compose(6'291'456, 0, 320);
    EXPECT_EQ(at(frame, 0, 0, 0), conv[0]);
    EXPECT_EQ(at(frame, 0, 319, 2), conv[3 * 319 + 2]);
    EXPECT_EQ(at(frame, 1, 0, 0), conv[960]);
    EXPECT_EQ(at(frame, 239, 5, 1), conv[3 * (239 * 320 + 5) + 1]);
    // The first bytes of the store are the bottom row.
    EXPECT_EQ(frame[0], conv[3 * 239 * 320]);
    for (std::uint32_t r = 0; r < FRAME_HEIGHT; ++r)
        EXPECT_TRUE(rowIsBlack(r, 320)) << "row " << r;
}

TEST_F(Compose, AnOffsetMovedBeforeTheStartShowsBlackRowsFirst)
{
    compose(6'291'456, 4'294'957'696u, 320);  // ten rows of 960 bytes before 0
    for (std::uint32_t r = 0; r < 10; ++r)
        EXPECT_TRUE(rowIsBlack(r)) << "row " << r;
    EXPECT_EQ(at(frame, 10, 0, 0), conv[0]);
    EXPECT_EQ(at(frame, 10, 319, 2), conv[959]);
}

TEST_F(Compose, ARowThatPassesTwoToThe32ContinuesAtTheStart)
{
    // The offset is 2^32 - 3, so pixel 0 takes the last three positions, which are past the limit,
    // and pixel 1 reads from 0. Row 1 starts at 960 - 3 = 957.
    compose(6'291'456, 4'294'967'293u, 320);  // "PIXEL >>" from 0
    EXPECT_EQ(at(frame, 0, 0, 0), 0);
    EXPECT_EQ(at(frame, 0, 0, 2), 0);
    EXPECT_EQ(at(frame, 0, 1, 0), conv[0]);
    EXPECT_EQ(at(frame, 1, 0, 0), conv[957]);
}

TEST_F(Compose, AnUnalignedOffsetRotatesTheChannels)
{
    compose(6'291'456, 1, 320);
    EXPECT_EQ(at(frame, 0, 0, 0), conv[1]);
    EXPECT_EQ(at(frame, 0, 0, 1), conv[2]);
    EXPECT_EQ(at(frame, 0, 0, 2), conv[3]);
}

TEST_F(Compose, APixelStraddlingTheLimitKeepsTheBytesBelowIt)
{
    // Only positions 0 to 3 hold data; pixel 1 covers 3, 4 and 5, so just its first channel shows.
    compose(4, 0, 320);
    EXPECT_EQ(at(frame, 0, 0, 2), conv[2]);
    EXPECT_EQ(at(frame, 0, 1, 0), conv[3]);
    EXPECT_EQ(at(frame, 0, 1, 1), 0);
    EXPECT_EQ(at(frame, 0, 1, 2), 0);
}

TEST_F(Compose, AnOffsetAtTheLimitIsBlack)
{
    compose(6'291'456, 6'291'456, 640);
    EXPECT_EQ(frame, std::vector<std::uint8_t>(FRAME_BYTES, 0));
}

TEST_F(Compose, WidthOneShowsConsecutivePixelsDownColumnZero)
{
    compose(6'291'456, 0, 1);
    for (std::uint32_t r = 0; r < FRAME_HEIGHT; ++r) {
        EXPECT_EQ(at(frame, r, 0, 0), conv[3 * r]);
        EXPECT_TRUE(rowIsBlack(r, 1));
    }
}

TEST_F(Compose, WidthZeroShowsNothing)
{
    compose(6'291'456, 0, 0);
    EXPECT_EQ(frame, std::vector<std::uint8_t>(FRAME_BYTES, 0));
}

class ComposeWidth : public Compose, public ::testing::WithParamInterface<std::uint32_t> { };

TEST_P(ComposeWidth, MatchesThePlainComposition)
{
    const std::uint32_t width = GetParam();
    // The offsets are 0, an unaligned one, 1456 bytes below the limit and 296 below 2^32, so views
    // also cross both edges. Width 0x55555556 makes 3 * width wrap to 2, which starts each row two
    // bytes after the one above.
    for (const std::uint32_t skad : {0u, 5u, 6'290'000u, 4'294'967'000u}) {
        compose(6'291'456, skad, width);
        ASSERT_EQ(frame, plainCompose(conv, 6'291'456, skad, width)) << "width " << width << " skad " << skad;
    }
}

// 641: the first width whose pixels do not all fit; the last three wrap 3 * width
// or r * 3 * width around 2^32.
INSTANTIATE_TEST_SUITE_P(Widths, ComposeWidth,
                         ::testing::Values(1u, 320u, 640u, 641u, 1024u, 0x55555556u, 0x80000000u, 0xFFFFFFFFu));

TEST_F(Compose, RandomViewsMatchThePlainComposition)
{
    std::mt19937 generator(42);
    for (int round = 0; round < 20; ++round) {
        const std::uint32_t limit = generator() % (DECODED_CAPACITY + 1);
        const std::uint32_t skad = generator();
        // Odd rounds keep the width below 1100, on both sides of the frame's 640 columns; even
        // rounds use any 32-bit value.
        const std::uint32_t width = round % 2 ? generator() % 1100 : generator();
        compose(limit, skad, width);
        ASSERT_EQ(frame, plainCompose(conv, limit, skad, width))
            << "limit " << limit << " skad " << skad << " width " << width;
    }
}

TEST(ComposeFrame, AnEmptyFrameIsLeftAlone)
{
    const std::vector<std::uint8_t> conv(30, 1);
    kopiuj(conv, 30, 0, 320, {});  // must not write anywhere
}

TEST(BlitSource, ShowsTheTopLeftPartMagnifiedByZoom)
{
    // Width and height are 640 and 240 divided by the zoom, rounded down: 3 gives 213 by 80 and
    // 241 gives 2 by 0. Zoom 0 counts as 1.
    const struct {
        std::uint32_t zoom, width, height, scale;
    } cases[] = {{1, 640, 240, 1}, {2, 320, 120, 2}, {4, 160, 60, 4},
                 {8, 80, 30, 8},   {16, 40, 15, 16}, {0, 640, 240, 1},
                 {3, 213, 80, 3},  {241, 2, 0, 241}, {0xFFFFFFFF, 0, 0, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        const BlitSource source = blitSource(c.zoom);
        EXPECT_EQ(source.width, c.width) << c.zoom;
        EXPECT_EQ(source.height, c.height) << c.zoom;
        EXPECT_EQ(source.scale, c.scale) << c.zoom;
    }
}

TEST(FrameStore, IsCreatedBlackAndReleasedOnce)
{
    Frame frame;
    EXPECT_TRUE(frame.empty());
    ASSERT_TRUE(frame.init_bitmap());
    EXPECT_EQ(frame.frameWidth, FRAME_WIDTH);
    EXPECT_EQ(frame.frameHeight, FRAME_HEIGHT);
    ASSERT_EQ(frame.bytes().size(), FRAME_BYTES);
    EXPECT_TRUE(std::all_of(frame.bytes().begin(), frame.bytes().end(), [](auto b) { return b == 0; }));
    frame.free_bitmap();
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(frame.frameWidth, 0u);
    EXPECT_EQ(frame.bytes().size(), 0u);
    // Releasing an already empty frame must change nothing.
    frame.free_bitmap();
    EXPECT_TRUE(frame.empty());
}

}  // namespace
}  // namespace cartscope
