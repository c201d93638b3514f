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

// The pictures found in the family of `task`, as views of `rom`: dithered
// pictures first, then the regions whose rows line up, the strongest first,
// then checkerboards, few-level stretches and smooth runs where nothing was
// found yet, each with its rows fitted (scan/extent) and in the member of the
// family its bytes fit.
std::vector<Hit> searchFamily(std::span<const std::uint8_t> rom, const FamilyTask& task, Workspace& work,
                              const TaskProgress& progress);

}  // namespace cartscope::scan
