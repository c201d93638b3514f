#include "core/pixel_format.h"

#include <array>

#include "core/decoders.h"

namespace cartscope {
namespace {

using namespace decoders;

constexpr std::array<PixelFormatInfo, 10> formats = {{
    {FMT_CRY_8_8, "CrY 8-8", "cry88", 2, cry88, cry88Scalar},
    {FMT_CRY_8_7, "CrY 8-7", "cry87", 2, cry87, cry87Scalar},
    {FMT_RGB_5_5_6, "RGB 5-5-6", "rgb556", 2, rgb556, rgb556Scalar},
    {FMT_RGB_5_5_5, "RGB 5-5-5", "rgb555", 2, rgb555, rgb555Scalar},
    {FMT_RGB_8_8_8_68K, "RGB 8-8-8 68k", "rgb888-68k", 4, rgb888For68k, rgb888For68kScalar},
    {FMT_RGB_8_8_8_GD, "RGB 8-8-8 G/D", "rgb888-gd", 4, rgb888ForGpuDsp, rgb888ForGpuDspScalar},
    {FMT_PAL_1, "PAL 1 BIT", "pal1", 0, nullptr, nullptr},
    {FMT_PAL_2, "PAL 2 BIT", "pal2", 0, nullptr, nullptr},
    {FMT_PAL_4, "PAL 4 BIT", "pal4", 0, nullptr, nullptr},
    {FMT_PAL_8, "PAL 8 BIT", "pal8", 1, grey8, grey8Scalar},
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
