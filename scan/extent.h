#pragma once

// Where a picture begins and ends, in whole rows: in a family's samples,
// its first and last rows, the fills above it left out and rows of one value
// taken in; over all families, the rows above and below a view taken in or
// dropped.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "scan/finds.h"
#include "scan/scan_measure.h"
#include "scan/scan_smooth.h"

namespace cartscope::scan {

// Samples [begin - margin, end + margin) of `all`, as far as they exist.
std::pair<std::uint32_t, Samples> around(Samples all, std::uint32_t begin, std::uint32_t end, std::uint32_t margin);

// The picture of rows of `width` in and around `region` of `all`: the
// stretch of rows that line up best, if they line up well enough, with the
// rows next to it that continue it, from where its first row begins.
// `notches` has room for the notch of every row of `width` in `all`.
std::optional<Found> pictureAtWidth(Samples all, const ByteFill& fill, const Region& region, std::uint32_t width,
                                    double* notches);

// A picture's first rows may line up too poorly to be found, for all that
// they run on as smoothly as the rest: it starts as early as the smooth run
// that it starts in, by whole rows. A run goes on through smooth bytes of
// another kind, such as a smooth picture before sound or sound before a
// picture: its rows are not taken in where, read from `rom` (the samples'
// pixels) in `format`, they save clearly less than nothing coded from the
// row above at the found width, or read as signed samples.
void startWithItsRun(Found& found, const std::vector<scan::SmoothRun>& runs, std::span<const std::uint8_t> rom,
                     std::uint16_t format);

// Rows of one colour at the top of a picture, a flat ground or sky, neither
// line up nor run on smoothly: rows of one value each just above it join it
// while each comes close to a value of the row below, unless they repeat
// one byte (a fill, told apart only in pixels of more than one byte).
void takeInFlatRowsAbove(Found& found, Samples samples, const ByteFill& fill);

// Rows all of the first row's value at the top of a picture are a fill before
// it, unless the picture's next rows show that value too, as the ground
// around shapes or the clear surround of a sprite does: the picture starts
// after them.
void dropFillAbove(Found& found, Samples samples, const ByteFill& byteFill);

// A 32-bit picture leaves one byte of each pixel, the first or the third,
// at one value: rows at its top or bottom that do not are the bytes around
// it, taken in because they happened to line up.
void dropRowsOfAnotherUnusedByte(Found& found, std::span<const std::uint8_t> rom);

// Rows of one repeated byte at the top of a view, in a fill that runs on
// above it, are not its picture's: the view starts after them. A view whose
// rows were searched four at a time, or in another format, may have begun
// in such a fill, by less than one of those rows.
Hit startAfterAFill(std::span<const std::uint8_t> rom, Hit hit);

// A picture's first rows may be found as part of another view, or not at
// all: rows just above a view that go on from its first row join it, and
// in a view at least LINE_SKIPPING_WIDTH wide (narrower rows go on by
// chance too often), so do the rows between when a row or two further up
// goes on.
Hit takeInRowsAbove(std::span<const std::uint8_t> rom, Hit hit);

// The row just above a view joins it while the view's first row, coded from
// it, saves over coding it from unrelated pixels (rowSaving) convincingly,
// or at least half as much as the view's first rows typically save (a
// narrow picture's rows may not be convincing one by one): the rows that
// the search's own measures did not line up, as in a picture found some
// rows below its top.
Hit takeInRowsAboveThatSave(std::span<const std::uint8_t> rom, Hit hit);

// Rows at a view's top or bottom whose pixels do not predict each other
// along the row, as those of random, packed or machine-code bytes do not,
// are the bytes around its picture: the view leaves them out.
Hit leaveOutUnpredictableRows(std::span<const std::uint8_t> rom, Hit hit);

// A figure stored on a key colour, as a sprite is, begins with rows that are
// mostly that colour, which save little coded from the row above. The rows
// just above a view on a ground of one colour (GROUND_SHARE) join it while
// they hold that colour at least as often as the view does.
Hit takeInKeyRowsAbove(std::span<const std::uint8_t> rom, Hit hit);

// A picture's first row, coded from the unrelated bytes above it, saves
// clearly less than nothing (rowSaving): the pixels of its own row predict
// it better than the row above does. A view that begins a few rows late,
// below first rows of a sprite's surround or a faint top that save too
// little to be taken in, or a fraction of a row off, begins where such an
// edge shows, a few rows above it or less than a row below: at the row
// there that saves most coded from the row below rather than the row above
// (savingsFromBelow).
Hit startAtTheEdgeAbove(std::span<const std::uint8_t> rom, Hit hit);

// Rows around a view that save as a group join it a group at a time, even
// where one row alone, or one group between two, saves too little to tell:
// a font's lines of glyphs, with rows of one value between them, are found
// whole. They are taken in only up to a picture's first row, one that the
// row above predicts far worse than unrelated pixels do.
Hit takeInGroupsOfRowsThatSave(std::span<const std::uint8_t> rom, Hit hit);

// So may its last rows: rows just below it that go on from its last row join it too.
Hit takeInRowsBelow(std::span<const std::uint8_t> rom, Hit hit);

// A view may begin a few rows early, in bytes that happened to fall in with
// its search: rows at its top that do not go on into the next (a dither's,
// into the row four on), where the view's rows below do, are left out of it.
Hit dropRowsThatDoNotGoOn(std::span<const std::uint8_t> rom, Hit hit);

}  // namespace cartscope::scan
