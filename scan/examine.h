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
// rows found at it (see pictureAtWidth). Where it does not, and its rows
// hold only two or three of those boxes as a small icon's do: the rows
// around the region that save most, coded from the row above in
// `format`'s own fields, when they save convincingly, more than at the
// widths a pixel or two to either side, and do not read as sound (marked
// `savingOnly`).
std::optional<Found> examineRegion(Samples all, Samples wide, const ByteFill& fill, std::uint16_t format,
                                   const Region& region, Workspace& work);

// The picture that a proposed region holds where only its rows' saving tells
// it (as examineRegion finds it, marked `savingOnly`), if any: for a region
// proposed at a width the saving reads.
std::optional<Found> examineRegionBySaving(Samples all, Samples wide, const ByteFill& fill, std::uint16_t format,
                                           const Region& region, Workspace& work);

// The picture that a region proposed from unsmoothed samples holds, if any:
// the rows around it that save most at its width, as a small icon's are
// found (marked `savingOnly`), when they save more convincingly (see
// UNSMOOTHED_SAVING_TEST, scan/examine.cpp).
std::optional<Found> examineUnsmoothedRegion(const ByteFill& fill, std::uint16_t format, const Region& region);

}  // namespace cartscope::scan
