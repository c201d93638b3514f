#pragma once

// A proposed region judged: the width that explains its rows, refined from
// the width proposed, and whether the rows line up at it as a picture's do.

#include <cstdint>
#include <optional>

#include "scan/candidates.h"
#include "scan/finds.h"
#include "scan/scan_measure.h"

namespace cartscope::scan {

// The smallest width among `width` and its divisors that explains the rows
// nearly as well as `width` does; 0 when the rows do not line up at `width`.
std::uint32_t smallestExplainingWidth(Samples samples, std::uint32_t width, double* scratch);

// The picture that a proposed region holds, if any: at the width that
// explains its rows (the width proposed, one a pixel or two away, or a
// divisor), when that width still lines up with the widest box, with the
// rows found at it (see pictureAtWidth).
std::optional<Found> examineRegion(Samples all, Samples wide, const ByteFill& fill, const Region& region,
                                   Workspace& work);

}  // namespace cartscope::scan
