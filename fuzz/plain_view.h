#pragma once

// The decoding of ROM bytes into pixels and the composition of the view,
// written as plainly as possible, one pixel and one byte at a time, to check
// the real ones against. Shared by the fuzz targets and the soak test; of the
// core they use only the CrY colour tables, which are data.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cry_tables.h"

namespace cartscope::plain {

// ---- decoding --------------------------------------------------------------

// Bytes of ROM per pixel of the format with this code; 0 when it has no decoder.
constexpr std::uint32_t sourceBytes(std::uint16_t format)
{
    switch (format) {
    case 1:  // CrY 8-8
    case 2:  // CrY 8-7
    case 4:  // RGB 5-5-6
    case 8:  // RGB 5-5-5
        return 2;
    case 16:  // RGB 8-8-8, 68k order
    case 32:  // RGB 8-8-8, GPU/DSP order
        return 4;
    case 512:  // 8-bit grey
        return 1;
    default:  // 1, 2 and 4 bits, sums of codes, anything else
        return 0;
    }
}

// The blue, green and red of the pixel whose ROM bytes start at `s`.
inline void decodePixel(std::uint16_t format, const std::uint8_t* s, std::uint8_t* bgr)
{
    const auto cry = [&](unsigned intensity) {
        bgr[0] = static_cast<std::uint8_t>(bluecry[s[0]] * intensity / 255);
        bgr[1] = static_cast<std::uint8_t>(greencry[s[0]] * intensity / 255);
        bgr[2] = static_cast<std::uint8_t>(redcry[s[0]] * intensity / 255);
    };
    // 16 bits, first byte high: red 15-11, blue 10-6, green 5-0.
    const auto word = [s] { return static_cast<unsigned>(s[0]) << 8 | s[1]; };
    switch (format) {
    case 1:
        cry(s[1]);
        break;
    case 2:
        cry(s[1] & ~1u);
        break;
    case 4:
    case 8:
        bgr[0] = static_cast<std::uint8_t>(((word() >> 6) & 0x1F) << 3);
        bgr[1] = static_cast<std::uint8_t>((word() & (format == 4 ? 0x3F : 0x3E)) << 2);
        bgr[2] = static_cast<std::uint8_t>(((word() >> 11) & 0x1F) << 3);
        break;
    case 16:
        bgr[0] = s[3], bgr[1] = s[1], bgr[2] = s[0];
        break;
    case 32:
        bgr[0] = s[1], bgr[1] = s[2], bgr[2] = s[3];
        break;
    case 512:
        bgr[0] = bgr[1] = bgr[2] = s[0];
        break;
    default:
        bgr[0] = bgr[1] = bgr[2] = 0;
        break;
    }
}

// The decoded bytes of the first `romBytes.size()` bytes of a ROM image in
// `format`: three per whole pixel. Every pixel after them, made of zero bytes,
// is black in every format.
inline std::vector<std::uint8_t> decodePrefix(std::uint16_t format, std::span<const std::uint8_t> romBytes)
{
    const std::uint32_t each = sourceBytes(format);
    std::vector<std::uint8_t> decoded;
    if (each == 0)
        return decoded;
    // A pixel cut by the end of the given bytes continues with zeros.
    const std::size_t pixels = (romBytes.size() + each - 1) / each;
    decoded.resize(3 * pixels);
    std::vector<std::uint8_t> source(pixels * each, 0);
    std::copy(romBytes.begin(), romBytes.end(), source.begin());
    for (std::size_t p = 0; p < pixels; ++p)
        decodePixel(format, source.data() + p * each, decoded.data() + 3 * p);
    return decoded;
}

// ---- composing -------------------------------------------------------------

constexpr std::uint32_t COLUMNS = 640;
constexpr std::uint32_t ROWS = 240;

// The index in a Frame's store (blue, green, red; rows bottom-up) of channel
// `i` of the pixel at row `r` (0 = top) and column `c`.
constexpr std::size_t storeIndex(std::uint32_t r, std::uint32_t c, std::uint32_t i)
{
    return (static_cast<std::size_t>(ROWS - 1 - r) * COLUMNS + c) * 3 + i;
}

// The picture of the view, into `picture` (640 x 240 x 3 bytes): channel i of
// the pixel at row r, column c (for c < width and c < 640) is the decoded
// byte at skad + 3 * (r * width + c) + i, counted modulo 2^32, and 0 at or
// past `limit`; everything else is black. `byteAt(position)` gives the
// decoded byte at a position below `limit`.
template <typename ByteAt>
void composeViewInto(ByteAt byteAt, std::uint32_t limit, std::uint32_t skad, std::uint32_t width,
                     std::span<std::uint8_t> picture)
{
    std::memset(picture.data(), 0, picture.size());
    for (std::uint32_t r = 0; r < ROWS; ++r) {
        std::uint8_t* const row = picture.data() + storeIndex(r, 0, 0);
        for (std::uint32_t c = 0; c < width && c < COLUMNS; ++c) {
            for (std::uint32_t i = 0; i < 3; ++i) {
                const std::uint32_t position = skad + 3 * (r * width + c) + i;  // wraps at 2^32
                row[3 * c + i] = position < limit ? byteAt(position) : 0;
            }
        }
    }
}

inline std::vector<std::uint8_t> composeView(std::span<const std::uint8_t> conv, std::uint32_t limit,
                                             std::uint32_t skad, std::uint32_t width)
{
    std::vector<std::uint8_t> picture(std::size_t{COLUMNS} * ROWS * 3);
    composeViewInto([conv](std::uint32_t position) { return conv[position]; }, limit, skad, width, picture);
    return picture;
}

// Where two pictures first differ, in words; nothing when they are equal.
inline std::optional<std::string> firstDifference(std::span<const std::uint8_t> expected,
                                                  std::span<const std::uint8_t> actual)
{
    if (expected.size() != actual.size())
        return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
    if (std::equal(expected.begin(), expected.end(), actual.begin()))
        return std::nullopt;
    for (std::uint32_t r = 0; r < ROWS; ++r) {
        for (std::uint32_t c = 0; c < COLUMNS; ++c) {
            for (std::uint32_t i = 0; i < 3; ++i) {
                const std::size_t at = storeIndex(r, c, i);
                if (at < expected.size() && expected[at] != actual[at]) {
                    char text[128];
                    std::snprintf(text, sizeof text, "row %u column %u channel %u: expected %u, got %u", r, c, i,
                                  expected[at], actual[at]);
                    return std::string(text);
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace cartscope::plain
