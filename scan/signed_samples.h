#pragma once

// Sound is not a picture. Game sound is stored as signed samples: read as a
// format's unsigned channels, a wave jumps from the bottom of the range to
// the top each time it crosses zero, and a note's period lines its rows up
// as well as any picture's. What gives it away is that the jumps vanish
// when the same values are read as signed: a coder without rows codes the
// bytes clearly shorter with every error taken around the channel's range
// than as it stands. A picture's channels are brightnesses that do not wrap
// around, so reading them as signed saves nothing, except across edges
// between the darkest and brightest values, which are common only in
// pictures of a few levels (dithers, line art), and in pictures on a ground
// of one dark colour (a font's glyphs, a sprite on its key colour), whose
// ground takes more of them than any value of sound but silence does.
// Noise too codes shorter read as signed; it is no picture either. Bytes
// read one to a pixel are sound too, whatever their rests, where they swing
// around zero: mostly small, as many at each size above zero as below.

#include <cstdint>
#include <span>

namespace cartscope::scan {

// Whether `bytes` (whole pixels of `format`, at most the first
// SIGNED_SAMPLES_READ of them read) read as signed samples rather than as
// a picture's channels.
bool looksLikeSignedSamples(std::span<const std::uint8_t> bytes, std::uint16_t format);

// Pixels read to tell: enough for several periods of the lowest note.
constexpr std::uint32_t SIGNED_SAMPLES_READ = 65536;

}  // namespace cartscope::scan
