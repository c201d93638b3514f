#pragma once

#include <cstdint>

#include "core/cry_tables.h"

// The rule of each pixel format: what one source pixel decodes to. These are
// the formats' definitions; the fast kernels must give the same bytes.
namespace cartscope::rules {

// A decoded pixel, stored in this order.
struct Bgr {
    std::uint8_t blue, green, red;
};

// What one source pixel, at `source`, decodes to.
using PixelRule = Bgr (*)(const std::uint8_t* source);

// A CrY channel: the colour's full-intensity value scaled by the intensity,
// divided by 255 and truncated.
inline std::uint8_t scaleCry(std::uint8_t channel, unsigned intensity)
{
    return static_cast<std::uint8_t>(channel * intensity / 255u);
}

inline Bgr cryPixel(std::uint8_t colour, unsigned intensity)
{
    return {scaleCry(bluecry[colour], intensity), scaleCry(greencry[colour], intensity),
            scaleCry(redcry[colour], intensity)};
}

inline Bgr cry88Rule(const std::uint8_t* s)
{
    return cryPixel(s[0], s[1]);
}
inline Bgr cry87Rule(const std::uint8_t* s)
{
    return cryPixel(s[0], s[1] & 0xFEu);
}

// 16-bit words, first byte most significant: red in bits 15-11, blue in
// bits 10-6, green in bits 5-0 (5-5-6) or 5-1 (5-5-5), each at the top of its byte.
inline std::uint8_t blue16(const std::uint8_t* s)
{
    return static_cast<std::uint8_t>((s[0] & 0x07) * 32 + (s[1] & 0xC0) / 8);
}
inline Bgr rgb556Rule(const std::uint8_t* s)
{
    return {blue16(s), static_cast<std::uint8_t>((s[1] & 0x3F) * 4), static_cast<std::uint8_t>(s[0] & 0xF8)};
}
inline Bgr rgb555Rule(const std::uint8_t* s)
{
    return {blue16(s), static_cast<std::uint8_t>((s[1] & 0x3E) * 4), static_cast<std::uint8_t>(s[0] & 0xF8)};
}

inline Bgr rgb888For68kRule(const std::uint8_t* s)
{
    return {s[3], s[1], s[0]};
}
inline Bgr rgb888ForGpuDspRule(const std::uint8_t* s)
{
    return {s[1], s[2], s[3]};
}
inline Bgr grey8Rule(const std::uint8_t* s)
{
    return {s[0], s[0], s[0]};
}

}  // namespace cartscope::rules
