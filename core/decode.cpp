/*
 * Turns a whole ROM into blue-green-red bytes through the format table's fast decoder, then zeroes
 * stale bytes behind the new pixels. With a helper, decoding and clearing are both halved, each
 * half writing its own range of `conv`.
 */
#include "core/decode.h"

#include <algorithm>
#include <cstring>

#include "core/pixel_format.h"
#include "platform/second_thread.h"

namespace cartscope {

namespace {

void clear(std::span<std::uint8_t> conv, std::size_t from, std::size_t zeroFrom)
{
    const std::size_t end = std::min(zeroFrom, conv.size());
    if (from < end)
        std::memset(conv.data() + from, 0, end - from);
}

}  // namespace

std::optional<std::uint32_t> decodeRom(std::uint16_t format, std::span<const std::uint8_t> rom,
                                       std::span<std::uint8_t> conv, std::size_t zeroFrom, SecondThread* helper)
{
    // A palette format without a decoder is treated like an unknown code: the old picture is wiped
    // and no limit is returned.
    const PixelFormatInfo* info = findFormat(format);
    if (info == nullptr || info->decode == nullptr) {
        clear(conv, 0, zeroFrom);
        return std::nullopt;
    }
    const std::size_t pixels = rom.size() / info->sourceBytes;
    const std::size_t written = 3 * pixels;
    if (helper == nullptr) {
        info->decode(rom, conv);
        clear(conv, written, zeroFrom);
        return static_cast<std::uint32_t>(written);
    }

    // Each thread decodes half of the pixels and clears half of what follows.
    const std::size_t firstHalf = pixels / 2;
    // Taking the larger value keeps `clearEnd - written` from wrapping below zero. With `written`
    // 300 and `zeroFrom` 500 the halves clear 300-399 and 400-499; with `zeroFrom` 100 both are
    // empty.
    const std::size_t clearEnd = std::max(written, std::min(zeroFrom, conv.size()));
    const std::size_t clearMiddle = written + (clearEnd - written) / 2;
    auto decodeHalf = [&](int half) {
        if (half == 0) {
            info->decode(rom.first(firstHalf * info->sourceBytes), conv);
            clear(conv, written, clearMiddle);
        } else {
            // The second half takes the odd pixel: 7 pixels split into 3 and 4.
            info->decode(rom.subspan(firstHalf * info->sourceBytes, (pixels - firstHalf) * info->sourceBytes),
                         conv.subspan(3 * firstHalf));
            clear(conv, clearMiddle, clearEnd);
        }
    };
    helper->splitInTwo(decodeHalf);
    return static_cast<std::uint32_t>(written);
}

}  // namespace cartscope
