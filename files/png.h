#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_error.h"

namespace cartscope {

// A picture in the decoded pixels' own order: rows top-down, each `width`
// pixels of three bytes, blue, green, red.
struct BgrPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3 bytes
};

// The Frame (640 x 240, rows bottom-up) as a picture.
BgrPicture framePicture(std::span<const std::uint8_t> frame);

// `rows` rows of `width` pixels from decoded data, starting at byte `skad`,
// as the view composes them: positions at or past `limit` are black.
BgrPicture decodedRegion(std::span<const std::uint8_t> conv, std::uint32_t limit, std::uint32_t skad,
                         std::uint32_t width, std::uint32_t rows);

// The picture as a PNG file's bytes: 8-bit RGB, not interlaced.
std::vector<std::uint8_t> encodePng(const BgrPicture& picture);

// Writes the picture as a PNG file at `path` (used exactly as given). It goes
// to a regular file only; on failure no partial file is left behind.
FileResult writePng(const std::string& path, const BgrPicture& picture);

// Whether `path` names a PNG file: it ends in ".png", in any case.
bool isPngName(const std::string& path);

}  // namespace cartscope
