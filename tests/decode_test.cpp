/*
 * Checks the conversion of ROM bytes to blue, green, red triples at three levels: hand-worked
 * single pixels, the CrY colour tables, and whole buffers compared with plainDecode, a simple
 * decoder kept here. The buffer tests run once per decodable format and hold the fast, the
 * one-pixel and the two-thread paths to the same bytes. plainDecode takes the CrY tables from the
 * program, so those are checked separately by totals, single entries and symmetry. The remaining
 * tests fix how much of conv decodeRom clears, what it returns for codes it cannot decode, and how
 * formats are looked up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "core/cry_tables.h"
#include "core/decode.h"
#include "core/pixel_format.h"
#include "platform/second_thread.h"
#include "support/temp_dir.h"

namespace cartscope {
namespace {

struct Pixel {
    std::uint8_t blue, green, red;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison. The int
// casts matter: a std::uint8_t would be streamed as a character.
void PrintTo(const Pixel& p, std::ostream* os)
{
    *os << "bgr(" << int(p.blue) << ", " << int(p.green) << ", " << int(p.red) << ")";
}

// Decodes the source bytes of one pixel and returns the first pixel.
Pixel decodeOne(std::uint16_t format, std::vector<std::uint8_t> source)
{
    // Padding to four bytes completes one pixel of the widest format. A one-byte format then
    // yields four pixels, which is why conv has 4 * 3 = 12 bytes; only the first pixel is
    // returned.
    source.resize(4, 0);
    std::vector<std::uint8_t> conv(12, 0xEE);
    decodeRom(format, source, conv);
    return {conv[0], conv[1], conv[2]};
}

struct PixelCase {
    const char* what;
    std::uint16_t format;
    std::vector<std::uint8_t> source;
    Pixel expected;
};

class DecodePixel : public ::testing::TestWithParam<PixelCase> { };

TEST_P(DecodePixel, GivesTheChannelsOfItsFormat)
{
    const PixelCase& c = GetParam();
    EXPECT_EQ(decodeOne(c.format, c.source), c.expected) << c.what;
}

// In the 5-5-6 blue field case the bytes 07 C0 form the word 0x07C0; bits 6 to 10 are all set,
// giving 31, and 31 << 3 is 0xF8. The low three bits stay clear, so white is 0xF8 there and not
// 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodePixel,
    ::testing::Values(PixelCase{"CrY colour 00 at full intensity is blue", FMT_CRY_8_8, {0x00, 0xFF}, {255, 0, 0}},
                      PixelCase{"CrY colour FF at full intensity", FMT_CRY_8_8, {0xFF, 0xFF}, {0, 255, 255}},
                      PixelCase{"CrY intensity 0 is black", FMT_CRY_8_8, {0x5A, 0x00}, {0, 0, 0}},
                      PixelCase{"CrY divides by 255 and truncates", FMT_CRY_8_8, {0x01, 0x80}, {128, 8, 0}},
                      PixelCase{"CrY odd table entry A9", FMT_CRY_8_8, {0xA9, 0xFF}, {170, 255, 255}},
                      PixelCase{"CrY 8-7 drops the lowest intensity bit", FMT_CRY_8_7, {0x00, 0xFF}, {254, 0, 0}},
                      PixelCase{"CrY 8-7 intensity 1 is black", FMT_CRY_8_7, {0x00, 0x01}, {0, 0, 0}},
                      PixelCase{"5-5-6 white", FMT_RGB_5_5_6, {0xFF, 0xFF}, {0xF8, 0xFC, 0xF8}},
                      PixelCase{"5-5-6 red field", FMT_RGB_5_5_6, {0xF8, 0x00}, {0, 0, 0xF8}},
                      PixelCase{"5-5-6 blue field", FMT_RGB_5_5_6, {0x07, 0xC0}, {0xF8, 0, 0}},
                      PixelCase{"5-5-6 blue low bit", FMT_RGB_5_5_6, {0x00, 0x80}, {0x10, 0, 0}},
                      PixelCase{"5-5-6 blue from the first byte", FMT_RGB_5_5_6, {0x01, 0x00}, {0x20, 0, 0}},
                      PixelCase{"5-5-6 green low bit", FMT_RGB_5_5_6, {0x00, 0x01}, {0, 0x04, 0}},
                      PixelCase{"5-5-5 white", FMT_RGB_5_5_5, {0xFF, 0xFF}, {0xF8, 0xF8, 0xF8}},
                      PixelCase{"5-5-5 ignores bit 0", FMT_RGB_5_5_5, {0x00, 0x01}, {0, 0, 0}},
                      PixelCase{"5-5-5 green low bit", FMT_RGB_5_5_5, {0x00, 0x02}, {0, 0x08, 0}},
                      PixelCase{"8-8-8 68k", FMT_RGB_8_8_8_68K, {0x11, 0x22, 0x33, 0x44}, {0x44, 0x22, 0x11}},
                      PixelCase{"8-8-8 G/D", FMT_RGB_8_8_8_GD, {0x11, 0x22, 0x33, 0x44}, {0x22, 0x33, 0x44}},
                      PixelCase{"8-bit grey", FMT_PAL_8, {0x80}, {0x80, 0x80, 0x80}}));

TEST(CryTables, HoldTheirTotalsAndOddEntries)
{
    const auto total = [](const std::array<std::uint8_t, 256>& table) {
        // The initial value 0 is an int, so the sum is kept in an int and does not wrap at 256.
        return std::accumulate(table.begin(), table.end(), 0);
    };
    EXPECT_EQ(total(bluecry), 41'336);
    EXPECT_EQ(total(redcry), 41'336);
    EXPECT_EQ(total(greencry), 41'332);
    EXPECT_EQ(bluecry[0xA9], 170);
    EXPECT_EQ(greencry[0x64], 133);
    EXPECT_EQ(greencry[0x94], 133);
    EXPECT_EQ(redcry[0x5A], 141);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            // The high four bits of a colour pick the row. Red is blue with its rows in reverse
            // order, so redcry[0x59] must equal bluecry[0xA9], 170; green is its own mirror, which
            // pairs entries 0x64 and 0x94.
            EXPECT_EQ(redcry[row * 16 + column], bluecry[(15 - row) * 16 + column]);
            EXPECT_EQ(greencry[row * 16 + column], greencry[(15 - row) * 16 + column]);
        }
}

TEST(CryTables, RowTotalsMatchTheTypedRows)
{
    const std::array<int, 16> blueRows = {4080, 4031, 3937, 3807, 3654, 3484, 3294, 3093,
                                          2813, 2487, 2114, 1745, 1358, 944,  495,  0};
    // Eight rows are enough, since the test above checks that the other eight mirror them: they
    // add up to 20666, half of the total 41332.
    const std::array<int, 8> greenRows = {2040, 2257, 2436, 2580, 2700, 2802, 2894, 2957};
    for (int row = 0; row < 16; ++row) {
        const auto first = bluecry.begin() + row * 16;
        EXPECT_EQ(std::accumulate(first, first + 16, 0), blueRows[row]) << "row " << row;
    }
    for (int row = 0; row < 8; ++row) {
        const auto first = greencry.begin() + row * 16;
        EXPECT_EQ(std::accumulate(first, first + 16, 0), greenRows[row]) << "row " << row;
    }
}

// A plain, per-pixel decoder written straight from the rules, to check the
// program's decoder against on many bytes.
std::vector<std::uint8_t> plainDecode(std::uint16_t format, const std::vector<std::uint8_t>& rom)
{
    // Sized for one byte per pixel; formats with wider pixels leave zeros at the end, just as
    // decodeRom must.
    std::vector<std::uint8_t> conv(rom.size() * 3, 0);
    // The format must be one with a decoder: an unknown code gives a null pointer, and with a size
    // of 0 the loop would not advance.
    const unsigned size = findFormat(format)->sourceBytes;
    // The bound drops an incomplete last pixel: 5 bytes at 4 per pixel give one pixel.
    for (std::size_t i = 0; i + size <= rom.size(); i += size) {
        const std::uint8_t* s = &rom[i];
        std::uint8_t* out = &conv[i / size * 3];
        unsigned b = 0, g = 0, r = 0;
        // The first byte is the high one. The size check keeps a one-byte format from reading past
        // the end of rom at its last pixel.
        const unsigned w = s[0] * 256u + (size > 1 ? s[1] : 0);
        switch (format) {
        case FMT_CRY_8_8:
        case FMT_CRY_8_7: {
            const unsigned y = format == FMT_CRY_8_8 ? s[1] : (s[1] & 0xFEu);
            b = bluecry[s[0]] * y / 255;
            g = greencry[s[0]] * y / 255;
            r = redcry[s[0]] * y / 255;
            break;
        }
        case FMT_RGB_5_5_6:
        case FMT_RGB_5_5_5:
            // The word holds red in bits 15 to 11, blue in 10 to 6 and green below; 5-5-5 skips
            // bit 0, so its green has one bit fewer.
            r = ((w >> 11) & 0x1F) << 3;
            b = ((w >> 6) & 0x1F) << 3;
            g = format == FMT_RGB_5_5_6 ? (w & 0x3F) << 2 : ((w >> 1) & 0x1F) << 3;
            break;
        case FMT_RGB_8_8_8_68K:
            b = s[3], g = s[1], r = s[0];
            break;
        case FMT_RGB_8_8_8_GD:
            b = s[1], g = s[2], r = s[3];
            break;
        case FMT_PAL_8:
            b = g = r = s[0];
            break;
        }
        out[0] = static_cast<std::uint8_t>(b);
        out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(r);
    }
    return conv;
}

class DecodeFormat : public ::testing::TestWithParam<std::uint16_t> { };

TEST_P(DecodeFormat, AgreesWithAPlainDecoderOnRandomBytes)
{
    const std::uint16_t format = GetParam();
    const std::vector<std::uint8_t> rom = support::randomBytes(1 << 16, format);
    std::vector<std::uint8_t> conv(rom.size() * 3, 0xEE);
    const auto limit = decodeRom(format, rom, conv);
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(*limit, rom.size() / findFormat(format)->sourceBytes * 3);
    EXPECT_EQ(conv, plainDecode(format, rom));
}

TEST_P(DecodeFormat, OnePixelAtATimeGivesTheSameBytes)
{
    const PixelFormatInfo* format = findFormat(GetParam());
    for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 33u, 39u, 64u, 1001u}) {
        const std::vector<std::uint8_t> rom = support::randomBytes(size, static_cast<std::uint32_t>(size));
        // These calls bypass decodeRom, so the buffers start as zeros to match what plainDecode
        // leaves after the last whole pixel.
        std::vector<std::uint8_t> fast(rom.size() * 3, 0), scalar(rom.size() * 3, 0);
        EXPECT_EQ(format->decode(rom, fast), format->decodeScalar(rom, scalar));
        EXPECT_EQ(fast, scalar) << format->name << ", " << size << " bytes";
        EXPECT_EQ(scalar, plainDecode(GetParam(), rom)) << format->name << ", " << size << " bytes";
    }
}

TEST_P(DecodeFormat, TwoThreadsGiveWhatOneGives)
{
    SecondThread helper;
    for (const std::size_t size : {0u, 7u, 4096u, 65536u + 6u}) {
        const std::vector<std::uint8_t> rom = support::randomBytes(size, 77);
        // The 300 spare bytes show whether both runs clear the tail alike. The same helper serves
        // all four sizes, so it must also cope with being used again.
        std::vector<std::uint8_t> alone(size * 3 + 300, 0xEE), shared(size * 3 + 300, 0xEE);
        EXPECT_EQ(decodeRom(GetParam(), rom, alone), decodeRom(GetParam(), rom, shared, SIZE_MAX, &helper));
        EXPECT_EQ(alone, shared) << size;
    }
}

TEST_P(DecodeFormat, GivesBlackForZeroBytes)
{
    const std::vector<std::uint8_t> rom(64, 0);
    std::vector<std::uint8_t> conv(rom.size() * 3, 0xEE);
    decodeRom(GetParam(), rom, conv);
    EXPECT_EQ(conv, std::vector<std::uint8_t>(conv.size(), 0));
}

INSTANTIATE_TEST_SUITE_P(AllDecodable, DecodeFormat,
                         ::testing::Values(FMT_CRY_8_8, FMT_CRY_8_7, FMT_RGB_5_5_6, FMT_RGB_5_5_5, FMT_RGB_8_8_8_68K,
                                           FMT_RGB_8_8_8_GD, FMT_PAL_8));

TEST(DecodeRom, FullRomFillsItsShareOfConvAndClearsTheRest)
{
    const std::vector<std::uint8_t> rom(romsize, 0xFF);
    std::vector<std::uint8_t> conv(DECODED_CAPACITY, 0xEE);
    const struct {
        std::uint16_t format;
        std::uint32_t limit;
    } cases[] = {
        {FMT_CRY_8_8, 6'291'456}, {FMT_RGB_5_5_6, 6'291'456}, {FMT_RGB_8_8_8_GD, 3'145'728}, {FMT_PAL_8, 12'582'912}};
    // The cases share conv, so the third must clear what the second left: it writes 4194304 / 4 *
    // 3 = 3145728 bytes, and the 3145728 after them still hold the earlier picture.
    for (const auto& c : cases) {
        EXPECT_EQ(decodeRom(c.format, rom, conv), c.limit) << c.format;
        EXPECT_NE(conv[c.limit - 1], 0) << c.format;
        EXPECT_TRUE(std::all_of(conv.begin() + c.limit, conv.end(), [](auto b) { return b == 0; })) << c.format;
    }
}

TEST(DecodeRom, ClearsOnlyUpToWhereConvIsKnownToBeZero)
{
    const std::vector<std::uint8_t> rom(4, 0xFF);
    std::vector<std::uint8_t> conv(24, 0xEE);
    EXPECT_EQ(decodeRom(FMT_RGB_5_5_6, rom, conv, 20), 6u);
    EXPECT_EQ(std::count(conv.begin() + 6, conv.begin() + 20, 0), 14);
    EXPECT_EQ(conv[20], 0xEE);  // taken to be zero already, so left alone
    // An undecodable format also clears only up to the bound. Bytes 0 to 5 still hold the two
    // pixels decoded above, so the ten zeros cannot all be left over from that call.
    EXPECT_FALSE(decodeRom(FMT_PAL_1, rom, conv, 10).has_value());
    EXPECT_EQ(std::count(conv.begin(), conv.begin() + 10, 0), 10);
}

TEST(DecodeRom, UndecodableCodesLeaveConvBlackAndNoLimit)
{
    const std::vector<std::uint8_t> rom(16, 0xFF);
    for (const std::uint16_t format : {0, 64, 128, 256, 3, 1024, 65535}) {
        std::vector<std::uint8_t> conv(48, 0xEE);
        EXPECT_FALSE(decodeRom(format, rom, conv).has_value()) << format;
        EXPECT_EQ(conv, std::vector<std::uint8_t>(48, 0)) << format;
    }
}

TEST(PixelFormats, AreLookedUpByCodeAndCommandLineName)
{
    for (const PixelFormatInfo& format : pixelFormats()) {
        EXPECT_EQ(findFormat(format.code), &format);
        EXPECT_EQ(findFormatByCliName(format.cliName), &format);
        // A format without a decoder has size 0, so code must check decode before dividing by
        // sourceBytes.
        EXPECT_EQ(format.decode == nullptr, format.sourceBytes == 0) << format.name;
    }
    EXPECT_EQ(findFormat(5), nullptr);
    EXPECT_EQ(findFormatByCliName("RGB556"), nullptr);
}

}  // namespace
}  // namespace cartscope
