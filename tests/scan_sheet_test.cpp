// A sheet of animation frames side by side, found at one frame's width, is
// refitted to the whole sheet's width; pictures that only look periodic are not.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/pixel_format.h"
#include "picture_generator.h"
#include "scan/families.h"
#include "scan/image_scan.h"
#include "scan/merge.h"
#include "scan/sheet.h"

namespace cartscope {
namespace {

constexpr std::uint32_t FRAME_WIDTH = 40, FRAME_HEIGHT = 48, FRAMES = 6;
constexpr std::uint16_t FORMAT = FMT_RGB_5_5_6;
constexpr std::uint32_t PIXEL_BYTES = 2;
// Noise before the picture, a whole number of pixels.
constexpr std::uint32_t BEFORE = 4096;

// A camera panning across a scene: each frame shows it a few pixels further
// on, as a game's sheet of animation frames shows a figure moving a little.
constexpr std::uint32_t PAN = 3;

// Frames of `frameWidth` side by side, frame i cut from `scene` from
// `offsets[i]` pixels in.
picgen::RgbImage framesCutFrom(const picgen::RgbImage& scene, std::uint32_t frameWidth,
                               const std::vector<std::uint32_t>& offsets)
{
    const auto frames = static_cast<std::uint32_t>(offsets.size());
    picgen::RgbImage sheet(frameWidth * frames, scene.height);
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        for (std::uint32_t y = 0; y < scene.height; ++y)
            for (std::uint32_t x = 0; x < frameWidth; ++x)
                sheet.at(frame * frameWidth + x, y) = scene.at(x + offsets[frame], y);
    return sheet;
}

// Offsets of `frames` frames, each PAN pixels further on.
std::vector<std::uint32_t> panning(std::uint32_t frames)
{
    std::vector<std::uint32_t> offsets(frames);
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        offsets[frame] = PAN * frame;
    return offsets;
}

picgen::RgbImage panningSheet()
{
    picgen::Rng rng(7);
    const picgen::RgbImage scene =
        picgen::makePicture(picgen::PictureKind::Photographic, FRAME_WIDTH + PAN * FRAMES, FRAME_HEIGHT, rng);
    return framesCutFrom(scene, FRAME_WIDTH, panning(FRAMES));
}

std::vector<std::uint8_t> planted(const picgen::RgbImage& picture)
{
    picgen::Rng rng(11);
    std::vector<std::uint8_t> rom(BEFORE);
    picgen::writeFiller(picgen::FillerKind::Noise, rom, rng);
    const std::vector<std::uint8_t> bytes = picgen::encodePicture(FORMAT, picture);
    rom.insert(rom.end(), bytes.begin(), bytes.end());
    const std::size_t end = rom.size();
    rom.resize(end + BEFORE);
    picgen::writeFiller(picgen::FillerKind::Noise, std::span(rom).subspan(end), rng);
    return rom;
}

// The hit the search makes of `rows` rows of `width` from `romBegin`.
scan::Hit hitAt(std::uint32_t romBegin, std::uint32_t width, std::uint32_t rows)
{
    scan::Hit hit;
    hit.view = {romBegin / PIXEL_BYTES * 3, FORMAT, width, rows, 1.0, false};
    hit.romBegin = romBegin;
    hit.romEnd = romBegin + width * rows * PIXEL_BYTES;
    return hit;
}

TEST(RefitToSheet, ASheetFoundAtItsFrameWidthTakesTheWholeSheetsWidth)
{
    const std::vector<std::uint8_t> rom = planted(panningSheet());
    const scan::Hit sheet = scan::refitToSheet(rom, hitAt(BEFORE, FRAME_WIDTH, FRAMES * FRAME_HEIGHT));
    EXPECT_EQ(sheet.view.width, FRAME_WIDTH * FRAMES);
    EXPECT_EQ(sheet.view.rows, FRAME_HEIGHT);
    EXPECT_EQ(sheet.romBegin, BEFORE);
    EXPECT_EQ(sheet.view.skad, BEFORE / PIXEL_BYTES * 3);
}

TEST(RefitToSheet, ASheetFoundFromALaterFrameStartsAtItsFirstFrame)
{
    const std::vector<std::uint8_t> rom = planted(panningSheet());
    const std::uint32_t thirdFrame = BEFORE + 2 * FRAME_WIDTH * PIXEL_BYTES;
    const scan::Hit sheet = scan::refitToSheet(rom, hitAt(thirdFrame, FRAME_WIDTH, FRAMES * FRAME_HEIGHT - 2));
    EXPECT_EQ(sheet.view.width, FRAME_WIDTH * FRAMES);
    EXPECT_EQ(sheet.romBegin, BEFORE);
}

TEST(RefitToSheet, ASheetFoundFromInsideAFrameTakesTheWholeSheetsWidth)
{
    // A view that begins after a sprite's plain ground begins inside a
    // frame: each of its rows holds the end of one frame and the start of
    // the next, and the first frame's rows are split between two rows.
    picgen::Rng rng(7);
    const picgen::RgbImage figure =
        picgen::makePicture(picgen::PictureKind::Sprite, FRAME_WIDTH + PAN * FRAMES, FRAME_HEIGHT, rng);
    const std::vector<std::uint8_t> rom = planted(framesCutFrom(figure, FRAME_WIDTH, panning(FRAMES)));
    const std::uint32_t inside = 25, sheetRowBytes = FRAME_WIDTH * FRAMES * PIXEL_BYTES;
    const scan::Hit found = hitAt(BEFORE + inside * PIXEL_BYTES, FRAME_WIDTH, FRAMES * FRAME_HEIGHT - 1);
    const scan::Hit sheet = scan::refitToSheet(rom, found);
    EXPECT_EQ(sheet.view.width, FRAME_WIDTH * FRAMES);
    EXPECT_LE(sheet.romBegin, BEFORE + sheetRowBytes);
    EXPECT_GE(sheet.romBegin + sheetRowBytes, BEFORE);
}

TEST(RefitToSheet, ASheetFoundFromAFewRowsOfFramesTakesTheWholeSheetsWidthOnceItsRowsAreTakenIn)
{
    // Too few rows at the frame's width for the frames to show, until the
    // rows above and below the view are taken in.
    const std::vector<std::uint8_t> rom = planted(panningSheet());
    const std::uint32_t rows = FRAME_HEIGHT / 4,
                        middle = BEFORE + FRAMES * FRAME_HEIGHT / 2 * FRAME_WIDTH * PIXEL_BYTES;
    ASSERT_EQ(scan::refitToSheet(rom, hitAt(middle, FRAME_WIDTH, rows)).view.width, FRAME_WIDTH);
    const scan::Hit sheet = scan::refitted(rom, hitAt(middle, FRAME_WIDTH, rows), scan::familyTasks({FORMAT}));
    EXPECT_EQ(sheet.view.width, FRAME_WIDTH * FRAMES);
}

// A figure walking three or four pixels a frame to one side and back, so that its
// last frame shows it where the first does. The same row of the frame before
// saves little, a step to the side; the first frame's row, coded from the
// last frame's row above it, saves more than the rest.
constexpr std::uint32_t WALK_FRAMES = 8;
constexpr std::uint32_t WALK[WALK_FRAMES] = {0, 3, 6, 9, 12, 8, 4, 0};

picgen::RgbImage walkingSheet()
{
    picgen::Rng rng(7);
    const picgen::RgbImage figure =
        picgen::makePicture(picgen::PictureKind::Sprite, FRAME_WIDTH + WALK[4], FRAME_HEIGHT, rng);
    return framesCutFrom(figure, FRAME_WIDTH, {std::begin(WALK), std::end(WALK)});
}

TEST(RefitToSheet, ASheetWhoseFirstFramesSaveMostTakesTheWholeSheetsWidth)
{
    const std::vector<std::uint8_t> rom = planted(walkingSheet());
    const scan::Hit sheet = scan::refitToSheet(rom, hitAt(BEFORE, FRAME_WIDTH, WALK_FRAMES * FRAME_HEIGHT));
    EXPECT_EQ(sheet.view.width, FRAME_WIDTH * WALK_FRAMES);
    EXPECT_EQ(sheet.view.rows, FRAME_HEIGHT);
}

// Frames as narrow as a font's glyphs, 16 of them 10 pixels wide to a line.
constexpr std::uint32_t GLYPH_WIDTH = 10, GLYPH_HEIGHT = 32, GLYPHS = 16;

TEST(RefitToSheet, FramesAsNarrowAsAGlyphTakeTheWholeSheetsWidth)
{
    picgen::Rng rng(7);
    const picgen::RgbImage scene =
        picgen::makePicture(picgen::PictureKind::Photographic, GLYPH_WIDTH + PAN * GLYPHS, GLYPH_HEIGHT, rng);
    const std::vector<std::uint8_t> rom = planted(framesCutFrom(scene, GLYPH_WIDTH, panning(GLYPHS)));
    const scan::Hit sheet = scan::refitToSheet(rom, hitAt(BEFORE, GLYPH_WIDTH, GLYPHS * GLYPH_HEIGHT));
    EXPECT_EQ(sheet.view.width, GLYPH_WIDTH * GLYPHS);
    EXPECT_EQ(sheet.romBegin, BEFORE);
}

// Lines of glyphs one below the other, as a font stores them: each line's
// glyphs above a row of the ground, where the lines meet.
constexpr std::uint32_t LINE_GLYPH_ROWS = 11, LINES = 8;
constexpr picgen::Rgb GROUND{0, 255, 0};

picgen::RgbImage linesOfGlyphs()
{
    picgen::Rng rng(9);
    const std::uint32_t width = GLYPH_WIDTH * GLYPHS, lineRows = LINE_GLYPH_ROWS + 1;
    picgen::RgbImage font(width, lineRows * LINES);
    for (std::uint32_t line = 0; line < LINES; ++line) {
        const picgen::RgbImage glyphs =
            picgen::makePicture(picgen::PictureKind::Photographic, width, LINE_GLYPH_ROWS, rng);
        for (std::uint32_t x = 0; x < width; ++x) {
            font.at(x, line * lineRows) = GROUND;
            for (std::uint32_t y = 0; y < LINE_GLYPH_ROWS; ++y)
                font.at(x, line * lineRows + 1 + y) = glyphs.at(x, y);
        }
    }
    return font;
}

TEST(TakeInLinesOfFrames, AFontFoundFromSomeOfItsLinesTakesInTheOthers)
{
    const picgen::RgbImage font = linesOfGlyphs();
    const std::vector<std::uint8_t> rom = planted(font);
    const std::uint32_t rowBytes = font.width * PIXEL_BYTES, lineRows = LINE_GLYPH_ROWS + 1;
    // From the second row of the third line, for three lines.
    const scan::Hit found = hitAt(BEFORE + (2 * lineRows + 1) * rowBytes, font.width, 3 * lineRows);
    const scan::Hit taken = scan::takeInLinesOfFrames(rom, found);
    EXPECT_LE(taken.romBegin, BEFORE + rowBytes);
    EXPECT_GE(taken.romBegin + rowBytes, BEFORE);
    EXPECT_GE(taken.romEnd, BEFORE + LINES * lineRows * rowBytes - rowBytes);
    EXPECT_LE(taken.romEnd, BEFORE + LINES * lineRows * rowBytes + rowBytes);
    EXPECT_EQ(taken.view.width, found.view.width);
}

TEST(TakeInLinesOfFrames, RowsAreNotTakenInPastThePicture)
{
    // A photograph whose rows happen to dip every 31 rows (at t 4.1): the
    // lines taken in must stop at its rows.
    picgen::Rng rng(3);
    const std::uint32_t width = 64, rows = 200, rowBytes = width * PIXEL_BYTES;
    const picgen::RgbImage photograph = picgen::makePicture(picgen::PictureKind::Photographic, width, rows, rng);
    const std::vector<std::uint8_t> rom = planted(photograph);
    const scan::Hit found = hitAt(BEFORE + 50 * rowBytes, width, 100);
    const scan::Hit taken = scan::takeInLinesOfFrames(rom, found);
    EXPECT_GE(taken.romBegin + rowBytes, BEFORE);
    EXPECT_LE(taken.romEnd, BEFORE + (rows + 1) * rowBytes);
    EXPECT_LE(taken.romBegin, found.romBegin);
    EXPECT_GE(taken.romEnd, found.romEnd);
}

// At a sheet's first row its frames line up at one frame's width as well as
// at the whole sheet's; the sheet's comes first, as the scan refits it.
TEST(RankWidthsOfSheets, TheWholeSheetsWidthComesFirstAtItsFirstRow)
{
    const struct {
        const char* name;
        std::uint64_t seed;
        picgen::PictureKind kind;
        std::uint32_t frameWidth, height, pan, frames;
    } cases[] = {
        {"a ground of seven tiles alike", 1, picgen::PictureKind::Photographic, 16, 16, 0, 7},
        {"three frames a pixel apart", 6, picgen::PictureKind::Photographic, 32, 60, 1, 3},
        {"seven shapes alike", 7, picgen::PictureKind::Shapes, 50, 60, 0, 7},
    };
    for (const auto& c : cases) {
        picgen::Rng rng(c.seed);
        const picgen::RgbImage scene = picgen::makePicture(c.kind, c.frameWidth + c.pan * c.frames, c.height, rng);
        std::vector<std::uint32_t> offsets(c.frames);
        for (std::uint32_t frame = 0; frame < c.frames; ++frame)
            offsets[frame] = c.pan * frame;
        const picgen::RgbImage sheet = framesCutFrom(scene, c.frameWidth, offsets);
        const std::vector<WidthScore> ranked = rankWidths(planted(sheet), FORMAT, BEFORE / PIXEL_BYTES * 3);
        ASSERT_FALSE(ranked.empty()) << c.name;
        EXPECT_EQ(ranked.front().width, sheet.width) << c.name;
    }
}

// Pictures that are not sheets keep the width they were found at.
struct NotASheet {
    const char* name;
    picgen::RgbImage picture;
    std::uint32_t width;
};

// A photograph interlaced: every other row darker, so those rows save less
// every second row, as the first frame's rows of a sheet of two would.
picgen::RgbImage interlaced()
{
    picgen::Rng rng(5);
    picgen::RgbImage picture = picgen::makePicture(picgen::PictureKind::Photographic, 120, 160, rng);
    for (std::uint32_t y = 1; y < picture.height; y += 2)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            picgen::Rgb& p = picture.at(x, y);
            p = {std::uint8_t(p.r / 2), std::uint8_t(p.g / 2), std::uint8_t(p.b / 2)};
        }
    return picture;
}

TEST(RefitToSheet, PicturesThatAreNoSheetsKeepTheirWidth)
{
    picgen::Rng rng(3);
    const NotASheet cases[] = {
        {"one frame alone", picgen::makePicture(picgen::PictureKind::Sprite, FRAME_WIDTH, FRAME_HEIGHT, rng),
         FRAME_WIDTH},
        {"a photograph", picgen::makePicture(picgen::PictureKind::Photographic, 64, 200, rng), 64},
        {"shapes", picgen::makePicture(picgen::PictureKind::Shapes, 48, 240, rng), 48},
        {"an interlaced photograph", interlaced(), 120},
    };
    for (const NotASheet& c : cases) {
        const std::vector<std::uint8_t> rom = planted(c.picture);
        const scan::Hit hit = hitAt(BEFORE, c.width, c.picture.height);
        const scan::Hit refitted = scan::refitToSheet(rom, hit);
        EXPECT_EQ(refitted.view.width, c.width) << c.name;
        EXPECT_EQ(refitted.romBegin, BEFORE) << c.name;
    }
}

}  // namespace
}  // namespace cartscope
