#include "core/pixel_format.h"

#include <array>

#include "core/decoders.h"

namespace cartscope {
namespace {

// A format with a decoder: its rule, the bytes of one source pixel and its
// fast kernel make both of its decoders.
template <rules::PixelRule rule, std::uint32_t sourceBytes, const kernels::FastKernel& kernel>
constexpr PixelFormatInfo decoded(std::uint16_t code, std::string_view name, std::string_view cliName)
{
    return {code,
            name,
            cliName,
            sourceBytes,
            decoders::decodeFast<rule, sourceBytes, kernel>,
            decoders::decodeScalar<rule, sourceBytes>};
}

// A format whose button exists but which nothing decodes: it shows black.
constexpr PixelFormatInfo undecoded(std::uint16_t code, std::string_view name, std::string_view cliName)
{
    return {code, name, cliName, 0, nullptr, nullptr};
}

// Every pixel format, one row each, in the order of their codes. The window's
// captions, the command line's names, its help and its messages come from here.
constexpr std::array<PixelFormatInfo, 10> formats = {{
    decoded<rules::cry88Rule, 2, kernels::cry88>(FMT_CRY_8_8, "CrY 8-8", "cry88"),
    decoded<rules::cry87Rule, 2, kernels::cry87>(FMT_CRY_8_7, "CrY 8-7", "cry87"),
    decoded<rules::rgb556Rule, 2, kernels::rgb556>(FMT_RGB_5_5_6, "RGB 5-5-6", "rgb556"),
    decoded<rules::rgb555Rule, 2, kernels::rgb555>(FMT_RGB_5_5_5, "RGB 5-5-5", "rgb555"),
    decoded<rules::rgb888For68kRule, 4, kernels::rgb888For68k>(FMT_RGB_8_8_8_68K, "RGB 8-8-8 68k", "rgb888-68k"),
    decoded<rules::rgb888ForGpuDspRule, 4, kernels::rgb888ForGpuDsp>(FMT_RGB_8_8_8_GD, "RGB 8-8-8 G/D", "rgb888-gd"),
    undecoded(FMT_PAL_1, "PAL 1 BIT", "pal1"),
    undecoded(FMT_PAL_2, "PAL 2 BIT", "pal2"),
    undecoded(FMT_PAL_4, "PAL 4 BIT", "pal4"),
    decoded<rules::grey8Rule, 1, kernels::grey8>(FMT_PAL_8, "PAL 8 BIT", "pal8"),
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
