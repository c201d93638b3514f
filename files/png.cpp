/*
 * Turns frame or decoded pixels into top-down blue-green-red pictures and encodes such a picture
 * as PNG through libpng. Encoding happens wholly in memory: libpng's output callback appends to a
 * byte vector, and the finished bytes then go to the atomic file writer. An encoding failure is
 * thrown as std::bad_alloc, while a file failure comes back as a FileResult.
 */
#include "files/png.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "core/compose.h"
#include "core/frame.h"
#include "platform/atomic_write.h"

namespace cartscope {
namespace {

void appendToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The output is already in memory. Passing null instead would make libpng use its default flush,
// which treats the io pointer as a FILE.
void flushNothing(png_structp) { }

// libpng reports errors by longjmp; an error here can only be running out
// of memory, which the buffer's own allocation reports by throwing anyway.
void failOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

}  // namespace

BgrPicture framePicture(std::span<const std::uint8_t> frame)
{
    BgrPicture picture{FRAME_WIDTH, FRAME_HEIGHT, std::vector<std::uint8_t>(FRAME_BYTES)};
    for (std::uint32_t y = 0; y < FRAME_HEIGHT; ++y) {
        // Flips the rows: y = 0 reads the last stored row, 239 of 240. The size of `frame` is not
        // checked, so it must hold FRAME_BYTES.
        const std::uint8_t* row = frame.data() + (FRAME_HEIGHT - 1 - y) * FRAME_ROW_BYTES;
        std::memcpy(picture.pixels.data() + y * FRAME_ROW_BYTES, row, FRAME_ROW_BYTES);
    }
    return picture;
}

BgrPicture decodedRegion(std::span<const std::uint8_t> conv, std::uint32_t limit, std::uint32_t skad,
                         std::uint32_t width, std::uint32_t rows)
{
    BgrPicture picture{width, rows, std::vector<std::uint8_t>(std::size_t{width} * rows * 3)};
    // Rows follow each other without padding: with width 320, row 1 starts at skad + 960.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = czyt(conv, limit, skad + static_cast<std::uint32_t>(i));
    return picture;
}

std::vector<std::uint8_t> encodePng(const BgrPicture& picture)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        throw std::bad_alloc();
    }
    // failOnError's longjmp lands here with a nonzero value, so the libpng structs are freed
    // before the throw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::bad_alloc();
    }
    png_set_write_fn(png, &out, appendToBuffer, flushNothing);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Must precede the first row, since it makes libpng swap each pixel into PNG's red, green,
    // blue order.
    png_set_bgr(png);  // the rows are stored blue, green, red
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + std::size_t{y} * picture.width * 3;
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

FileResult writePng(const std::string& path, const BgrPicture& picture)
{
    const std::vector<std::uint8_t> bytes = encodePng(picture);
    return writeFileAtomically(path, {std::span<const std::uint8_t>(bytes)}, "Cannot write the picture",
                               WriteTarget::RegularFile);
}

bool isPngName(const std::string& path)
{
    constexpr std::string_view EXTENSION = ".png";
    // Keeps the subtraction below from reaching before the start of a short path.
    if (path.size() < EXTENSION.size())
        return false;
    return std::equal(EXTENSION.begin(), EXTENSION.end(), path.end() - EXTENSION.size(),
                      [](char want, char c) { return want == (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
}

}  // namespace cartscope
