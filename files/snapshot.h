#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_error.h"

namespace cartscope {

// The 54 bytes that begin every snapshot: a BMP file header and information
// header for 640 x 240 pixels, 24 bits each, uncompressed, rows bottom-up.
extern const std::array<std::uint8_t, 54> bmph;
constexpr std::uint32_t SNAPSHOT_BYTES = 460'854;

// The name a snapshot is written under: unchanged when its fourth character
// from the end is a dot, otherwise with ".bmp" appended.
std::string withSnapshotExtension(const std::string& path);

// Writes the header and the Frame's pixels as the whole file at `path`
// (used exactly as given). On failure no partial file is left behind.
FileResult writeSnapshot(const std::string& path, std::span<const std::uint8_t> pixels);

}  // namespace cartscope
