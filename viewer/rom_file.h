#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_error.h"

namespace cartscope {

// Fills `into` with the first bytes of the ROM image at `path` and zeros
// after the file's end; bytes past the size of `into` are ignored. On
// failure the content of `into` is unspecified.
FileResult readRomFile(const std::string& path, std::span<std::uint8_t> into);

}  // namespace cartscope
