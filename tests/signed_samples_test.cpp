#include "scan/signed_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/pixel_format.h"
#include "picture_generator.h"
#include "scan/image_scan.h"

namespace cartscope {
namespace {

constexpr double PI = 3.14159265358979323846;

// A note with two harmonics and a falling envelope, as signed samples of
// one or two bytes (big-endian): down to 0.3 of its peak, or fading away
// (down by e every fifth of it).
enum class Envelope { Falling, Fading };
std::vector<std::uint8_t> note(std::size_t samples, double period, std::uint32_t sampleBytes,
                               Envelope fall = Envelope::Falling)
{
    std::vector<std::uint8_t> bytes;
    const double peak = sampleBytes == 1 ? 120 : 30000;
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = 2 * PI * static_cast<double>(i) / period;
        const double done = static_cast<double>(i) / static_cast<double>(samples);
        const double envelope = fall == Envelope::Falling ? 1 - 0.7 * done : std::exp(-5 * done);
        const auto sample = static_cast<std::int32_t>(peak * envelope * (0.7 * std::sin(t) + 0.3 * std::sin(2 * t)));
        if (sampleBytes == 2)
            bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
    }
    return bytes;
}

// Notes fading away with rests (runs of zero samples) between them, as
// much rest as note: zero takes more of the bytes than any ground of a
// picture.
std::vector<std::uint8_t> notesWithRests(double period, std::uint32_t sampleBytes)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 6; ++i) {
        const std::vector<std::uint8_t> one = note(3000, period + i, sampleBytes, Envelope::Fading);
        bytes.insert(bytes.end(), one.begin(), one.end());
        bytes.insert(bytes.end(), one.size(), 0);
    }
    return bytes;
}

struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint16_t format;
    bool sound;
};

std::vector<Case> cases()
{
    picgen::Rng rng(9);
    picgen::RgbImage photo = picgen::makePicture(picgen::PictureKind::Photographic, 160, 100, rng);
    picgen::RgbImage gradient = picgen::makePicture(picgen::PictureKind::Gradient, 200, 80, rng);
    picgen::RgbImage twoLevels = picgen::makePicture(picgen::PictureKind::Photographic, 128, 64, rng);
    picgen::orderedDither(twoLevels, 2);
    picgen::RgbImage eightLevels = picgen::makePicture(picgen::PictureKind::Photographic, 64, 40, rng);
    picgen::orderedDither(eightLevels, 8);
    // White figures on black: every edge jumps across the whole range.
    picgen::RgbImage lineArt(96, 64);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 96; ++x)
            if ((x / 6 + y / 5) % 3 == 0)
                lineArt.at(x, y) = {250, 250, 250};
    // Glyphs of a font: white strokes with soft edges of many greys on a
    // black ground that covers most of the sheet. Read as signed, white is
    // -1, a step of one from the ground.
    picgen::RgbImage glyphs(128, 48);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 128; ++x) {
            const std::uint32_t column = x % 8, row = y % 12;
            const bool stroke = (column == 3 && row >= 2 && row <= 9) || (row == 5 && column >= 1 && column <= 6);
            const bool edge = (column == 2 || column == 4) && row >= 2 && row <= 9;
            if (stroke)
                glyphs.at(x, y) = {255, 255, 255};
            else if (edge) {
                const auto grey = static_cast<std::uint8_t>(150 + rng.below(105));
                glyphs.at(x, y) = {grey, grey, grey};
            }
        }
    // A grey ramp: every value alike often, as many above 128 as below.
    picgen::RgbImage ramp(256, 40);
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            ramp.at(x, y) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x)};
    // A sprite of bright colours in black outlines: every outline steps from
    // the bottom of each channel to its top, a step of one read as signed.
    picgen::RgbImage outlined(64, 48);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const bool outline = (x + y / 3) % 3 == 0;
            const auto dark = static_cast<std::uint8_t>(rng.below(8));
            outlined.at(x, y) = outline ? picgen::Rgb{dark, dark, dark}
                                        : picgen::Rgb{static_cast<std::uint8_t>(200 + rng.below(56)),
                                                      static_cast<std::uint8_t>(200 + rng.below(56)),
                                                      static_cast<std::uint8_t>(200 + rng.below(56))};
        }
    // A green figure on CrY's magenta key (colour 0x70, intensity 255), as
    // a game keeps a sprite, shaded in the two colours beside the key's: the
    // colour byte steps between 0x6F and 0x70, the last column of one row
    // of CrY's colour grid and the first of the next, never around zero as
    // a sample's high byte does.
    std::vector<std::uint8_t> onCryKey;
    for (std::uint32_t y = 0; y < 37; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            const int dx = int(x) - 16, dy = int(y) - 18;
            const bool key = dx * dx + dy * dy > 17 * 17;
            onCryKey.push_back(key ? 0x70 : rng.below(2) == 0 ? 0x6F : 0x70);
            onCryKey.push_back(key ? 0xFF : static_cast<std::uint8_t>(150 + 2 * y + rng.below(20)));
        }
    // An icy figure on the same key, a fifth of the pixels, shaded across
    // CrY's colour grid from its last colours (0xF8 on) to its first (to
    // 0x07): read whole, its colour byte steps around zero as a sample's
    // high byte does, and only the key tells it from sound.
    std::vector<std::uint8_t> icyOnCryKey;
    for (std::uint32_t i = 0; i < 64 * 64; ++i) {
        const bool key = i % 5 == 0;
        icyOnCryKey.push_back(key ? 0x70 : static_cast<std::uint8_t>(0xF8 + rng.below(16)));
        icyOnCryKey.push_back(key ? 0xFF : static_cast<std::uint8_t>(rng.below(256)));
    }
    return {
        {"GreenSpriteOnCryKeyAsCry", onCryKey, FMT_CRY_8_8, false},
        {"IcyFigureOnCryKeyAsCry", icyOnCryKey, FMT_CRY_8_8, false},
        {"OutlinedSpriteAs32Bit", picgen::encodePicture(FMT_RGB_8_8_8_68K, outlined), FMT_RGB_8_8_8_68K, false},
        {"OutlinedSpriteAs32BitReadAsRgb", picgen::encodePicture(FMT_RGB_8_8_8_68K, outlined), FMT_RGB_5_5_6, false},
        {"EightBitNoteAsGrey", note(20000, 73.4, 1), FMT_PAL_8, true},
        {"EightBitNotesWithRestsAsGrey", notesWithRests(61.2, 1), FMT_PAL_8, true},
        {"SixteenBitNotesWithRestsAsGrey", notesWithRests(88.8, 2), FMT_PAL_8, true},
        {"GreyRampAsGrey", picgen::encodePicture(FMT_PAL_8, ramp), FMT_PAL_8, false},
        {"LowEightBitNoteAsGrey", note(20000, 181.7, 1), FMT_PAL_8, true},
        {"SixteenBitNoteAsRgb", note(20000, 50.1, 2), FMT_RGB_5_5_6, true},
        {"SixteenBitNoteAsCry", note(20000, 112.7, 2), FMT_CRY_8_8, true},
        {"PhotoAsGrey", picgen::encodePicture(FMT_PAL_8, photo), FMT_PAL_8, false},
        {"PhotoAsRgb", picgen::encodePicture(FMT_RGB_5_5_6, photo), FMT_RGB_5_5_6, false},
        {"GradientAsCry", picgen::encodePicture(FMT_CRY_8_8, gradient), FMT_CRY_8_8, false},
        {"GradientAs32Bit", picgen::encodePicture(FMT_RGB_8_8_8_68K, gradient), FMT_RGB_8_8_8_68K, false},
        {"TwoLevelDitherAsGrey", picgen::encodePicture(FMT_PAL_8, twoLevels), FMT_PAL_8, false},
        {"EightLevelDitherAsRgb", picgen::encodePicture(FMT_RGB_5_5_5, eightLevels), FMT_RGB_5_5_5, false},
        {"WhiteOnBlackAsGrey", picgen::encodePicture(FMT_PAL_8, lineArt), FMT_PAL_8, false},
        {"SoftGlyphsOnBlackAsGrey", picgen::encodePicture(FMT_PAL_8, glyphs), FMT_PAL_8, false},
        {"SoftGlyphsOnBlackAsRgb", picgen::encodePicture(FMT_RGB_5_5_6, glyphs), FMT_RGB_5_5_6, false},
        {"SoftGlyphsOnBlackAs32Bit", picgen::encodePicture(FMT_RGB_8_8_8_GD, glyphs), FMT_RGB_8_8_8_GD, false},
    };
}

TEST(SignedSamples, SoundReadsAsSignedAndPicturesDoNot)
{
    for (const Case& c : cases())
        EXPECT_EQ(scan::looksLikeSignedSamples(c.bytes, c.format), c.sound) << c.name;
}

TEST(SignedSamples, NothingToTellWithoutADecoderOrPixels)
{
    const std::vector<std::uint8_t> bytes = note(1000, 40, 1);
    EXPECT_FALSE(scan::looksLikeSignedSamples(bytes, FMT_PAL_4));
    EXPECT_FALSE(scan::looksLikeSignedSamples(std::span(bytes).first(2), FMT_PAL_8));
    EXPECT_FALSE(scan::looksLikeSignedSamples({}, FMT_RGB_8_8_8_GD));
}

// A note lines up at its period as a picture does at its width, and may
// score above it; it is listed after the picture, best first still.
TEST(SignedSamples, SoundIsListedAfterAPictureWithTheScoresInOrder)
{
    picgen::Rng rng(21);
    const picgen::RgbImage photo = picgen::makePicture(picgen::PictureKind::Photographic, 120, 60, rng);
    std::vector<std::uint8_t> rom = picgen::encodePicture(FMT_PAL_8, photo);
    std::vector<std::uint8_t> noise(20000);
    picgen::writeFiller(picgen::FillerKind::Noise, noise, rng);
    rom.insert(rom.end(), noise.begin(), noise.end());
    const std::vector<std::uint8_t> sound = note(60000, 45.3, 1);
    rom.insert(rom.end(), sound.begin(), sound.end());

    ScanOptions options;
    options.formats = {FMT_PAL_8};
    const std::vector<ImageHit> hits = scanImages(rom, options);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits.front().skad, 0u);
    EXPECT_EQ(hits.front().width, 120u);
    for (std::size_t i = 1; i < hits.size(); ++i) {
        EXPECT_GE(hits[i].skad / 3, rom.size() - sound.size() - 120) << "result " << i << " lies on the sound";
        EXPECT_GE(hits[i - 1].score, hits[i].score) << i;
    }
}

}  // namespace
}  // namespace cartscope
