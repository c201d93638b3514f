#pragma once

// A view's width refitted to what its bytes show: where its flat colours
// change, where its rows end, a figure's centre, a pixel to the side, a half
// or a quarter of its row, and the width and pixel size at which a dither
// shows.

#include <cstdint>
#include <span>
#include <vector>

#include "scan/families.h"
#include "scan/finds.h"
#include "scan/scan_measure.h"

namespace cartscope::scan {

// A picture of flat colours lines up at any width in its flat rows; where
// its colours change, at a shape's upright edges and at each step of a
// graded ground, it lines up at its own width only. A view of such bytes
// whose changes line up far better at another width (not a multiple of
// its own) is refitted to that width, or to its smallest divisor that
// lines them up nearly as well; only widths up to `reach` pixels from its
// own are looked at.
Hit refitToChanges(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t reach);

// Rows of a picture of many colours line up best, pixel by pixel, at its
// own width; smoothed for finding, they may line up as well a pixel to the
// side. A view of such bytes (not flat colours, which line up alike at any
// slant) whose inner rows differ far less from the next a pixel to one side,
// and no less a pixel to the other (as a dither's do, along its diagonal),
// is refitted to that side, where both halves of its rows line up better
// there: rows read a pixel off their width slant all the way down.
Hit refitToNearbyRows(std::span<const std::uint8_t> rom, const Hit& hit);

// A smooth picture whose colours change little along its rows lines up
// about as well a few pixels to either side of its width (the wider it is,
// the more), but only at its own width does the step from each row's end to
// the next row's start fall in one place. A view whose rows do not show
// where they end, when exactly one width within reach of its own does, is
// refitted to it.
Hit refitToRowEnds(std::span<const std::uint8_t> rom, const Hit& hit);

// A figure on a clear surround (bytes of zero), such as a sprite, crosses
// each row in one stretch of pixels, and the stretches of rows one above the
// other keep their centre: from one stretch's centre to the next is a row.
// Smooth figures code nearly as short a pixel or two to the side, so this
// tells their width better. The width within CENTRE_REACH of `near` that
// most stretches of `bytes` agree on, the figure being what is not of the
// value `surround` (of pixels of `sourceBytes` bytes, big-endian); 0 for none.
std::uint32_t centredFigureWidth(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t near,
                                 std::uint32_t surround = 0);

// A view of a figure on a clear surround, at the width its stretches agree
// on; a smooth run's figure also on a key colour (see keyColourValue,
// scan/ground.h), which a flat part of a picture, such as the ground outside
// a gradient's rings, seldom is.
Hit refitCentredFigure(std::span<const std::uint8_t> rom, const Hit& hit);

// Whether rows of `width` of the brightness `samples` show a dither: at an
// even width its checkerboard, at an odd one (where the checkerboard runs
// along the bytes as the parts of wider pixels do) its steps from row to row.
bool showsDither(Samples samples, std::uint32_t width);

// A picture lines up two or four of its rows at a time too, and read in
// pixels of another size it may line up only so. A view is refitted to the
// half or quarter of its width whose rows line up nearly as well.
Hit refitToFewerRows(std::span<const std::uint8_t> rom, const Hit& hit);

// A picture read at a multiple of its width shows several of its rows side
// by side in each row, and the row above is several of its rows up: its
// rows save more at its own width. A view is refitted to the divisor of its
// width whose rows save clearly more.
Hit refitToDivisorThatSaves(std::span<const std::uint8_t> rom, const Hit& hit);

// A 32-bit dither of a few levels repeats every four pixels, so that its
// bytes line up in rows a few 32-bit pixels long read in any format. A view
// of bytes with a blank byte in every four, whose rows are too short to
// hold the narrowest 32-bit picture, is refitted to the 32-bit view at the
// width whose rows show the dither's steps, where one does.
Hit refitToThirtyTwoBitDither(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks);

// A dithered picture lines up best two or four rows at a time, and pixels
// of two bytes read as pixels of four line up two rows at a time too: of
// the views of the same bytes, in a format of as many bytes a pixel or
// fewer, with a row a half or a quarter as long, whose rows show the
// dither, the one that codes the bytes shortest.
Hit refitDither(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks);

}  // namespace cartscope::scan
