#include "core/decode.h"

#include <cstring>

#include "core/cry_tables.h"
#include "core/pixel_format.h"

namespace cartscope {

std::optional<std::uint32_t> decodeRom(std::uint16_t format, std::span<const std::uint8_t> rom,
                                       std::span<std::uint8_t> conv)
{
    const PixelFormatInfo* info = findFormat(format);
    if (info == nullptr || info->decode == nullptr) {
        std::memset(conv.data(), 0, conv.size());
        return std::nullopt;
    }
    const std::uint32_t written = info->decode(rom, conv);
    std::memset(conv.data() + written, 0, conv.size() - written);
    return written;
}

}  // namespace cartscope
