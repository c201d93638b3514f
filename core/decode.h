#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace cartscope {

constexpr std::uint32_t romsize = 4'194'304;
constexpr std::uint32_t DECODED_CAPACITY = 12'582'912;

// Clears `conv` and decodes all of `rom` in `format` into it. Returns the new
// `limit` (3 bytes per decoded pixel), or nothing when the format has no
// decoder; `conv` is then all zero.
std::optional<std::uint32_t> decodeRom(std::uint16_t format, std::span<const std::uint8_t> rom,
                                       std::span<std::uint8_t> conv);

}  // namespace cartscope
