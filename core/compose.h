#pragma once

#include <cstdint>
#include <span>

namespace cartscope {

// The byte of `conv` at `position`, or 0 at or past `limit`.
std::uint8_t czyt(std::span<const std::uint8_t> conv, std::uint32_t limit, std::uint32_t position);

// Lays `width` pixels per row, 240 rows, from byte `skad` of `conv` into the
// Frame's pixel store (rows bottom-up). Row r starts at `skad` + 3 * r * `width`
// (modulo 2^32); pixels from column 640 on are dropped; positions at or past
// `limit`, wrapped ones included, are black.
void kopiuj(std::span<const std::uint8_t> conv, std::uint32_t limit, std::uint32_t skad, std::uint32_t width,
            std::span<std::uint8_t> pixels);

// The part of the Frame that the view magnifies: its top-left corner, this
// many pixels across and down. A zoom of 0 shows the Frame as a zoom of 1.
struct BlitSource {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t scale;
};
BlitSource blitSource(std::uint32_t zoom);

}  // namespace cartscope
