#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/decode_kernels.h"
#include "core/pixel_rules.h"

namespace cartscope::decoders {

// The decoders of the format table, made from a format's rule, its source
// pixel size and its fast kernel. Each turns every whole source pixel of
// `rom` into three bytes of `conv` (blue, green, red) and returns the number
// of bytes written; `conv` must have room for them.

// Decodes source pixels [first, last) with `rule`.
template <rules::PixelRule rule, std::size_t sourceBytes>
void decodeRange(const std::uint8_t* rom, std::uint8_t* conv, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i) {
        const rules::Bgr pixel = rule(rom + i * sourceBytes);
        conv[3 * i] = pixel.blue;
        conv[3 * i + 1] = pixel.green;
        conv[3 * i + 2] = pixel.red;
    }
}

// The rule alone, one pixel at a time.
template <rules::PixelRule rule, std::size_t sourceBytes>
std::uint32_t decodeScalar(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv)
{
    const std::size_t pixels = rom.size() / sourceBytes;
    decodeRange<rule, sourceBytes>(rom.data(), conv.data(), 0, pixels);
    return static_cast<std::uint32_t>(pixels * 3);
}

// The kernel where there is one and the processor can run it, then the rule
// for what is left.
template <rules::PixelRule rule, std::size_t sourceBytes, const kernels::FastKernel& kernel>
std::uint32_t decodeFast(std::span<const std::uint8_t> rom, std::span<std::uint8_t> conv)
{
    const std::size_t pixels = rom.size() / sourceBytes;
    const bool kernelRuns = kernel.run != nullptr && kernel.runsHere();
    const std::size_t done = kernelRuns ? kernel.run(rom.data(), conv.data(), pixels) : 0;
    decodeRange<rule, sourceBytes>(rom.data(), conv.data(), done, pixels);
    return static_cast<std::uint32_t>(pixels * 3);
}

}  // namespace cartscope::decoders
