#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cartscope {

// One-hot pixel format codes, as stored in bookmarks.
enum PixelFormat : std::uint16_t {
    FMT_CRY_8_8 = 1,
    FMT_CRY_8_7 = 2,
    FMT_RGB_5_5_6 = 4,
    FMT_RGB_5_5_5 = 8,
    FMT_RGB_8_8_8_68K = 16,
    FMT_RGB_8_8_8_GD = 32,
    FMT_PAL_1 = 64,
    FMT_PAL_2 = 128,
    FMT_PAL_4 = 256,
    FMT_PAL_8 = 512,
};

// Decodes all of `rom` into `conv`, three bytes (blue, green, red) per pixel,
// and returns the number of bytes written.
using DecodeFn = std::uint32_t (*)(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);

struct PixelFormatInfo {
    std::uint16_t code;
    std::string_view name;      // as on its button, "RGB 5-5-6"
    std::string_view cliName;   // as on the command line, "rgb556"
    std::uint32_t sourceBytes;  // bytes of `rom` per pixel; 0 when there is no decoder
    DecodeFn decode;            // null when there is no decoder
    DecodeFn decodeScalar;      // the same result, one pixel at a time
};

// The ten formats, in the order of their codes.
std::span<const PixelFormatInfo> pixelFormats();

// The format with exactly this code, or null (0, sums of codes, unknown values).
const PixelFormatInfo* findFormat(std::uint16_t code);
const PixelFormatInfo* findFormatByCliName(std::string_view cliName);

}  // namespace cartscope
