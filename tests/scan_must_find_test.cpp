// Pictures of the plainest kinds a cartridge holds, each alone between
// stretches of noise, code or compressed data: a smooth gradient, flat shapes
// with outlines, black text on white, a shaded sprite on a key colour, a
// fine texture and a sheet of the sprite's walking frames side by side.
// Whatever else the scan is tuned for, it must find each of
// these, and `widths` must rank each one's width first from its first row.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/pixel_format.h"
#include "picture_generator.h"
#include "scan/image_scan.h"

namespace cartscope {
namespace {

using picgen::FillerKind;
using picgen::Rgb;
using picgen::RgbImage;

// Bytes of filler on either side of a picture: as much as the other scan
// tests put around theirs, more than a whole row of the widest picture here.
constexpr std::uint32_t FILLER_BYTES = 30000;

// The scanned pictures start on a multiple of this many bytes, as the
// generator plants its own: a whole pixel in every format.
constexpr std::size_t PICTURE_ALIGNMENT = 8;

// The most that a channel of a picture's colours may be scaled to fit.
constexpr double FULL_CHANNEL = 255.0;

std::uint8_t channel(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, FULL_CHANNEL)));
}

Rgb shade(Rgb colour, double factor)
{
    return {channel(colour.r * factor), channel(colour.g * factor), channel(colour.b * factor)};
}

// ---------------------------------------------------------------- the pictures

// Blue across the whole gradient: neither dark nor bright, so red and green
// carry all the change.
constexpr std::uint8_t GRADIENT_BLUE = 96;

// Red rising from left to right, green from top to bottom.
RgbImage smoothGradient(std::uint32_t width, std::uint32_t height, picgen::Rng& /*rng*/)
{
    RgbImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.at(x, y) = {channel(FULL_CHANNEL * x / (width - 1)), channel(FULL_CHANNEL * y / (height - 1)),
                              GRADIENT_BLUE};
    return image;
}

constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb WHITE{255, 255, 255};

// A pale ground and the flat colours of shapes drawn on it.
constexpr Rgb SHAPES_GROUND{210, 200, 160};
constexpr std::array<Rgb, 4> SHAPE_COLOURS{{{200, 40, 40}, {40, 160, 60}, {50, 70, 200}, {240, 210, 40}}};

// A rectangle or a circle of one colour with a black outline one pixel wide.
struct Shape {
    bool circle;
    int x0, y0, x1, y1;  // the rectangle's corners, or the circle's bounding box
    std::size_t colour;  // in SHAPE_COLOURS
};

// Three rectangles and three circles, some overlapping, all inside 160 x 96.
constexpr std::array<Shape, 6> SHAPES{{{false, 8, 6, 60, 40, 0},
                                       {false, 90, 10, 150, 30, 2},
                                       {true, 40, 30, 90, 80, 1},
                                       {false, 100, 50, 140, 90, 3},
                                       {true, 10, 55, 40, 85, 2},
                                       {true, 120, 35, 150, 65, 0}}};

// Whether (x, y) is inside a shape, and whether it is on its outline.
struct Cover {
    bool inside = false, outline = false;
};

Cover coverOf(const Shape& s, int x, int y)
{
    if (!s.circle) {
        const bool inside = x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1;
        return {inside, inside && (x == s.x0 || x == s.x1 || y == s.y0 || y == s.y1)};
    }
    const double cx = (s.x0 + s.x1) / 2.0, cy = (s.y0 + s.y1) / 2.0, r = (s.x1 - s.x0) / 2.0;
    const double d = std::hypot(x - cx, y - cy);
    return {d <= r, d <= r && d > r - 1};
}

RgbImage outlinedShapes(std::uint32_t width, std::uint32_t height, picgen::Rng& /*rng*/)
{
    RgbImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgb colour = SHAPES_GROUND;
            for (const Shape& s : SHAPES) {
                const Cover cover = coverOf(s, int(x), int(y));
                if (cover.inside)
                    colour = cover.outline ? BLACK : SHAPE_COLOURS[s.colour];
            }
            image.at(x, y) = colour;
        }
    return image;
}

// A 5 x 7 bitmap font of the letters the text needs: '#' is ink.
constexpr std::uint32_t GLYPH_WIDTH = 5, GLYPH_HEIGHT = 7;
// One blank column between letters, three blank rows between lines.
constexpr std::uint32_t LETTER_ADVANCE = GLYPH_WIDTH + 1, LINE_ADVANCE = GLYPH_HEIGHT + 4;
// The text's top-left corner in the picture.
constexpr std::uint32_t TEXT_LEFT = 4, TEXT_TOP = 5;

struct Glyph {
    char letter;
    std::array<std::string_view, GLYPH_HEIGHT> rows;
};

constexpr Glyph FONT[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
};

constexpr std::array<std::string_view, 3> TEXT_LINES{"PRESS START", "FIND THE PICTURES", "IN A CARTRIDGE ROM"};

const Glyph* glyphOf(char letter)
{
    for (const Glyph& glyph : FONT)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;  // a space
}

void drawGlyph(RgbImage& image, const Glyph& glyph, std::uint32_t left, std::uint32_t top)
{
    for (std::uint32_t y = 0; y < GLYPH_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < GLYPH_WIDTH; ++x)
            if (glyph.rows[y][x] == '#' && left + x < image.width && top + y < image.height)
                image.at(left + x, top + y) = BLACK;
}

RgbImage textOnWhite(std::uint32_t width, std::uint32_t height, picgen::Rng& /*rng*/)
{
    RgbImage image(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), WHITE);
    for (std::size_t line = 0; line < TEXT_LINES.size(); ++line)
        for (std::size_t i = 0; i < TEXT_LINES[line].size(); ++i)
            if (const Glyph* glyph = glyphOf(TEXT_LINES[line][i]))
                drawGlyph(image, *glyph, TEXT_LEFT + std::uint32_t(i) * LETTER_ADVANCE,
                          TEXT_TOP + std::uint32_t(line) * LINE_ADVANCE);
    return image;
}

// The key colour around a sprite, which the game draws as transparent.
constexpr Rgb SPRITE_KEY{255, 0, 255};
constexpr Rgb SPRITE_OUTLINE{30, 20, 40};
constexpr Rgb SPRITE_SKIN{230, 180, 140};
constexpr Rgb SPRITE_COAT{60, 90, 200};
constexpr Rgb SPRITE_BOOTS{110, 60, 30};

// Light falls from the upper left: the lit side is this much brighter than
// the colour, the far side this much darker.
constexpr double LIGHT_GAIN = 0.35, DARKEST_SHADE = 0.55;

// How a round part of the figure is shaded at (dx, dy) from its centre, in
// units of its radii: as a ball lit from the upper left.
double ballShade(double dx, double dy)
{
    const double dz = std::sqrt(std::max(0.0, 1 - dx * dx - dy * dy));
    const double lit = (-dx - dy + dz) / std::sqrt(3.0);
    return std::max(DARKEST_SHADE, 1 + LIGHT_GAIN * lit - LIGHT_GAIN / 2);
}

// An ellipse of the figure: centre and radii, in pixels of a 48 x 64 sprite,
// and which way it moves as the figure steps (a boot forward or back).
struct Part {
    double cx, cy, rx, ry;
    Rgb colour;
    double swing = 0;
};
constexpr std::uint32_t FIGURE_WIDTH = 48;

// Two boots, a coat and a head, drawn in this order.
constexpr std::array<Part, 4> FIGURE{{{17, 56, 6, 5, SPRITE_BOOTS, -1},
                                      {31, 56, 6, 5, SPRITE_BOOTS, 1},
                                      {24, 38, 14, 16, SPRITE_COAT},
                                      {24, 14, 10, 10, SPRITE_SKIN}}};

// Two black eyes of 2 x 2 pixels in the head's upper half.
constexpr std::uint32_t EYE_LEFT_COLUMNS[] = {20, 27};
constexpr std::uint32_t EYE_TOP = 12, EYE_SIZE = 2;

// The figure's colour at (x, y), its boots `stride` pixels apart from where
// they stand, or the key where it has none.
Rgb figureAt(double x, double y, double stride)
{
    Rgb colour = SPRITE_KEY;
    for (const Part& part : FIGURE) {
        const double dx = (x - part.cx - part.swing * stride) / part.rx, dy = (y - part.cy) / part.ry;
        if (dx * dx + dy * dy <= 1)
            colour = shade(part.colour, ballShade(dx, dy));
    }
    return colour;
}

// The pixels of the figure next to the key take the outline's colour.
RgbImage keyedFigure(std::uint32_t width, std::uint32_t height, double stride)
{
    RgbImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.at(x, y) = figureAt(x, y, stride);
    RgbImage outlined = image;
    const auto isKey = [&](int x, int y) {
        return x < 0 || y < 0 || x >= int(width) || y >= int(height) || image.at(x, y) == SPRITE_KEY;
    };
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (!isKey(int(x), int(y)) && (isKey(int(x) - 1, int(y)) || isKey(int(x) + 1, int(y)) ||
                                           isKey(int(x), int(y) - 1) || isKey(int(x), int(y) + 1)))
                outlined.at(x, y) = SPRITE_OUTLINE;
    for (const std::uint32_t eyeX : EYE_LEFT_COLUMNS)
        for (std::uint32_t y = EYE_TOP; y < EYE_TOP + EYE_SIZE; ++y)
            for (std::uint32_t x = eyeX; x < eyeX + EYE_SIZE; ++x)
                outlined.at(x, y) = BLACK;
    return outlined;
}

RgbImage keyedSprite(std::uint32_t width, std::uint32_t height, picgen::Rng& /*rng*/)
{
    return keyedFigure(width, height, 0);
}

// A sheet of the figure walking, a frame of FIGURE_WIDTH after another, its
// boots swinging up to LONGEST_STRIDE pixels forward and back over the sheet.
constexpr double LONGEST_STRIDE = 4;

RgbImage walkingFrames(std::uint32_t width, std::uint32_t height, picgen::Rng& /*rng*/)
{
    constexpr double TWO_PI = 6.283185307179586;
    const std::uint32_t frames = width / FIGURE_WIDTH;
    RgbImage sheet(width, height);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const RgbImage figure = keyedFigure(FIGURE_WIDTH, height, LONGEST_STRIDE * std::sin(TWO_PI * frame / frames));
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < FIGURE_WIDTH; ++x)
                sheet.at(frame * FIGURE_WIDTH + x, y) = figure.at(x, y);
    }
    return sheet;
}

// A fine texture: a few sine waves of random direction and period summed,
// each colour channel its own mix of them, with a little grain on top.
constexpr int TEXTURE_WAVES = 4;
constexpr double SHORTEST_PERIOD = 4, LONGEST_PERIOD = 24;  // in pixels
constexpr double WAVE_AMPLITUDE = 22;                       // per wave and channel, in channel steps
constexpr double GRAIN = 10;                                // grain from -GRAIN/2 to +GRAIN/2
constexpr Rgb TEXTURE_BASE{140, 110, 80};                   // a brown between the waves

struct Wave {
    double kx, ky, phase;
    std::array<double, 3> weights;  // red, green, blue
};

RgbImage texture(std::uint32_t width, std::uint32_t height, picgen::Rng& rng)
{
    constexpr double TWO_PI = 6.283185307179586;
    std::array<Wave, TEXTURE_WAVES> waves{};
    for (Wave& wave : waves) {
        const double angle = rng.unit() * TWO_PI;
        const double period = SHORTEST_PERIOD + rng.unit() * (LONGEST_PERIOD - SHORTEST_PERIOD);
        wave.kx = std::cos(angle) * TWO_PI / period;
        wave.ky = std::sin(angle) * TWO_PI / period;
        wave.phase = rng.unit() * TWO_PI;
        for (double& weight : wave.weights)
            weight = 0.5 + rng.unit();
    }
    RgbImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::array<double, 3> sum{double(TEXTURE_BASE.r), double(TEXTURE_BASE.g), double(TEXTURE_BASE.b)};
            for (const Wave& wave : waves) {
                const double value = WAVE_AMPLITUDE * std::sin(wave.kx * x + wave.ky * y + wave.phase);
                for (int c = 0; c < 3; ++c)
                    sum[c] += value * wave.weights[c];
            }
            for (double& c : sum)
                c += (rng.unit() - 0.5) * GRAIN;
            image.at(x, y) = {channel(sum[0]), channel(sum[1]), channel(sum[2])};
        }
    return image;
}

// ---------------------------------------------------------------- the cases

using Painter = RgbImage (*)(std::uint32_t, std::uint32_t, picgen::Rng&);

struct MustFind {
    const char* name;
    Painter paint;
    std::uint16_t format;
    std::uint32_t width, height;
    FillerKind before, after;
};

// Noise on one side of each at least; code or compressed data on the other
// side of some, so that their edges meet more than one kind of filler.
const MustFind CASES[] = {
    {"SmoothGradient", smoothGradient, FMT_RGB_5_5_6, 320, 200, FillerKind::Noise, FillerKind::Noise},
    {"OutlinedShapes", outlinedShapes, FMT_CRY_8_8, 160, 96, FillerKind::Noise, FillerKind::Code},
    {"TextOnWhite", textOnWhite, FMT_PAL_8, 200, 40, FillerKind::Noise, FillerKind::Compressed},
    {"KeyedSprite", keyedSprite, FMT_RGB_5_5_6, 48, 64, FillerKind::Code, FillerKind::Noise},
    {"KeyedSprite", keyedSprite, FMT_RGB_8_8_8_68K, 48, 64, FillerKind::Noise, FillerKind::Code},
    {"Texture", texture, FMT_RGB_8_8_8_GD, 128, 128, FillerKind::Compressed, FillerKind::Noise},
    {"WalkingFrames", walkingFrames, FMT_RGB_5_5_6, 6 * FIGURE_WIDTH, 64, FillerKind::Noise, FillerKind::Code},
};

// The seed of every fixture's filler and random pictures.
constexpr std::uint64_t FIXTURE_SEED = 2024;

struct Fixture {
    std::vector<std::uint8_t> bytes;
    std::uint32_t pictureOffset = 0;     // of the picture's first byte
    std::uint32_t firstNotPlainRow = 0;  // the first row not all of one value
};

// The first row of `picture` (rows of `rowBytes`) whose pixels are not all
// alike: below a plain margin, where a picture's own rows begin to show.
std::uint32_t firstRowNotPlain(std::span<const std::uint8_t> picture, std::size_t rowBytes, std::size_t pixelBytes)
{
    const std::size_t rows = picture.size() / rowBytes;
    for (std::size_t r = 0; r < rows; ++r) {
        const auto row = picture.subspan(r * rowBytes, rowBytes);
        for (std::size_t at = pixelBytes; at < rowBytes; at += pixelBytes)
            if (!std::equal(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(pixelBytes),
                            row.begin() + static_cast<std::ptrdiff_t>(at)))
                return static_cast<std::uint32_t>(r);
    }
    return 0;
}

Fixture plant(const MustFind& c)
{
    picgen::Rng rng(FIXTURE_SEED);
    Fixture fixture;
    fixture.bytes.resize(FILLER_BYTES);
    picgen::writeFiller(c.before, fixture.bytes, rng);
    fixture.bytes.resize((fixture.bytes.size() + PICTURE_ALIGNMENT - 1) / PICTURE_ALIGNMENT * PICTURE_ALIGNMENT, 0);
    fixture.pictureOffset = static_cast<std::uint32_t>(fixture.bytes.size());
    const std::vector<std::uint8_t> picture = picgen::encodePicture(c.format, c.paint(c.width, c.height, rng));
    fixture.bytes.insert(fixture.bytes.end(), picture.begin(), picture.end());
    const std::size_t pixelBytes = picgen::sourceBytesOf(c.format);
    fixture.firstNotPlainRow = firstRowNotPlain(picture, std::size_t{c.width} * pixelBytes, pixelBytes);
    const std::size_t afterAt = fixture.bytes.size();
    fixture.bytes.resize(afterAt + FILLER_BYTES);
    picgen::writeFiller(c.after, std::span(fixture.bytes).subspan(afterAt), rng);
    return fixture;
}

// CrY 8-8 and 8-7, and RGB 5-5-6 and 5-5-5, read the same bytes as nearly
// the same picture: either of a pair names the picture's format.
std::uint16_t twinOf(std::uint16_t format)
{
    switch (format) {
    case FMT_CRY_8_8:
        return FMT_CRY_8_7;
    case FMT_CRY_8_7:
        return FMT_CRY_8_8;
    case FMT_RGB_5_5_6:
        return FMT_RGB_5_5_5;
    case FMT_RGB_5_5_5:
        return FMT_RGB_5_5_6;
    default:
        return format;
    }
}

std::uint32_t firstByteOf(const ImageHit& hit)
{
    return hit.skad / 3 * findFormat(hit.format)->sourceBytes;
}

// The hit is the picture: its width, its format or the twin, and its first
// row within a row of the picture's, or of its first row that is not plain
// (below a margin of rows of one value, where the picture begins to show).
bool isThePicture(const ImageHit& hit, const MustFind& c, const Fixture& fixture)
{
    if (hit.width != c.width || (hit.format != c.format && hit.format != twinOf(c.format)))
        return false;
    const long long rowBytes = static_cast<long long>(c.width) * picgen::sourceBytesOf(c.format);
    const long long first = firstByteOf(hit);
    const long long notPlain = fixture.pictureOffset + fixture.firstNotPlainRow * rowBytes;
    return std::llabs(first - fixture.pictureOffset) <= rowBytes || std::llabs(first - notPlain) <= rowBytes;
}

std::string caseName(const MustFind& c)
{
    return std::string(c.name) + " " + std::string(findFormat(c.format)->cliName) + " " + std::to_string(c.width) +
           "x" + std::to_string(c.height);
}

// gtest names a failing case by this rather than by its bytes.
void PrintTo(const MustFind& c, std::ostream* out)
{
    *out << caseName(c);
}

std::string listed(const std::vector<ImageHit>& hits)
{
    if (hits.empty())
        return " nothing";
    std::string text;
    for (const ImageHit& hit : hits) {
        char line[112];
        std::snprintf(line, sizeof line, "\n  rom 0x%x %s %ux%u %.3f%s", firstByteOf(hit),
                      findFormat(hit.format)->cliName.data(), hit.width, hit.rows, hit.score,
                      hit.secondReading ? " (second reading)" : "");
        text += line;
    }
    return text;
}

// How many of the best widths a failure shows: enough to see where the
// picture's own width came, if near the top.
constexpr std::size_t WIDTHS_SHOWN = 5;

class MustFindPictures : public ::testing::TestWithParam<MustFind> { };

TEST_P(MustFindPictures, AreFoundAtTheirWidthInTheirFormatFromTheirFirstRow)
{
    const MustFind& c = GetParam();
    const Fixture fixture = plant(c);
    const std::vector<ImageHit> hits = scanImages(fixture.bytes);
    EXPECT_TRUE(
        std::any_of(hits.begin(), hits.end(), [&](const ImageHit& hit) { return isThePicture(hit, c, fixture); }))
        << caseName(c) << " at rom 0x" << std::hex << fixture.pictureOffset << std::dec << "; found:" << listed(hits);
}

// Ranked where the picture begins to show: a view whose first rows are all
// one value has nothing there to line up.
TEST_P(MustFindPictures, HaveTheirWidthRankedFirstWhereTheyBeginToShow)
{
    const MustFind& c = GetParam();
    const Fixture fixture = plant(c);
    const std::uint32_t pixel =
        fixture.pictureOffset / picgen::sourceBytesOf(c.format) + fixture.firstNotPlainRow * c.width;
    const std::uint32_t skad = pixel * 3;
    const std::vector<WidthScore> ranked = rankWidths(fixture.bytes, c.format, skad);
    ASSERT_FALSE(ranked.empty()) << caseName(c);
    std::string best;
    for (std::size_t i = 0; i < std::min(WIDTHS_SHOWN, ranked.size()); ++i)
        best += " " + std::to_string(ranked[i].width) + " (" + std::to_string(ranked[i].score) + ")";
    EXPECT_EQ(ranked.front().width, c.width) << caseName(c) << "; ranked first:" << best;
}

std::string testName(const ::testing::TestParamInfo<MustFind>& info)
{
    std::string name = std::string(info.param.name) + "_" + std::string(findFormat(info.param.format)->cliName) + "_" +
                       std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(PlainPictures, MustFindPictures, ::testing::ValuesIn(CASES), testName);

}  // namespace
}  // namespace cartscope
