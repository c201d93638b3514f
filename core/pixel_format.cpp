#include "core/pixel_format.h"

#include <array>

#include "core/cry_tables.h"

namespace cartscope {
namespace {

// Each rule turns one source pixel into blue, green and red.
struct Bgr {
    std::uint8_t blue, green, red;
};

// A CrY channel: the colour's full-intensity value scaled by the intensity,
// divided by 255 and truncated.
constexpr std::uint8_t scaleCry(std::uint8_t channel, unsigned intensity)
{
    return static_cast<std::uint8_t>(channel * intensity / 255u);
}

Bgr cry88(const std::uint8_t* s)
{
    return {scaleCry(bluecry[s[0]], s[1]), scaleCry(greencry[s[0]], s[1]),
            scaleCry(redcry[s[0]], s[1])};
}

Bgr cry87(const std::uint8_t* s)
{
    const unsigned intensity = s[1] & 0xFEu;
    return {scaleCry(bluecry[s[0]], intensity), scaleCry(greencry[s[0]], intensity),
            scaleCry(redcry[s[0]], intensity)};
}

// 16-bit words, first byte most significant: red in bits 15-11, blue in
// bits 10-6, green in bits 5-0 (5-5-6) or 5-1 (5-5-5).
constexpr std::uint8_t blue16(const std::uint8_t* s)
{
    return static_cast<std::uint8_t>((s[0] & 0x07) * 32 + (s[1] & 0xC0) / 8);
}

constexpr Bgr rgb556(const std::uint8_t* s)
{
    return {blue16(s), static_cast<std::uint8_t>((s[1] & 0x3F) * 4), static_cast<std::uint8_t>(s[0] & 0xF8)};
}

constexpr Bgr rgb555(const std::uint8_t* s)
{
    return {blue16(s), static_cast<std::uint8_t>((s[1] & 0x3E) * 4), static_cast<std::uint8_t>(s[0] & 0xF8)};
}

constexpr Bgr rgb888For68k(const std::uint8_t* s) { return {s[3], s[1], s[0]}; }
constexpr Bgr rgb888ForGpuDsp(const std::uint8_t* s) { return {s[1], s[2], s[3]}; }
constexpr Bgr grey8(const std::uint8_t* s) { return {s[0], s[0], s[0]}; }

// Decodes every whole source pixel of `rom`, in order, with `rule`.
template <Bgr (*rule)(const std::uint8_t*), std::uint32_t sourceBytes>
std::uint32_t decodeAll(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv)
{
    const std::size_t pixels = rom.size() / sourceBytes;
    const std::uint8_t* source = rom.data();
    std::uint8_t* out = conv.data();
    for (std::size_t i = 0; i < pixels; ++i, source += sourceBytes, out += 3) {
        const Bgr pixel = rule(source);
        out[0] = pixel.blue;
        out[1] = pixel.green;
        out[2] = pixel.red;
    }
    return static_cast<std::uint32_t>(pixels * 3);
}

constexpr std::array<PixelFormatInfo, 10> formats = {{
    {FMT_CRY_8_8, "CrY 8-8", "cry88", 2, decodeAll<cry88, 2>},
    {FMT_CRY_8_7, "CrY 8-7", "cry87", 2, decodeAll<cry87, 2>},
    {FMT_RGB_5_5_6, "RGB 5-5-6", "rgb556", 2, decodeAll<rgb556, 2>},
    {FMT_RGB_5_5_5, "RGB 5-5-5", "rgb555", 2, decodeAll<rgb555, 2>},
    {FMT_RGB_8_8_8_68K, "RGB 8-8-8 68k", "rgb888-68k", 4, decodeAll<rgb888For68k, 4>},
    {FMT_RGB_8_8_8_GD, "RGB 8-8-8 G/D", "rgb888-gd", 4, decodeAll<rgb888ForGpuDsp, 4>},
    {FMT_PAL_1, "PAL 1 BIT", "pal1", 0, nullptr},
    {FMT_PAL_2, "PAL 2 BIT", "pal2", 0, nullptr},
    {FMT_PAL_4, "PAL 4 BIT", "pal4", 0, nullptr},
    {FMT_PAL_8, "PAL 8 BIT", "pal8", 1, decodeAll<grey8, 1>},
}};

}  // namespace

std::span<const PixelFormatInfo> pixelFormats()
{
    return formats;
}

const PixelFormatInfo* findFormat(std::uint16_t code)
{
    for (const PixelFormatInfo& format : formats)
        if (format.code == code)
            return &format;
    return nullptr;
}

const PixelFormatInfo* findFormatByCliName(std::string_view cliName)
{
    for (const PixelFormatInfo& format : formats)
        if (format.cliName == cliName)
            return &format;
    return nullptr;
}

}  // namespace cartscope
