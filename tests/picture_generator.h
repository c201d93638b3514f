#pragma once

// Test ROMs with pictures of known position, format and size, planted among
// the other kinds of bytes a cartridge holds: noise, padding, 68000-like code
// and compressed-like data. Everything is deterministic by seed.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace cartscope::picgen {

// A small, fast generator whose sequence is the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) { }
    std::uint64_t next();
    // A whole number in [0, bound); 0 when `bound` is 0.
    std::uint32_t below(std::uint32_t bound);
    // A whole number in [low, high].
    std::uint32_t between(std::uint32_t low, std::uint32_t high);
    // A number in [0, 1).
    double unit();
    // A number in [low, high] whose logarithm is uniform.
    std::uint32_t logUniform(std::uint32_t low, std::uint32_t high);
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 56); }

private:
    std::uint64_t state_;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct RgbImage {
    std::uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;  // row after row

    RgbImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h) { }
    Rgb& at(std::uint32_t x, std::uint32_t y) { return pixels[std::size_t{y} * width + x]; }
    const Rgb& at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

enum class PictureKind { Gradient, Shapes, Dithered, Photographic, Sprite };
constexpr PictureKind ALL_PICTURE_KINDS[] = {PictureKind::Gradient, PictureKind::Shapes, PictureKind::Dithered,
                                             PictureKind::Photographic, PictureKind::Sprite};
std::string_view kindName(PictureKind kind);

enum class FillerKind { Noise, Zeros, Constant, Code, Compressed };
constexpr FillerKind ALL_FILLER_KINDS[] = {FillerKind::Noise, FillerKind::Zeros, FillerKind::Constant, FillerKind::Code,
                                           FillerKind::Compressed};

// The formats that have a decoder, in the order of their codes.
constexpr std::uint16_t DECODABLE_FORMATS[] = {1, 2, 4, 8, 16, 32, 512};

// A picture of the given kind and size. Sprites have a transparent (zero)
// surround; every other kind fills its whole area.
RgbImage makePicture(PictureKind kind, std::uint32_t width, std::uint32_t height, Rng& rng);

// Reduces `image` to `levels` levels per channel with a 4 x 4 ordered dither.
void orderedDither(RgbImage& image, int levels);

// The source bytes of `image` in a decodable format, row after row:
// CrY takes the nearest colour byte and the brightest channel as intensity
// (even for 8-7), RGB 5-5-5 leaves the lowest green bit 0, the 32-bit
// formats leave their unused byte 0, and grey is the luminance.
std::vector<std::uint8_t> encodePicture(std::uint16_t format, const RgbImage& image);

// Fills `out` with bytes of the given kind.
void writeFiller(FillerKind kind, std::span<std::uint8_t> out, Rng& rng);

struct PlantedPicture {
    std::uint32_t romOffset = 0;  // of the first byte of the top row
    std::uint16_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PictureKind kind = PictureKind::Gradient;

    std::uint32_t bytes() const;
};

struct RomRecipe {
    std::uint32_t romBytes = 4'194'304;
    std::uint32_t pictures = 14;
    std::uint32_t minWidth = 8, maxWidth = 640;
    std::uint32_t minHeight = 8, maxHeight = 240;
    std::vector<std::uint16_t> formats{std::begin(DECODABLE_FORMATS), std::end(DECODABLE_FORMATS)};
    std::vector<PictureKind> kinds{std::begin(ALL_PICTURE_KINDS), std::end(ALL_PICTURE_KINDS)};
    // At most this share of the ROM is pictures; taller ones are cut down to fit.
    double pictureShare = 0.6;
};

struct GeneratedRom {
    std::vector<std::uint8_t> bytes;
    std::vector<PlantedPicture> pictures;  // in ROM order
};

// Pictures of the recipe at offsets that are multiples of 8, separated by
// at least 256 bytes of filler of mixed kinds.
GeneratedRom generateRom(std::uint64_t seed, const RomRecipe& recipe = {});

// Bytes per source pixel of a decodable format.
std::uint32_t sourceBytesOf(std::uint16_t format);

}  // namespace cartscope::picgen
