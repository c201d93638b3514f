#include "core/compose.h"

#include <algorithm>
#include <cstring>

#include "core/frame.h"

namespace cartscope {
namespace {

constexpr std::uint64_t POSITIONS = std::uint64_t{1} << 32;

// Copies `count` source bytes from `position` on (no wrap inside) into `out`,
// with zeros for every position at or past `limit`.
void copyBounded(std::span<const std::uint8_t> conv, std::uint32_t limit, std::uint32_t position, std::uint32_t count,
                 std::uint8_t* out)
{
    const std::uint32_t valid = position < limit ? std::min(count, limit - position) : 0;
    if (valid > 0)
        std::memcpy(out, conv.data() + position, valid);
    std::memset(out + valid, 0, count - valid);
}

}  // namespace

std::uint8_t czyt(std::span<const std::uint8_t> conv, std::uint32_t limit, std::uint32_t position)
{
    return position < limit ? conv[position] : 0;
}

void kopiuj(std::span<const std::uint8_t> conv, std::uint32_t limit, std::uint32_t skad, std::uint32_t width,
            std::span<std::uint8_t> pixels)
{
    if (pixels.size() < FRAME_BYTES)
        return;
    limit = std::min<std::uint32_t>(limit, static_cast<std::uint32_t>(conv.size()));
    const std::uint32_t shown = std::min(width, FRAME_WIDTH) * 3;  // bytes of a row that fit
    const std::uint32_t stride = 3 * width;                        // modulo 2^32
    for (std::uint32_t row = 0; row < FRAME_HEIGHT; ++row) {
        std::uint8_t* out = pixels.data() + (FRAME_HEIGHT - 1 - row) * FRAME_ROW_BYTES;
        const std::uint32_t start = skad + row * stride;
        // A row that runs past 2^32 continues at position 0.
        const std::uint32_t beforeWrap = static_cast<std::uint32_t>(std::min<std::uint64_t>(shown, POSITIONS - start));
        copyBounded(conv, limit, start, beforeWrap, out);
        copyBounded(conv, limit, 0, shown - beforeWrap, out + beforeWrap);
        std::memset(out + shown, 0, FRAME_ROW_BYTES - shown);
    }
}

BlitSource blitSource(std::uint32_t zoom)
{
    const std::uint32_t scale = zoom == 0 ? 1 : zoom;
    return {FRAME_WIDTH / scale, FRAME_HEIGHT / scale, scale};
}

}  // namespace cartscope
