#pragma once

// Over all families: finds that mostly overlap merged into the one that
// explains their bytes best, each then refitted (format, width, rows), and
// views alike dropped.

#include <cstdint>
#include <span>
#include <vector>

#include "scan/families.h"
#include "scan/finds.h"
#include "scan/progress.h"

namespace cartscope::scan {

// Whether two hits share at least half the bytes of the smaller.
bool overlapMostly(const Hit& a, const Hit& b);

// Whether at least half the bytes of `inner` lie in those of `outer`.
bool mostlyInside(const Hit& inner, const Hit& outer);

// Whether two hits are views in one format at one width.
bool sameView(const Hit& a, const Hit& b);

// A kept hit refitted step by step: its format, its width, then its first
// and last rows.
Hit refitted(std::span<const std::uint8_t> rom, Hit hit, const std::vector<FamilyTask>& tasks);

// The hits that stand for distinct pictures (see mergeOverlapping), each
// refitted (on up to `threads` threads), less those known only by their
// rows' saving that another now holds (see dropSavingOnlyViewsInsideOthers),
// and of those alike the bigger (see dropLesserViewsAlike).
std::vector<Hit> distinctHits(std::span<const std::uint8_t> rom, const std::vector<Hit>& hits,
                              const std::vector<FamilyTask>& tasks, unsigned threads, Progress& progress);

}  // namespace cartscope::scan
