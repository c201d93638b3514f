#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace cartscope {

constexpr std::uint32_t FRAME_WIDTH = 640;
constexpr std::uint32_t FRAME_HEIGHT = 240;
constexpr std::uint32_t FRAME_ROW_BYTES = FRAME_WIDTH * 3;
constexpr std::uint32_t FRAME_BYTES = FRAME_ROW_BYTES * FRAME_HEIGHT;  // 460,800

// The 640 x 240 picture the view shows and a snapshot saves: 24 bits per pixel
// in the order blue, green, red, rows stored bottom-up, as in a BMP file.
// Either all of it exists, or it is empty (no pixels, sizes 0).
class Frame {
public:
    // Creates the black picture. Returns false, leaving the Frame empty, when
    // no memory can be had.
    bool init_bitmap();
    // Releases the picture; a second call does nothing.
    void free_bitmap();

    bool empty() const { return pixels == nullptr; }
    std::span<std::uint8_t> bytes() { return {pixels, empty() ? 0u : FRAME_BYTES}; }
    std::span<const std::uint8_t> bytes() const { return {pixels, empty() ? 0u : FRAME_BYTES}; }

    std::uint8_t* pixels = nullptr;
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;

private:
    std::unique_ptr<std::uint8_t[]> store_;
};

}  // namespace cartscope
