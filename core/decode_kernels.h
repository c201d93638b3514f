#pragma once

#include <cstddef>
#include <cstdint>

// Fast kernels for the decoders: vector code for the processors that have it.
// A kernel decodes as many whole blocks of pixels as it can and returns how
// many source pixels it decoded; the format's rule does the rest. Where a
// kernel does not exist (another architecture, or a build that asks for the
// portable path) or the processor lacks its instructions, the rule does all.
namespace cartscope::kernels {

struct FastKernel {
    std::size_t (*run)(const std::uint8_t* rom, std::uint8_t* conv, std::size_t pixels);  // null: none
    bool (*runsHere)();  // whether this processor has the kernel's instructions
};

// For a format that has no kernel anywhere: its rule does all.
inline constexpr FastKernel none{nullptr, nullptr};

extern const FastKernel cry88;
extern const FastKernel cry87;
extern const FastKernel rgb556;
extern const FastKernel rgb555;
extern const FastKernel rgb888For68k;
extern const FastKernel rgb888ForGpuDsp;
extern const FastKernel grey8;

}  // namespace cartscope::kernels
