#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace cartscope {

class SecondThread;

constexpr std::uint32_t romsize = 4'194'304;
constexpr std::uint32_t DECODED_CAPACITY = 12'582'912;

// Decodes all of `rom` in `format` into `conv`, which is zero after the
// decoded pixels. Returns the new `limit` (3 bytes per decoded pixel), or
// nothing when the format has no decoder; `conv` is then all zero.
// `conv` is known to be zero from byte `zeroFrom` on, so only the bytes before
// it need clearing. With a `helper`, half of the work runs on it.
std::optional<std::uint32_t> decodeRom(std::uint16_t format, std::span<const std::uint8_t> rom,
                                       std::span<std::uint8_t> conv, std::size_t zeroFrom = SIZE_MAX,
                                       SecondThread* helper = nullptr);

}  // namespace cartscope
