#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_error.h"

namespace cartscope {

// Reading files. A pipe that nobody writes to reads as an empty file at
// once; a folder is an error ("Is a directory"). `action` heads the error,
// as in "Cannot read the ROM image".

// Fills `into` with the first bytes of the file at `path` and zeros after the
// file's end; bytes past the size of `into` are not read. On failure the
// content of `into` is unspecified.
FileResult readFileStart(const std::string& path, std::span<std::uint8_t> into, const std::string& action);

// Reads the file at `path` whole into `content`, but at most `limit` bytes;
// `cut` tells whether the file goes on past them.
FileResult readWholeFile(const std::string& path, std::size_t limit, std::string& content, bool& cut,
                         const std::string& action);

}  // namespace cartscope
