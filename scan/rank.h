#pragma once

// The order of a scan's results: best score first, sound and further pieces
// of a region already listed after every picture, then second readings of
// the same bytes while there is room.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/families.h"
#include "scan/finds.h"
#include "scan/image_scan.h"
#include "scan/progress.h"

namespace cartscope::scan {

// How sure the scan is that `hit` shows a picture: how many standard errors
// the bits that its rows save stand above chance (see rowSaving). This is
// every result's score, so that results of any size compare. A
// dither's rows are judged against the row of its pattern four rows up.
double rowSavingScore(std::span<const std::uint8_t> rom, const Hit& hit);

// Each of `kept` scored by rowSavingScore, but no more than its scoreCap,
// the search's score kept as its evidence.
void scoreByRowSaving(std::span<const std::uint8_t> rom, std::vector<Hit>& kept);

// The results of a scan from the `kept` hits: best score first, those whose bytes
// read as sound, and further pieces of a region already listed, after all
// the others, at most `top` of them; then, while there is room, second
// readings of their bytes (looked for on up to `threads` threads). `found`
// holds every hit the family searches found.
std::vector<ImageHit> rankedHits(std::span<const std::uint8_t> rom, std::vector<Hit> kept, std::vector<Hit> found,
                                 const std::vector<FamilyTask>& tasks, std::size_t top, unsigned threads,
                                 Progress& progress);

}  // namespace cartscope::scan
