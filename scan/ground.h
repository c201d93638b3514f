#pragma once

// A picture's ground: the one colour that much of it is, such as the key
// colour around a sprite or the ground behind a font's glyphs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/pixel_rules.h"

namespace cartscope::scan {

// Bytes where one pixel value takes at least this share of the pixels are
// a picture on a ground of one colour: the key colour around a sprite, the
// ground of a font or a sheet. Sound takes one value that often only where
// it is silent, and silence is a fill the scan does not report. Chosen on
// the real tuning set, where of the results set aside as sound the
// pictures' commonest value took a median share of 0.60 and the sound's
// 0.13 (0.34 at the 95th percentile): at 0.3, 0.35, 0.4, 0.45, 0.5 and 0.6
// its recall was 0.459, 0.468, 0.486, 0.486, 0.468 and 0.468, with the most
// real results in the top 20 at 0.4.
constexpr double GROUND_SHARE = 0.4;

// Pixels read to tell a ground: enough for the rows of a large sprite
// sheet, and a bound on the work for a view of a whole ROM.
constexpr std::size_t GROUND_PIXELS_READ = 65536;

// The commonest pixel value of the first GROUND_PIXELS_READ pixels of
// `bytes` (whole pixels of `sourceBytes` bytes, each read as one big-endian
// number) and the share of those pixels it takes; a share of 0 for none.
struct Ground {
    std::uint32_t value = 0;
    double share = 0;
};
Ground commonestPixel(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes);

// The share of the pixels of `bytes` that are `value`; 0 for no pixels.
double shareOfValue(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t value);

// A key colour's channels are each within KEY_CHANNEL_SLACK of off or full:
// CrY's nearest colour to magenta decodes to (237, 0, 255), 18 off full red.
constexpr int KEY_CHANNEL_SLACK = 24;

// Whether a decoded colour is a key colour: every channel off or full, and
// one at least full (magenta, cyan, white, ...). A sprite's key is a colour
// no artwork uses, and games pick one so. Black is left out: it reads alike
// in both families at 0, and a value that decodes to nearly black (a CrY
// intensity near 0) says nothing of its family.
bool keyColour(rules::Bgr colour);

// The value of the pixels of `bytes`, read in `format`, around a figure
// drawn on a key colour: their commonest value where it decodes to a key
// colour; nothing where it does not.
std::optional<std::uint32_t> keyColourValue(std::span<const std::uint8_t> bytes, std::uint16_t format);

}  // namespace cartscope::scan
