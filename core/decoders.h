#pragma once

#include <cstdint>
#include <span>

namespace cartscope::decoders {

// Each decoder turns every whole source pixel of `rom` into three bytes of
// `conv` (blue, green, red) and returns the number of bytes written. `conv`
// must have room for them. The fast ones use the processor's vector
// instructions where it has them; the scalar ones apply each pixel's rule
// one at a time. Both give the same bytes.
std::uint32_t cry88(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t cry87(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb556(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb555(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb888For68k(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb888ForGpuDsp(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t grey8(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);

std::uint32_t cry88Scalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t cry87Scalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb556Scalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb555Scalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb888For68kScalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t rgb888ForGpuDspScalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);
std::uint32_t grey8Scalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv);

}  // namespace cartscope::decoders
