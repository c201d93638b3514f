/*
 * Allocates and releases the picture's pixel store, keeping the public pointer and sizes in step
 * with it.
 */
#include "core/frame.h"

#include <cstring>
#include <new>

namespace cartscope {

bool Frame::init_bitmap()
{
    // Releasing first leaves the Frame empty if the allocation fails.
    free_bitmap();
    store_.reset(new (std::nothrow) std::uint8_t[FRAME_BYTES]);
    if (!store_)
        return false;
    pixels = store_.get();
    std::memset(pixels, 0, FRAME_BYTES);
    frameWidth = FRAME_WIDTH;
    frameHeight = FRAME_HEIGHT;
    return true;
}

void Frame::free_bitmap()
{
    store_.reset();
    pixels = nullptr;
    frameWidth = 0;
    frameHeight = 0;
}

}  // namespace cartscope
