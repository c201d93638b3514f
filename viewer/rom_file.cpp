/*
 * Reads the start of a ROM image, adding the error text for failures.
 */
#include "viewer/rom_file.h"

#include "platform/read_file.h"

namespace cartscope {

FileResult readRomFile(const std::string& path, std::span<std::uint8_t> into)
{
    return readFileStart(path, into, "Cannot read the ROM image");
}

}  // namespace cartscope
