#pragma once

// A sheet of frames side by side, found at one frame's width, refitted to
// the width of the whole sheet.

#include <cstdint>
#include <span>

#include "scan/finds.h"

namespace cartscope::scan {

// Read at one frame's width, a sheet of N frames side by side shows the same
// row of each frame in turn, and each row is coded from the same row of the
// frame before: frames are alike, so it saves much. Only the first frame's
// row is coded from the last frame's row above it, and saves less. A view
// whose rows at one phase of N save clearly less than the rest is refitted
// to N times its width, starting at the first frame.
Hit refitToSheet(std::span<const std::uint8_t> rom, const Hit& hit);

// A sheet's frames may stand in lines, one below the other, as a font's
// glyphs do, and lines meet at rows that save little: where a view's rows
// dip at a period of lines, the whole lines above and below it that save as
// its own do are taken in, the outermost of them only as far as its rows
// save most.
Hit takeInLinesOfFrames(std::span<const std::uint8_t> rom, const Hit& hit);

}  // namespace cartscope::scan
