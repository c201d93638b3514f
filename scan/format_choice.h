#pragma once

// Which format a picture's bytes are in: the member of a family that they
// fit, the family that codes them shortest, the rules between CrY and RGB
// 5-5-x (colours, a dither's levels, small steps) and for 32-bit pixels (the
// byte they leave unused), and which of two views of the same bytes explains
// them better.

#include <cstdint>
#include <span>
#include <vector>

#include "scan/families.h"
#include "scan/finds.h"

namespace cartscope::scan {

// A picture is 32-bit when one byte of its pixels keeps one value in this
// share of them.
constexpr double UNUSED_KEPT_SHARE = 0.8;

// The member of the family whose decoding uses the bytes that vary.
std::uint16_t chooseMember(const FamilyTask& task, std::span<const std::uint8_t> bytes);

// Bits per byte to code the bytes [begin, end) of the ROM as the view of `hit` shows them.
double bitsPerByte(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t begin, std::uint32_t end);

// Whether the byte that one of the 32-bit formats leaves unused, the first
// or the third of each pixel of `bytes`, is all zeros or all ones throughout.
bool blankUnusedByte(std::span<const std::uint8_t> bytes);

// The bytes [first, end) of the ROM without their first and last row, from
// a 32-bit pixel boundary of the ROM on; all of them when they hold fewer
// than three rows.
std::span<const std::uint8_t> innerRows(std::span<const std::uint8_t> rom, std::uint32_t first, std::uint32_t end,
                                        std::uint32_t rowBytes);

// The bytes of `hit` without its first and last row (see above).
std::span<const std::uint8_t> innerRows(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t rowBytes);

// Of two views of mostly the same bytes, whether `challenger` explains them
// better than `holder`. Views in formats of one family differ in width or
// extent: the better aligned, bigger one wins. Views in different families
// are judged by how short they code all the bytes either one covers.
bool explainsBetter(std::span<const std::uint8_t> rom, const Hit& challenger, const Hit& holder);

// The view of the same bytes, a row of the same length, in whichever of the
// searched families codes them shortest, and in the member of that family
// that the bytes fit.
Hit refitFormat(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks);

// Whether `bytes`, read as pixels of `sourceBytes`, are rather wider pixels
// whose parts pass for a checkerboard: bytes of two kinds taking turns read
// as pixels of one byte, or pixels of four bytes, one of them unused.
bool widerPixelsReadNarrow(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes);

// `hit` as the view of its own `bytes` in the member of `task` that they
// fit, at `width`.
Hit viewInFormat(const Hit& hit, const FamilyTask& task, std::span<const std::uint8_t> bytes, std::uint32_t width);

}  // namespace cartscope::scan
