#pragma once

#include <array>
#include <cstdint>

namespace cartscope {

// Channel values of the Jaguar's CrY colour byte at full intensity; the index
// is the colour byte (high nibble = row, low nibble = column).
extern const std::array<std::uint8_t, 256> bluecry;
extern const std::array<std::uint8_t, 256> greencry;
extern const std::array<std::uint8_t, 256> redcry;

}  // namespace cartscope
