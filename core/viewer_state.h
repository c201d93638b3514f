#pragma once

#include <cstdint>

#include "core/pixel_format.h"

namespace cartscope {

// The current view: where in the decoded pixels it starts, how many pixels a
// row has, how the ROM's bytes are read, and the magnification.
struct ViewerState {
    std::uint32_t skad = 0;  // byte position in `conv` of the top-left pixel
    std::uint32_t width = 320;
    std::uint16_t format = FMT_RGB_5_5_6;
    std::uint32_t zoom = 1;

    friend bool operator==(const ViewerState&, const ViewerState&) = default;
};

}  // namespace cartscope
