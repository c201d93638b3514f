#pragma once

// Finding small pictures by how smoothly their pixels run. Most pictures
// change little from one pixel to the next, while code, compressed data and
// noise jump about and fills do not change at all. A picture of a few rows
// has too few of them to line up convincingly, but its width still shows:
// at its own width each pixel is best told from its neighbours to the left
// and above, so the bytes code shortest. Dithered pixels do not tell their
// width so.

#include <cstdint>
#include <span>
#include <vector>

#include "scan/scan_code_length.h"
#include "scan/scan_measure.h"

namespace cartscope::scan {

// Samples [begin, end) of a view.
struct SmoothRun {
    std::uint32_t begin = 0, end = 0;
};

// The runs of `samples` (brightness, not smoothed) that change little from
// one sample to the next, with the flat stretches at their ends left off.
// A long flat stretch ends a run; so does more than a few samples of rough
// data.
std::vector<SmoothRun> findSmoothRuns(Samples samples);

struct RunWidth {
    std::uint32_t width = 0;  // 0: no width explains the run
    double gain = 0;          // how much shorter it codes than at a typical width, from 0 to 1
    bool rowEnds = false;     // the rows show where they end (see rowEndsStandOut)
};

// Whether rows of `width` of the samples show where they end: the step from
// one row's last sample to the next row's first stands out from the steps
// along the row, at the same place in many rows. A smooth picture shows its
// edges so, however little shorter it codes at its width; smooth data with
// no rows, such as sampled sound, does not.
bool rowEndsStandOut(Samples samples, std::uint32_t width);

// The width from `lowest` to `highest` at which the pixels `bytes` (in
// `layout`, whose brightness is `samples`) code shortest, and by how much
// that beats the other widths. At least three rows of the width must fit.
RunWidth smoothRunWidth(std::span<const std::uint8_t> bytes, const FieldLayout& layout, Samples samples,
                        std::uint32_t lowest, std::uint32_t highest);

}  // namespace cartscope::scan
