#pragma once

// One family's search: its candidates proposed, examined and kept, in order,
// as views of ROM bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "scan/candidates.h"
#include "scan/families.h"
#include "scan/finds.h"
#include "scan/progress.h"

namespace cartscope::scan {

// A family's search is made in three steps, so that the proposing, which
// takes most of the time, can be shared out among the workers a group of
// widths at a time.

// First, the ROM's pixels in the family's searched format, as samples into
// `family` (one for each pixel): raw and smoothed with each box.
void decodeFamily(std::span<const std::uint8_t> rom, const FamilyTask& task, Workspace& family);

// Then, for each group of widths, the regions whose rows line up at a width
// of the group in the samples of `family`, proposed with the buffers of
// `scratch` (one worker's).
std::vector<Region> proposeRegions(std::span<const std::uint8_t> rom, const FamilyTask& task, const Workspace& family,
                                   const WidthGroup& group, Workspace& scratch, const TaskProgress& progress);

// Last, the pictures found in the family of `task`, as views of `rom`, from
// its samples in `work` and the regions of every group (in the order of
// WIDTH_GROUPS): dithered pictures first, then the regions, the strongest
// first, then checkerboards, few-level stretches and smooth runs where
// nothing was found yet, each with its rows fitted (scan/extent) and in the
// member of the family its bytes fit.
std::vector<Hit> searchFamily(std::span<const std::uint8_t> rom, const FamilyTask& task, Workspace& work,
                              std::vector<Region> regions, const TaskProgress& progress);

}  // namespace cartscope::scan
