#include "files/snapshot.h"

#include "core/frame.h"
#include "platform/atomic_write.h"

namespace cartscope {

// Multi-byte fields are little-endian.
const std::array<std::uint8_t, 54> bmph = {
    'B',  'M',               // signature
    0x36, 0x08, 0x07, 0x00,  // file size: 460,854
    0x00, 0x00, 0x00, 0x00,  // reserved
    0x36, 0x00, 0x00, 0x00,  // pixel data at byte 54
    0x28, 0x00, 0x00, 0x00,  // information header: 40 bytes
    0x80, 0x02, 0x00, 0x00,  // width: 640
    0xF0, 0x00, 0x00, 0x00,  // height: 240, positive, so rows run bottom-up
    0x01, 0x00,              // colour planes
    0x18, 0x00,              // bits per pixel: 24
    0x00, 0x00, 0x00, 0x00,  // no compression
    0x00, 0x00, 0x00, 0x00,  // image size: 0 is allowed when uncompressed
    0x12, 0x0B, 0x00, 0x00,  // horizontal resolution: 2,834 pixels per metre (72 dpi)
    0x12, 0x0B, 0x00, 0x00,  // vertical resolution
    0x00, 0x00, 0x00, 0x00,  // colours used
    0x00, 0x00, 0x00, 0x00,  // important colours
};

std::string withSnapshotExtension(const std::string& path)
{
    const std::size_t n = path.size();
    if (n >= 4 && path[n - 4] == '.')
        return path;
    return path + ".bmp";
}

FileResult writeSnapshot(const std::string& path, std::span<const std::uint8_t> pixels)
{
    if (pixels.size() != FRAME_BYTES)
        return FileError{"Cannot write the snapshot", path, "there is no picture to save"};
    // A snapshot is a picture file: a device or a pipe is refused, not written.
    return writeFileAtomically(path, {std::span<const std::uint8_t>(bmph), pixels}, "Cannot write the snapshot",
                               WriteTarget::RegularFile);
}

}  // namespace cartscope
