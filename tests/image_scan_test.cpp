#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/pixel_format.h"
#include "picture_generator.h"
#include "scan/examine.h"
#include "scan/extent.h"
#include "scan/families.h"
#include "scan/format_choice.h"
#include "scan/image_scan.h"
#include "scan/refit.h"
#include "scan/scan_code_length.h"
#include "scan/scan_dither.h"
#include "scan/scan_smooth.h"
#include "scan/signed_samples.h"

namespace cartscope {
namespace {

using picgen::FillerKind;
using picgen::PictureKind;

// One piece of a test ROM: filler of some kind, or a picture.
struct Piece {
    bool picture = false;
    FillerKind filler = FillerKind::Noise;
    std::uint32_t fillerBytes = 0;
    PictureKind kind = PictureKind::Photographic;
    std::uint16_t format = 0;
    std::uint32_t width = 0, height = 0;
    int ditherLevels = 0;  // reduced by an ordered dither to this many levels, unless 0
};

Piece filler(FillerKind kind, std::uint32_t bytes)
{
    Piece p;
    p.filler = kind;
    p.fillerBytes = bytes;
    return p;
}

Piece picture(PictureKind kind, std::uint16_t format, std::uint32_t width, std::uint32_t height)
{
    Piece p;
    p.picture = true;
    p.kind = kind;
    p.format = format;
    p.width = width;
    p.height = height;
    return p;
}

Piece dithered(PictureKind kind, std::uint16_t format, std::uint32_t width, std::uint32_t height, int levels)
{
    Piece p = picture(kind, format, width, height);
    p.ditherLevels = levels;
    return p;
}

// The pieces one after another, pictures at multiples of 8 bytes.
struct TestRom {
    std::vector<std::uint8_t> bytes;
    std::vector<picgen::PlantedPicture> pictures;
};

TestRom layOut(const std::vector<Piece>& pieces, std::uint64_t seed)
{
    picgen::Rng rng(seed);
    TestRom rom;
    for (const Piece& piece : pieces) {
        if (!piece.picture) {
            const std::size_t at = rom.bytes.size();
            rom.bytes.resize(at + piece.fillerBytes);
            picgen::writeFiller(piece.filler, std::span(rom.bytes).subspan(at), rng);
            continue;
        }
        rom.bytes.resize((rom.bytes.size() + 7) / 8 * 8, 0x5A);
        picgen::RgbImage image = picgen::makePicture(piece.kind, piece.width, piece.height, rng);
        if (piece.ditherLevels > 0)
            picgen::orderedDither(image, piece.ditherLevels);
        const auto encoded = picgen::encodePicture(piece.format, image);
        rom.pictures.push_back(
            {static_cast<std::uint32_t>(rom.bytes.size()), piece.format, piece.width, piece.height, piece.kind});
        rom.bytes.insert(rom.bytes.end(), encoded.begin(), encoded.end());
    }
    return rom;
}

std::uint32_t skadOf(const picgen::PlantedPicture& p)
{
    return p.romOffset / picgen::sourceBytesOf(p.format) * 3;
}

std::string describe(const picgen::PlantedPicture& p)
{
    return std::string(findFormat(p.format)->cliName) + " " + std::string(picgen::kindName(p.kind)) + " " +
           std::to_string(p.width) + "x" + std::to_string(p.height);
}

// The bytes around a picture of a generated ROM, `margin` on either side,
// with that picture alone planted in them.
TestRom sliceAround(std::uint64_t seed, std::size_t index, std::size_t margin = 30000)
{
    const picgen::GeneratedRom generated = picgen::generateRom(seed);
    const picgen::PlantedPicture& planted = generated.pictures.at(index);
    const std::size_t from = planted.romOffset - std::min<std::size_t>(planted.romOffset, margin);
    const std::size_t to = std::min(generated.bytes.size(), std::size_t{planted.romOffset} + planted.bytes() + margin);
    TestRom rom;
    rom.bytes.assign(generated.bytes.begin() + from, generated.bytes.begin() + to);
    rom.pictures.push_back(planted);
    rom.pictures.back().romOffset -= from;
    return rom;
}

// A picture of a generated ROM: its seed, its place among the pictures, and
// what it is.
struct PlantedAt {
    std::uint64_t seed;
    std::size_t index;
    const char* description;
    std::size_t margin = 30000;  // bytes of the ROM around it that a test scans
};
constexpr std::size_t WHOLE_ROM = std::size_t{4} << 20;

// Whether two formats decode these bytes to the same pixels (CrY 8-8 and
// 8-7 for even intensities, RGB 5-5-6 and 5-5-5 for even greens).
bool decodeAlike(std::span<const std::uint8_t> bytes, std::uint16_t a, std::uint16_t b)
{
    const PixelFormatInfo* first = findFormat(a);
    const PixelFormatInfo* second = findFormat(b);
    if (first->sourceBytes != second->sourceBytes)
        return false;
    std::vector<std::uint8_t> one(bytes.size() / first->sourceBytes * 3), other(one.size());
    first->decode(bytes, one);
    second->decode(bytes, other);
    return one == other;
}

// A hit shows the planted picture: its format (or one that decodes its
// bytes alike), its width, and its first row within a row of the truth.
bool shows(const ImageHit& hit, const picgen::PlantedPicture& p, std::span<const std::uint8_t> rom)
{
    const std::uint32_t size = picgen::sourceBytesOf(p.format);
    if (hit.width != p.width)
        return false;
    if (hit.format != p.format && !decodeAlike(rom.subspan(p.romOffset, p.bytes()), p.format, hit.format))
        return false;
    const long long first = static_cast<long long>(hit.skad / 3) * size;
    return std::llabs(first - p.romOffset) <= static_cast<long long>(p.width) * size;
}

// The ROM bytes a hit covers.
std::pair<std::uint64_t, std::uint64_t> bytesOf(const ImageHit& hit)
{
    const std::uint32_t size = findFormat(hit.format)->sourceBytes;
    const std::uint64_t first = std::uint64_t{hit.skad} / 3 * size;
    return {first, first + std::uint64_t{hit.width} * hit.rows * size};
}

std::string listed(const std::vector<ImageHit>& hits)
{
    std::string text;
    for (const ImageHit& hit : hits) {
        char line[96];
        std::snprintf(line, sizeof line, "\n  rom 0x%llx %s %ux%u %.3f",
                      static_cast<unsigned long long>(bytesOf(hit).first), findFormat(hit.format)->cliName.data(),
                      hit.width, hit.rows, hit.score);
        text += line;
    }
    return text;
}

// One picture alone between noise and 68000-like code.
TestRom betweenNoiseAndCode(const Piece& piece, std::uint32_t fillerBytes, std::uint64_t seed)
{
    return layOut({filler(FillerKind::Noise, fillerBytes), piece, filler(FillerKind::Code, fillerBytes)}, seed);
}

// Whether one of `hits` shows the ROM's one picture; what was found when not.
::testing::AssertionResult showsThePicture(const std::vector<ImageHit>& hits, const TestRom& rom)
{
    const picgen::PlantedPicture& planted = rom.pictures.front();
    if (std::any_of(hits.begin(), hits.end(), [&](const ImageHit& hit) { return shows(hit, planted, rom.bytes); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(planted) << "; found:" << listed(hits);
}

// Whether rankWidths names the width of the ROM's one picture first, at its first row.
::testing::AssertionResult ranksItsWidthFirst(const TestRom& rom)
{
    const picgen::PlantedPicture& planted = rom.pictures.front();
    const std::vector<WidthScore> ranked = rankWidths(rom.bytes, planted.format, skadOf(planted));
    if (!ranked.empty() && ranked.front().width == planted.width)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(planted) << " ranked "
                                         << (ranked.empty() ? std::string("nothing")
                                                            : std::to_string(ranked.front().width))
                                         << " first";
}

// Cases that scan a whole generated ROM end in this, so that they can be run
// together: each ROM is then scanned once, however many cases look at it.
constexpr const char* IN_THE_WHOLE_ROM = "InTheWholeRom";

std::string plantedName(const ::testing::TestParamInfo<PlantedAt>& info)
{
    return "Seed" + std::to_string(info.param.seed) + "Picture" + std::to_string(info.param.index) +
           (info.param.margin == WHOLE_ROM ? IN_THE_WHOLE_ROM : "");
}

// What a scan of the whole ROM of `seed` finds; scanned on the first call
// for that seed. A generated ROM is made the same for the same seed.
const std::vector<ImageHit>& wholeRomHits(std::uint64_t seed, std::span<const std::uint8_t> bytes)
{
    static std::map<std::uint64_t, std::vector<ImageHit>> scanned;
    const auto [at, added] = scanned.try_emplace(seed);
    if (added)
        at->second = scanImages(bytes);
    return at->second;
}

// A picture of a generated ROM that a change to the scan was made for,
// scanned with the bytes around it.
class PlantedPictures : public ::testing::TestWithParam<PlantedAt> {
protected:
    TestRom slice() const
    {
        TestRom rom = sliceAround(GetParam().seed, GetParam().index, GetParam().margin);
        EXPECT_EQ(describe(rom.pictures[0]), GetParam().description);
        return rom;
    }
};

TEST_P(PlantedPictures, AreFoundInTheirFormatAtTheirWidthFromTheirFirstRow)
{
    const TestRom rom = slice();
    if (GetParam().margin == WHOLE_ROM)
        EXPECT_TRUE(showsThePicture(wholeRomHits(GetParam().seed, rom.bytes), rom));
    else
        EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

class PlantedWidths : public PlantedPictures { };

TEST_P(PlantedWidths, AreRankedFirst)
{
    EXPECT_TRUE(ranksItsWidthFirst(slice()));
}

// A test name for a picture piece: kind, format, size and dither levels.
std::string pieceName(const ::testing::TestParamInfo<Piece>& info)
{
    std::string name = std::string(picgen::kindName(info.param.kind)) + "_" +
                       std::string(findFormat(info.param.format)->cliName) + "_" + std::to_string(info.param.width) +
                       "x" + std::to_string(info.param.height);
    if (info.param.ditherLevels > 0)
        name += "_" + std::to_string(info.param.ditherLevels) + "_levels";
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// ---------------------------------------------------------------- the generator

TEST(PictureGenerator, IsTheSameForTheSameSeedAndPlantsWhereItSays)
{
    picgen::RomRecipe recipe;
    recipe.romBytes = 1 << 20;
    recipe.pictures = 6;
    const picgen::GeneratedRom one = picgen::generateRom(11, recipe), again = picgen::generateRom(11, recipe);
    EXPECT_EQ(one.bytes, again.bytes);
    EXPECT_NE(one.bytes, picgen::generateRom(12, recipe).bytes);

    ASSERT_FALSE(one.pictures.empty());
    std::uint64_t previousEnd = 0;
    for (const picgen::PlantedPicture& p : one.pictures) {
        EXPECT_EQ(p.romOffset % 8, 0u);
        EXPECT_GE(p.romOffset, previousEnd + 256) << "pictures are apart";
        EXPECT_LE(std::uint64_t{p.romOffset} + p.bytes(), one.bytes.size());
        EXPECT_GE(p.width, recipe.minWidth);
        EXPECT_LE(p.width, recipe.maxWidth);
        EXPECT_GE(p.height, recipe.minHeight);
        previousEnd = p.romOffset + p.bytes();
    }
}

TEST(PictureGenerator, EncodesColoursAsEachFormatDecodesThem)
{
    picgen::RgbImage image(3, 1);
    image.at(0, 0) = {248, 0, 0};
    image.at(1, 0) = {0, 252, 0};
    image.at(2, 0) = {0, 0, 248};
    const struct {
        std::uint16_t format;
        int tolerance;
    } cases[] = {{FMT_RGB_5_5_6, 0},    {FMT_RGB_5_5_5, 4}, {FMT_RGB_8_8_8_68K, 0},
                 {FMT_RGB_8_8_8_GD, 0}, {FMT_CRY_8_8, 40},  {FMT_CRY_8_7, 40}};
    for (const auto& c : cases) {
        const auto bytes = picgen::encodePicture(c.format, image);
        std::vector<std::uint8_t> decoded(9);
        findFormat(c.format)->decode(bytes, decoded);
        for (std::uint32_t x = 0; x < 3; ++x) {
            const picgen::Rgb want = image.at(x, 0);
            EXPECT_NEAR(decoded[x * 3 + 2], want.r, c.tolerance) << c.format << " pixel " << x;
            EXPECT_NEAR(decoded[x * 3 + 1], want.g, c.tolerance) << c.format << " pixel " << x;
            EXPECT_NEAR(decoded[x * 3 + 0], want.b, c.tolerance) << c.format << " pixel " << x;
        }
    }
    const auto grey = picgen::encodePicture(FMT_PAL_8, image);
    EXPECT_EQ(grey, (std::vector<std::uint8_t>{75, 148, 28}));
}

// ---------------------------------------------------------------- widths

class RankWidths : public ::testing::TestWithParam<Piece> { };

TEST_P(RankWidths, NameThePlantedWidthFirst)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 4096, 3);
    const picgen::PlantedPicture& planted = rom.pictures.front();
    const std::vector<WidthScore> ranked = rankWidths(rom.bytes, planted.format, skadOf(planted));
    ASSERT_EQ(ranked.size(), SCAN_MAX_WIDTH);
    EXPECT_EQ(ranked.front().width, planted.width) << describe(planted);
    EXPECT_GE(ranked.front().score, CONFIDENT_WIDTH_SCORE) << describe(planted);
}

INSTANTIATE_TEST_SUITE_P(PlantedPictures, RankWidths,
                         ::testing::Values(picture(PictureKind::Photographic, FMT_PAL_8, 100, 60),
                                           picture(PictureKind::Shapes, FMT_RGB_5_5_6, 200, 50),
                                           picture(PictureKind::Sprite, FMT_CRY_8_8, 64, 48),
                                           picture(PictureKind::Photographic, FMT_RGB_8_8_8_68K, 120, 40),
                                           picture(PictureKind::Gradient, FMT_RGB_5_5_5, 90, 64),
                                           picture(PictureKind::Photographic, FMT_CRY_8_7, 37, 70),
                                           picture(PictureKind::Shapes, FMT_RGB_8_8_8_GD, 512, 24)),
                         pieceName);

// The scan reads these pictures of flat shapes a pixel or two narrower than
// they are; their rows, coded from the row above, save clearly more at the
// width the notches rank first, their own.
TEST(RankWidthsOf, PicturesTheScanReadsAPixelOffAtTheWidthTheirRowsSaveMostAt)
{
    for (const Piece& piece :
         {picture(PictureKind::Shapes, FMT_CRY_8_8, 120, 120),
          picture(PictureKind::Shapes, FMT_RGB_8_8_8_68K, 175, 120), picture(PictureKind::Shapes, FMT_PAL_8, 352, 120)})
        EXPECT_TRUE(ranksItsWidthFirst(betweenNoiseAndCode(piece, 4096, 5)));
}

TEST(RankWidthsOf, DataWithoutPicturesHasNoConfidentWidth)
{
    const struct {
        FillerKind kind;
        std::uint16_t format;
    } cases[] = {{FillerKind::Noise, FMT_PAL_8},   {FillerKind::Noise, FMT_RGB_5_5_6},
                 {FillerKind::Zeros, FMT_CRY_8_8}, {FillerKind::Constant, FMT_RGB_8_8_8_68K},
                 {FillerKind::Code, FMT_CRY_8_8},  {FillerKind::Compressed, FMT_PAL_8}};
    for (const auto& [kind, format] : cases) {
        const TestRom rom = layOut({filler(kind, 65536)}, 5);
        const std::vector<WidthScore> ranked = rankWidths(rom.bytes, format, 3000);
        ASSERT_FALSE(ranked.empty());
        EXPECT_LT(ranked.front().score, CONFIDENT_WIDTH_SCORE)
            << "filler " << int(kind) << " in format " << format << " at width " << ranked.front().width;
    }
}

TEST(RankWidthsOf, NothingToRankWithoutADecoderOrPastTheData)
{
    const std::vector<std::uint8_t> rom(65536, 0x33);
    EXPECT_TRUE(rankWidths(rom, FMT_PAL_4, 0).empty());
    EXPECT_TRUE(rankWidths(rom, 0, 0).empty());
    for (const std::uint32_t skad : {65536u * 3, 0xFFFFFFFFu}) {
        const std::vector<WidthScore> ranked = rankWidths(rom, FMT_PAL_8, skad);
        ASSERT_EQ(ranked.size(), SCAN_MAX_WIDTH);
        EXPECT_EQ(ranked.front().score, 0.0);
    }
}

// ---------------------------------------------------------------- scanning

// Pictures of every decodable format and of most kinds, among every kind of filler.
TestRom mixedRom()
{
    return layOut({filler(FillerKind::Noise, 20000), picture(PictureKind::Photographic, FMT_RGB_5_5_6, 120, 48),
                   filler(FillerKind::Code, 30000), picture(PictureKind::Shapes, FMT_CRY_8_8, 150, 40),
                   filler(FillerKind::Zeros, 12000), picture(PictureKind::Sprite, FMT_PAL_8, 64, 48),
                   filler(FillerKind::Compressed, 30000), picture(PictureKind::Photographic, FMT_RGB_8_8_8_68K, 80, 40),
                   filler(FillerKind::Constant, 9000), picture(PictureKind::Sprite, FMT_RGB_5_5_5, 160, 30),
                   filler(FillerKind::Noise, 16000), picture(PictureKind::Photographic, FMT_CRY_8_7, 70, 50),
                   filler(FillerKind::Code, 20000), picture(PictureKind::Gradient, FMT_RGB_8_8_8_GD, 100, 36),
                   filler(FillerKind::Compressed, 20000)},
                  21);
}

class ScanImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rom = new TestRom(mixedRom());
        hits = new std::vector<ImageHit>(scanImages(rom->bytes));
    }
    static void TearDownTestSuite()
    {
        delete rom;
        delete hits;
    }
    static TestRom* rom;
    static std::vector<ImageHit>* hits;
};
TestRom* ScanImages::rom = nullptr;
std::vector<ImageHit>* ScanImages::hits = nullptr;

TEST_F(ScanImages, FindsEachPlantedPictureInItsFormatAndWidth)
{
    for (const picgen::PlantedPicture& p : rom->pictures) {
        const bool found =
            std::any_of(hits->begin(), hits->end(), [&](const ImageHit& hit) { return shows(hit, p, rom->bytes); });
        EXPECT_TRUE(found) << describe(p) << " at 0x" << std::hex << p.romOffset << std::dec
                           << "; found:" << listed(*hits);
    }
}

TEST_F(ScanImages, ReportsNothingOnFillPaddingNoiseCodeOrCompressedData)
{
    for (const ImageHit& hit : *hits) {
        const std::uint64_t first = bytesOf(hit).first;
        const std::uint64_t end = bytesOf(hit).second;
        const bool onAPicture = std::any_of(rom->pictures.begin(), rom->pictures.end(), [&](const auto& p) {
            const std::uint64_t overlap =
                std::min<std::uint64_t>(end, p.romOffset + p.bytes()) - std::max<std::uint64_t>(first, p.romOffset);
            return end > p.romOffset && first < p.romOffset + p.bytes() && overlap * 2 >= end - first;
        });
        EXPECT_TRUE(onAPicture) << std::hex << "0x" << hit.skad << " " << findFormat(hit.format)->cliName << " "
                                << std::dec << hit.width << "x" << hit.rows;
    }
}

bool overlapping(const ImageHit& a, const ImageHit& b)
{
    const auto [first, end] = bytesOf(a);
    const auto [otherFirst, otherEnd] = bytesOf(b);
    return first < otherEnd && otherFirst < end;
}

TEST_F(ScanImages, ReportsEachRegionOnceBestFirst)
{
    for (std::size_t i = 0; i < hits->size(); ++i) {
        if (i > 0) {
            EXPECT_GE((*hits)[i - 1].score, (*hits)[i].score);
        }
        for (std::size_t j = i + 1; j < hits->size(); ++j) {
            if (!(*hits)[j].secondReading) {
                EXPECT_FALSE(overlapping((*hits)[i], (*hits)[j])) << "hits " << i << " and " << j << " overlap";
            }
        }
    }
}

TEST_F(ScanImages, ReadsReportedBytesAgainAfterEveryFirstReading)
{
    const auto second = std::find_if(hits->begin(), hits->end(), [](const ImageHit& hit) { return hit.secondReading; });
    ASSERT_NE(second, hits->end()) << "no second readings in" << listed(*hits);
    for (auto it = second; it != hits->end(); ++it) {
        EXPECT_TRUE(it->secondReading) << "a first reading after a second one";
        EXPECT_TRUE(std::any_of(hits->begin(), second, [&](const ImageHit& first) { return overlapping(first, *it); }))
            << "a second reading of bytes no first reading covers";
        EXPECT_TRUE(std::none_of(hits->begin(), it, [&](const ImageHit& before) {
            return before.format == it->format && before.width == it->width && before.skad == it->skad;
        })) << "a view listed twice";
    }
}

// A picture found in pieces as well as whole is reported once among the
// first readings: the pieces, kept before the whole view was seen, give way
// to it, and do not push other pictures out of the results.
TEST(ScanImagesOf, APictureFoundInPiecesOnce)
{
    const picgen::GeneratedRom rom = picgen::generateRom(69);
    const std::vector<ImageHit> hits = scanImages(rom.bytes);
    const picgen::PlantedPicture& inPieces = rom.pictures[5];
    ASSERT_EQ(describe(inPieces), "rgb888-68k shapes 313x76");
    const std::uint64_t begin = inPieces.romOffset, end = begin + inPieces.bytes();
    EXPECT_EQ(std::count_if(hits.begin(), hits.end(),
                            [&](const ImageHit& hit) {
                                const auto [first, last] = bytesOf(hit);
                                return !hit.secondReading && first < end && begin < last;
                            }),
              1)
        << listed(hits);
    // Nor do two views alike, one grown over the other when its first rows were found.
    for (std::size_t i = 0; i < hits.size(); ++i)
        for (std::size_t j = i + 1; j < hits.size(); ++j) {
            EXPECT_FALSE(hits[i].format == hits[j].format && hits[i].width == hits[j].width &&
                         overlapping(hits[i], hits[j]))
                << "hits " << i << " and " << j << " overlap" << listed(hits);
        }
    const picgen::PlantedPicture& crowdedOut = rom.pictures[4];
    EXPECT_EQ(describe(crowdedOut), "cry87 photographic 173x230");
    EXPECT_TRUE(
        std::any_of(hits.begin(), hits.end(), [&](const ImageHit& hit) { return shows(hit, crowdedOut, rom.bytes); }));
}

// Bytes of 32-bit pixels, whose unused byte keeps one value, read as pixels
// of one or two bytes can show a dither pattern, or a checkerboard: in a
// wide gradient the rows of half a pixel row take turns in sign much as a
// dither's do. They are still reported in their own format.
INSTANTIATE_TEST_SUITE_P(UnusedByteNotANarrowerDither, PlantedPictures,
                         ::testing::Values(PlantedAt{121, 8, "rgb888-68k gradient 634x183"},
                                           PlantedAt{37, 7, "rgb888-gd shapes 18x88"}),
                         plantedName);

// Narrow rows of noise next to a 32-bit picture can line up with it by
// chance; their unused byte does not keep the picture's value.
INSTANTIATE_TEST_SUITE_P(NoiseAroundThirtyTwoBitPictures, PlantedPictures,
                         ::testing::Values(PlantedAt{27, 0, "rgb888-68k photographic 12x75", 200000},
                                           PlantedAt{47, 3, "rgb888-gd gradient 26x27", 100000},
                                           PlantedAt{60, 0, "rgb888-gd gradient 25x35", 100000}),
                         plantedName);

// A blank byte in every four is the unused byte of 32-bit pixels, even where
// the bytes code shorter read as pixels of one or two bytes.
INSTANTIATE_TEST_SUITE_P(ThirtyTwoBitPicturesReadNarrow, PlantedPictures,
                         ::testing::Values(PlantedAt{26, 4, "rgb888-68k gradient 74x141"},
                                           PlantedAt{22, 0, "rgb888-gd sprite 11x78"},
                                           PlantedAt{28, 8, "rgb888-gd sprite 17x63"}),
                         plantedName);

// A dithered picture of an odd width lines up best four rows at a time,
// where it can pass for wider pixels; its rows' steps tell its own width.
INSTANTIATE_TEST_SUITE_P(OddWidthDithers, PlantedPictures,
                         ::testing::Values(PlantedAt{21, 12, "rgb556 dithered 11x31"},
                                           PlantedAt{32, 0, "pal8 dithered 27x92"},
                                           PlantedAt{49, 10, "cry87 dithered 61x18"}),
                         plantedName);

// `widths` tells such a width from the first rows of the view.
INSTANTIATE_TEST_SUITE_P(OddWidthDithers, PlantedWidths,
                         ::testing::Values(PlantedAt{21, 12, "rgb556 dithered 11x31"},
                                           PlantedAt{53, 2, "pal8 dithered 71x43"},
                                           PlantedAt{56, 6, "rgb888-gd dithered 17x17"}),
                         plantedName);

// Rows of a checkered picture an odd number apart take turns in sign too,
// and a width a few pixels off matches nearly as well: the narrowest valley
// of the match is the picture's width.
INSTANTIATE_TEST_SUITE_P(
    CheckeredWidths, PlantedPictures,
    ::testing::Values(PlantedAt{17, 3, "rgb556 dithered 268x9"}, PlantedAt{18, 2, "rgb888-68k dithered 44x151"},
                      PlantedAt{23, 0, "pal8 dithered 8x185"}, PlantedAt{46, 1, "cry88 dithered 90x46"},
                      PlantedAt{50, 13, "pal8 dithered 26x62"}, PlantedAt{59, 0, "rgb888-68k dithered 278x70"}),
    plantedName);

// Dithered pixels code shortest at a width of a few periods of their
// pattern; that tells nothing of the picture's width.
INSTANTIATE_TEST_SUITE_P(DitheredViewStarts, PlantedWidths,
                         ::testing::Values(PlantedAt{17, 8, "cry87 dithered 371x46"},
                                           PlantedAt{47, 10, "rgb555 dithered 347x49"}),
                         plantedName);

// A photograph of a few rows whose notches line up best at half its width,
// where the scan finds nothing convincing: its rows, coded from the row
// above, save most at its own width.
INSTANTIATE_TEST_SUITE_P(FewRowsBySaving, PlantedWidths,
                         ::testing::Values(PlantedAt{35, 9, "rgb888-68k photographic 26x10"}), plantedName);

// A dithered 32-bit picture read as narrower pixels shows a checkerboard
// or a dither as well; its blank unused byte tells its own format.
INSTANTIATE_TEST_SUITE_P(ThirtyTwoBitDithers, PlantedPictures,
                         ::testing::Values(PlantedAt{23, 1, "rgb888-gd dithered 390x15"},
                                           PlantedAt{43, 12, "rgb888-gd dithered 128x59"},
                                           PlantedAt{51, 11, "rgb888-gd dithered 41x92"}),
                         plantedName);

// ...even where only the narrower pixels' dither was found. What is found
// there depends on the bytes far around them, so these scan the whole ROM.
INSTANTIATE_TEST_SUITE_P(ThirtyTwoBitDithersFoundNarrow, PlantedPictures,
                         ::testing::Values(PlantedAt{32, 2, "rgb888-68k dithered 11x64", WHOLE_ROM},
                                           PlantedAt{39, 12, "rgb888-68k dithered 15x99", WHOLE_ROM}),
                         plantedName);

// A 32-bit picture found from a pixel or two before its first row does not
// pass for a dither of one- or two-byte pixels four rows at a time.
INSTANTIATE_TEST_SUITE_P(ThirtyTwoBitPicturesFoundEarly, PlantedPictures,
                         ::testing::Values(PlantedAt{22, 7, "rgb888-gd gradient 86x23"},
                                           PlantedAt{25, 0, "rgb888-68k gradient 597x38"}),
                         plantedName);

// Flat colours and dithers code about as short in CrY as in RGB 5-5-x;
// their colours tell which: a CrY pixel's intensity byte is mostly high.
INSTANTIATE_TEST_SUITE_P(CryOrRgbByColours, PlantedPictures,
                         ::testing::Values(PlantedAt{41, 7, "cry88 shapes 112x131"},
                                           PlantedAt{49, 0, "cry88 shapes 315x156"},
                                           PlantedAt{42, 6, "cry88 shapes 206x116"},
                                           PlantedAt{50, 9, "rgb556 shapes 484x150"},
                                           PlantedAt{15, 1, "cry87 sprite 252x108"}),
                         plantedName);

// A dither shows as clearly in either; which reading of it is found first
// depends on the bytes far around it, so these scan the whole ROM.
INSTANTIATE_TEST_SUITE_P(DitheredCryOrRgbByColours, PlantedPictures,
                         ::testing::Values(PlantedAt{36, 6, "rgb556 dithered 212x48", WHOLE_ROM},
                                           PlantedAt{40, 12, "cry88 dithered 31x79", WHOLE_ROM},
                                           PlantedAt{18, 8, "rgb555 dithered 149x182", WHOLE_ROM}),
                         plantedName);

// 16-bit dithers at odd widths were dropped as smooth 32-bit pixels read
// narrow; the even and odd pixels of a dither take the same values.
INSTANTIATE_TEST_SUITE_P(SixteenBitDithersNotWiderPixels, PlantedPictures,
                         ::testing::Values(PlantedAt{32, 9, "rgb555 dithered 18x153"},
                                           PlantedAt{52, 8, "rgb555 dithered 55x231"},
                                           PlantedAt{55, 6, "cry87 dithered 49x26"},
                                           PlantedAt{115, 7, "cry87 dithered 78x61"}),
                         plantedName);

// A dither reduces each channel to a few levels: a CrY dither's intensity
// byte takes few values, an RGB one's red, green and blue do.
INSTANTIATE_TEST_SUITE_P(DitheredCryOrRgbByLevels, PlantedPictures,
                         ::testing::Values(PlantedAt{4, 11, "cry87 dithered 555x36"},
                                           PlantedAt{77, 0, "rgb556 dithered 88x15"},
                                           PlantedAt{37, 11, "cry87 dithered 56x36", WHOLE_ROM}),
                         plantedName);

// A dither found in one of the two 16-bit families alone is still read in
// the other when its levels or pure colours say so.
INSTANTIATE_TEST_SUITE_P(DitherFoundInTheOtherSixteenBitFamily, PlantedPictures,
                         ::testing::Values(PlantedAt{20, 3, "rgb556 dithered 145x78"},
                                           PlantedAt{153, 2, "cry88 dithered 177x12"},
                                           PlantedAt{102, 9, "cry88 dithered 427x94", WHOLE_ROM}),
                         plantedName);

// A one-byte dither read in 16-bit pixels shows a dither too, with two of
// its rows in each 16-bit row; it is the narrower reading that holds.
INSTANTIATE_TEST_SUITE_P(OneByteDithersNotReadInTwoRows, PlantedPictures,
                         ::testing::Values(PlantedAt{14, 2, "pal8 dithered 20x105", WHOLE_ROM},
                                           PlantedAt{75, 7, "pal8 dithered 78x165", WHOLE_ROM}),
                         plantedName);

// Found first in 16-bit pixels, where its dither shows with two of its rows
// in each 16-bit row, a one-byte dither is still read in its own rows.
INSTANTIATE_TEST_SUITE_P(OneByteDithersFoundInTwoRows, PlantedPictures,
                         ::testing::Values(PlantedAt{53, 10, "pal8 dithered 34x60", WHOLE_ROM},
                                           PlantedAt{96, 11, "pal8 dithered 144x52"}),
                         plantedName);

// 32-bit pixels leave one byte at one value. Where that byte varies, the
// bytes are read in another format, whichever codes them shortest.
INSTANTIATE_TEST_SUITE_P(NoThirtyTwoBitPixelsWithoutAnUnusedByte, PlantedPictures,
                         ::testing::Values(PlantedAt{99, 11, "cry88 dithered 145x41"},
                                           PlantedAt{112, 4, "rgb556 photographic 23x194", WHOLE_ROM}),
                         plantedName);

// A wide gradient's rows line up about as well several pixels to either
// side of its width; only at its own width do its rows show where they end.
INSTANTIATE_TEST_SUITE_P(WideGradientsAtTheirRowEnds, PlantedPictures,
                         ::testing::Values(PlantedAt{86, 10, "rgb888-68k gradient 292x52"},
                                           PlantedAt{139, 10, "rgb555 gradient 291x44"}),
                         plantedName);

// A 32-bit dither of a few levels repeats every four pixels, and its bytes
// line up in rows of a few 32-bit pixels in any format; where they leave a
// blank byte in every four, its own width is the one its steps show.
INSTANTIATE_TEST_SUITE_P(ThirtyTwoBitDithersNotReadInTheirPeriod, PlantedPictures,
                         ::testing::Values(PlantedAt{46, 12, "rgb888-gd dithered 31x14"},
                                           PlantedAt{141, 0, "rgb888-gd dithered 11x239"},
                                           PlantedAt{26, 0, "rgb888-gd dithered 27x24", WHOLE_ROM}),
                         plantedName);

// A line across a picture of flat colours breaks off its rows for a row or
// two; the rows above it go on from those below.
INSTANTIATE_TEST_SUITE_P(RowsTakenInAcrossALine, PlantedPictures,
                         ::testing::Values(PlantedAt{96, 4, "rgb556 shapes 125x67"},
                                           PlantedAt{109, 13, "rgb556 shapes 30x152"}),
                         plantedName);

// A picture lines up two or four rows at a time too, and read in pixels of
// another size it may line up only so; its own width is the half or the
// quarter whose rows line up nearly as well.
INSTANTIATE_TEST_SUITE_P(NotTwoOrFourRowsAtATime, PlantedPictures,
                         ::testing::Values(PlantedAt{118, 5, "cry88 photographic 123x12"},
                                           PlantedAt{135, 12, "cry87 photographic 19x102"},
                                           PlantedAt{94, 2, "cry88 gradient 10x173"},
                                           PlantedAt{110, 10, "pal8 shapes 34x25"},
                                           PlantedAt{53, 6, "pal8 photographic 30x231", WHOLE_ROM}),
                         plantedName);

// Dithers of colours near one of their levels, whose dots differ from the
// pixel below and to the side nearly as often as from the one below.
INSTANTIATE_TEST_SUITE_P(DithersOfColoursNearALevel, PlantedPictures,
                         ::testing::Values(PlantedAt{5, 4, "rgb888-gd dithered 15x37"},
                                           PlantedAt{107, 13, "rgb888-gd dithered 259x53"},
                                           PlantedAt{112, 10, "cry87 dithered 566x58"},
                                           PlantedAt{126, 0, "rgb888-68k dithered 8x19"},
                                           PlantedAt{137, 8, "pal8 dithered 57x17"}),
                         plantedName);

// A dithered picture's width and first rows are told from the blocks that
// show its pattern clearly, not from those that barely do.
INSTANTIATE_TEST_SUITE_P(DithersToldFromTheirClearBlocks, PlantedPictures,
                         ::testing::Values(PlantedAt{47, 2, "rgb888-68k dithered 85x121", WHOLE_ROM}), plantedName);

// Pictures dithered to a few levels, too small for the blocks the dither
// search looks at.
INSTANTIATE_TEST_SUITE_P(
    SmallDithersOfFewLevels, PlantedPictures,
    ::testing::Values(PlantedAt{5, 12, "cry87 dithered 63x9"}, PlantedAt{8, 10, "pal8 dithered 8x26"},
                      PlantedAt{6, 0, "rgb888-gd dithered 10x11"}, PlantedAt{21, 5, "rgb556 dithered 18x13"},
                      PlantedAt{36, 4, "cry88 dithered 19x11"}, PlantedAt{56, 1, "rgb888-68k dithered 22x8"},
                      PlantedAt{92, 2, "rgb555 dithered 141x10"}),
    plantedName);

// ...told without the fill, noise or code that the stretch of few values
// took in around them.
INSTANTIATE_TEST_SUITE_P(
    SmallDithersWithoutTheirSurround, PlantedPictures,
    ::testing::Values(PlantedAt{14, 11, "cry88 dithered 13x11"}, PlantedAt{34, 1, "cry87 dithered 9x15"},
                      PlantedAt{37, 12, "rgb888-gd dithered 42x9"}, PlantedAt{86, 13, "rgb888-68k dithered 8x20"},
                      PlantedAt{88, 7, "cry87 dithered 13x10"}, PlantedAt{118, 9, "pal8 dithered 34x10"}),
    plantedName);

// ...and told as one stretch across their flat parts, or a few rows of
// more levels.
INSTANTIATE_TEST_SUITE_P(SmallDithersAcrossTheirFlatParts, PlantedPictures,
                         ::testing::Values(PlantedAt{43, 5, "cry87 dithered 541x10"},
                                           PlantedAt{85, 13, "pal8 dithered 237x52", WHOLE_ROM}),
                         plantedName);

// Where the results leave room, other readings of the reported bytes
// follow: a picture whose first reading is in the other 16-bit family,
// where both code about as short...
INSTANTIATE_TEST_SUITE_P(SecondReadingsInTheOtherFamily, PlantedPictures,
                         ::testing::Values(PlantedAt{25, 3, "rgb556 shapes 412x38"},
                                           PlantedAt{124, 2, "cry88 shapes 279x85"},
                                           PlantedAt{146, 0, "cry87 dithered 82x97"}),
                         plantedName);

// ...or at a width or in a format that the search found too, which lost to
// the first reading.
INSTANTIATE_TEST_SUITE_P(SecondReadingsTheSearchFound, PlantedPictures,
                         ::testing::Values(PlantedAt{19, 6, "rgb888-68k shapes 13x33"},
                                           PlantedAt{28, 2, "rgb888-gd shapes 52x61"},
                                           PlantedAt{59, 1, "rgb888-gd photographic 11x73"},
                                           PlantedAt{95, 3, "cry87 gradient 16x87"}),
                         plantedName);

// A few flat colours code about as short in CrY as in RGB 5-5-x. Read as
// CrY, the colours of a picture give some colour bytes far more often than
// others, and high intensities far more often than low ones.
INSTANTIATE_TEST_SUITE_P(FlatColoursCryOrRgbByLikelyColours, PlantedPictures,
                         ::testing::Values(PlantedAt{26, 2, "cry87 shapes 134x26"},
                                           PlantedAt{48, 9, "rgb556 shapes 223x72"},
                                           PlantedAt{60, 11, "rgb555 shapes 515x212"},
                                           PlantedAt{102, 2, "cry88 shapes 97x108"}),
                         plantedName);

// Where the colours hardly tell, a graded ground or soft edges do: in the
// picture's own format its pixels step by a little, in the other they jump.
INSTANTIATE_TEST_SUITE_P(FlatColoursCryOrRgbBySmallSteps, PlantedPictures,
                         ::testing::Values(PlantedAt{34, 9, "rgb555 shapes 429x28"},
                                           PlantedAt{65, 3, "cry87 shapes 40x23"},
                                           PlantedAt{121, 3, "cry87 shapes 58x70"},
                                           PlantedAt{142, 5, "rgb555 shapes 175x84"}),
                         plantedName);

// A view found in a few rows of flat colours may be a pixel off its width
// until it has taken in the rest of its rows, where the changes line up at
// its own width only.
INSTANTIATE_TEST_SUITE_P(FlatColoursRefittedOnceWhole, PlantedPictures,
                         ::testing::Values(PlantedAt{120, 13, "cry87 shapes 62x26", WHOLE_ROM},
                                           PlantedAt{92, 6, "rgb888-gd shapes 11x9", WHOLE_ROM}),
                         plantedName);

// A dither is looked for in blocks of a fixed size; where a picture of about
// a block's size straddles two of them, neither shows the pattern, but a
// block half a block on does (in pixels of one or two bytes, whose blocks
// also hold a 32-bit dither's two rows read narrow).
INSTANTIATE_TEST_SUITE_P(DithersAcrossTwoBlocks, PlantedPictures,
                         ::testing::Values(PlantedAt{98, 1, "rgb555 dithered 354x12"},
                                           PlantedAt{18, 12, "cry88 dithered 353x9", WHOLE_ROM},
                                           PlantedAt{47, 10, "rgb555 dithered 347x49", WHOLE_ROM},
                                           PlantedAt{114, 6, "rgb555 dithered 61x226", WHOLE_ROM},
                                           PlantedAt{89, 6, "rgb556 dithered 18x92", WHOLE_ROM}),
                         plantedName);

// Views of a dither may begin or end up to a row off it, in bytes whose
// colours would outweigh its few: only the rows inside tell. Two of these
// met another reading only among the whole ROM's bytes.
INSTANTIATE_TEST_SUITE_P(DitherColoursFromInnerRows, PlantedPictures,
                         ::testing::Values(PlantedAt{42, 4, "cry88 dithered 12x83", WHOLE_ROM},
                                           PlantedAt{108, 11, "cry88 dithered 157x25"},
                                           PlantedAt{112, 2, "cry88 dithered 222x239", WHOLE_ROM},
                                           PlantedAt{145, 11, "cry88 dithered 610x128"}),
                         plantedName);

// Rows two apart have nearly the same dither thresholds as rows four apart,
// and where a picture changes from row to row they line up better.
INSTANTIATE_TEST_SUITE_P(DithersLinedUpTwoRowsOn, PlantedPictures,
                         ::testing::Values(PlantedAt{13, 5, "cry87 dithered 26x237"},
                                           PlantedAt{41, 11, "cry88 dithered 275x96"},
                                           PlantedAt{92, 10, "cry88 dithered 315x202"},
                                           PlantedAt{100, 2, "cry88 dithered 505x97"},
                                           PlantedAt{137, 6, "rgb888-gd dithered 337x233"}),
                         plantedName);

// Flat colours line up at any width in their flat rows; where they change,
// at shapes' upright edges and a graded ground's steps, at their own only.
// Two of these were found at another width only among the whole ROM's bytes.
INSTANTIATE_TEST_SUITE_P(FlatColoursByTheirChanges, PlantedPictures,
                         ::testing::Values(PlantedAt{26, 3, "rgb888-gd shapes 282x11", WHOLE_ROM},
                                           PlantedAt{55, 12, "rgb556 shapes 34x10"},
                                           PlantedAt{58, 9, "pal8 gradient 398x17", WHOLE_ROM}),
                         plantedName);

// Smoothed for finding, a picture of many colours may line up as well a
// pixel to the side; pixel by pixel, it lines up best at its own width.
// Three of these were found a pixel off only among the whole ROM's bytes.
INSTANTIATE_TEST_SUITE_P(ManyColoursAtTheirOwnWidth, PlantedPictures,
                         ::testing::Values(PlantedAt{23, 9, "cry88 photographic 17x56", WHOLE_ROM},
                                           PlantedAt{29, 8, "cry88 photographic 225x52"},
                                           PlantedAt{45, 10, "cry87 photographic 87x122", WHOLE_ROM},
                                           PlantedAt{42, 0, "rgb888-gd gradient 27x25", WHOLE_ROM},
                                           PlantedAt{97, 11, "rgb888-gd gradient 62x136"}),
                         plantedName);

// Smooth pictures line up about as well a pixel or two to the side of their
// width; only at their own width do their rows' ends fall in one place.
INSTANTIATE_TEST_SUITE_P(WidthsWhereTheRowsEnd, PlantedPictures,
                         ::testing::Values(PlantedAt{31, 3, "rgb888-68k gradient 36x15", WHOLE_ROM},
                                           PlantedAt{78, 13, "rgb556 gradient 73x23"},
                                           PlantedAt{126, 8, "cry88 gradient 39x56"},
                                           PlantedAt{137, 1, "rgb888-gd gradient 19x24", WHOLE_ROM},
                                           PlantedAt{141, 10, "cry88 photographic 481x206", WHOLE_ROM}),
                         plantedName);

// A smooth picture of few changes along the row codes hardly shorter at its
// width than at any other, but the step from each row's end to the next
// row's start shows its width.
INSTANTIATE_TEST_SUITE_P(SmoothPicturesByTheirRowEnds, PlantedPictures,
                         ::testing::Values(PlantedAt{58, 7, "rgb555 gradient 475x12"},
                                           PlantedAt{145, 13, "rgb555 gradient 580x21"},
                                           PlantedAt{120, 8, "rgb556 gradient 181x9"}),
                         plantedName);

// CrY's colour byte is a point on a 16 x 16 grid: a colour one row down it
// is as near as one a column across, though the byte differs by 16.
INSTANTIATE_TEST_SUITE_P(
    CryColoursOnTheirGrid, PlantedPictures,
    ::testing::Values(PlantedAt{3, 8, "cry87 sprite 52x16"}, PlantedAt{11, 5, "cry87 sprite 223x37"},
                      PlantedAt{63, 5, "cry87 shapes 114x62"}, PlantedAt{81, 2, "cry87 gradient 581x240"},
                      PlantedAt{112, 3, "cry87 dithered 159x94", WHOLE_ROM}, PlantedAt{113, 2, "cry88 shapes 97x11"}),
    plantedName);

// A sprite's clear surround is no reason to take in the zeros before it
// when they run on above where it was found: it starts after them.
INSTANTIATE_TEST_SUITE_P(SpritesAfterZeros, PlantedPictures,
                         ::testing::Values(PlantedAt{38, 7, "rgb555 sprite 33x21", WHOLE_ROM},
                                           PlantedAt{74, 3, "rgb888-68k sprite 40x50"},
                                           PlantedAt{81, 10, "pal8 sprite 28x69"},
                                           PlantedAt{121, 4, "pal8 sprite 11x108"},
                                           PlantedAt{137, 0, "rgb556 sprite 65x21"}),
                         plantedName);

// A dither searched four rows at a time may begin in the fill before it by
// less than one of those rows; at its own width, it starts after the fill.
INSTANTIATE_TEST_SUITE_P(DithersAfterAFill, PlantedPictures,
                         ::testing::Values(PlantedAt{6, 6, "rgb556 dithered 115x91"},
                                           PlantedAt{8, 2, "cry88 dithered 124x99"},
                                           PlantedAt{47, 4, "cry87 dithered 34x123"},
                                           PlantedAt{131, 8, "cry88 dithered 112x26"},
                                           PlantedAt{153, 6, "rgb555 dithered 561x174"}),
                         plantedName);

// A picture's first rows, sparse shapes on a flat ground or a dither's
// finest steps, may line up too weakly to be found; they go on from the rows
// below them, most pixels close to theirs, and join the picture.
INSTANTIATE_TEST_SUITE_P(FirstRowsFoundLate, PlantedPictures,
                         ::testing::Values(PlantedAt{13, 1, "rgb888-gd shapes 192x30", WHOLE_ROM},
                                           PlantedAt{25, 11, "rgb888-gd shapes 81x30", WHOLE_ROM},
                                           PlantedAt{54, 5, "cry87 shapes 52x143", WHOLE_ROM},
                                           PlantedAt{72, 4, "rgb555 shapes 640x124", WHOLE_ROM},
                                           PlantedAt{122, 13, "rgb555 dithered 175x133", WHOLE_ROM}),
                         plantedName);

// A picture found a few rows early, in noise or code that fell in with its
// search, starts where its rows begin to go on into the next.
INSTANTIATE_TEST_SUITE_P(FoundInTheBytesBefore, PlantedPictures,
                         ::testing::Values(PlantedAt{30, 11, "rgb556 shapes 93x24", WHOLE_ROM},
                                           PlantedAt{70, 13, "rgb556 sprite 24x147", WHOLE_ROM},
                                           PlantedAt{104, 5, "rgb556 gradient 40x23", WHOLE_ROM},
                                           PlantedAt{118, 13, "cry88 photographic 40x41", WHOLE_ROM}),
                         plantedName);

// A dither's rows go on from those four rows on, which share its thresholds,
// more than from the next: so its first rows, found late, join it.
INSTANTIATE_TEST_SUITE_P(DitheredRowsFoundLate, PlantedPictures,
                         ::testing::Values(PlantedAt{5, 3, "pal8 dithered 525x195"},
                                           PlantedAt{70, 11, "cry87 dithered 31x232", WHOLE_ROM},
                                           PlantedAt{148, 12, "rgb556 dithered 614x192"}),
                         plantedName);

// So a dither found a few rows early, in noise or code, starts where its
// rows begin to go on into those four rows on.
INSTANTIATE_TEST_SUITE_P(DithersFoundInTheBytesBefore, PlantedPictures,
                         ::testing::Values(PlantedAt{3, 13, "rgb555 dithered 49x34", WHOLE_ROM},
                                           PlantedAt{18, 13, "rgb556 dithered 33x107", WHOLE_ROM},
                                           PlantedAt{113, 11, "cry87 dithered 25x35"}),
                         plantedName);

// A picture's last rows, like its first, may line up too weakly to be found;
// they go on from the rows above them and join it.
class WholePlantedPictures : public PlantedPictures { };

TEST_P(WholePlantedPictures, AreFoundToTheirLastRow)
{
    const TestRom rom = slice();
    const picgen::PlantedPicture& planted = rom.pictures.front();
    const std::vector<ImageHit> hits = scanImages(rom.bytes);
    const auto hit =
        std::find_if(hits.begin(), hits.end(), [&](const ImageHit& h) { return shows(h, planted, rom.bytes); });
    ASSERT_NE(hit, hits.end()) << describe(planted) << "; found:" << listed(hits);
    EXPECT_GE(bytesOf(*hit).second + std::uint64_t{planted.width} * picgen::sourceBytesOf(planted.format),
              std::uint64_t{planted.romOffset} + planted.bytes())
        << listed(hits);
}
INSTANTIATE_TEST_SUITE_P(LastRowsFoundLate, WholePlantedPictures,
                         ::testing::Values(PlantedAt{5, 1, "cry87 shapes 601x45"},
                                           PlantedAt{9, 13, "rgb888-gd shapes 323x99"},
                                           PlantedAt{15, 12, "rgb555 photographic 20x44"},
                                           PlantedAt{29, 11, "cry88 gradient 21x189"},
                                           PlantedAt{35, 6, "cry87 gradient 8x215"}),
                         plantedName);

// Rows of one colour at the top of a picture in pixels of two bytes are not
// a fill before it: a fill repeats one byte.
INSTANTIATE_TEST_SUITE_P(FlatTops, PlantedPictures,
                         ::testing::Values(PlantedAt{26, 7, "cry88 gradient 27x152"},
                                           PlantedAt{58, 3, "rgb556 gradient 90x226"}),
                         plantedName);

// Sprites of few rows code nearly as short, and line up nearly as well, a
// few pixels to either side of their width; their clear surround tells it.
const PlantedAt FLAT_SPRITES[] = {
    {15, 13, "rgb888-gd sprite 411x16"}, {40, 0, "cry87 sprite 141x9"}, {52, 7, "cry87 sprite 306x12"}};
INSTANTIATE_TEST_SUITE_P(FlatSprites, PlantedPictures, ::testing::ValuesIn(FLAT_SPRITES), plantedName);
INSTANTIATE_TEST_SUITE_P(FlatSprites, PlantedWidths, ::testing::ValuesIn(FLAT_SPRITES), plantedName);

// Gradients line up as well at two or three times their width, or a pixel
// or two to the side, in their first rows; the scan, which sees all their
// rows, tells their width, and `widths` ranks it first.
INSTANTIATE_TEST_SUITE_P(ScannedGradients, PlantedWidths,
                         ::testing::Values(PlantedAt{27, 4, "rgb556 gradient 55x230"},
                                           PlantedAt{53, 0, "rgb888-gd gradient 36x45"},
                                           PlantedAt{55, 9, "rgb888-68k gradient 121x219"}),
                         plantedName);

TEST(ScanImagesOf, DataWithoutPicturesYieldsNothing)
{
    const TestRom rom = layOut({filler(FillerKind::Zeros, 40000), filler(FillerKind::Noise, 120000),
                                filler(FillerKind::Constant, 30000), filler(FillerKind::Code, 120000),
                                filler(FillerKind::Compressed, 120000)},
                               8);
    EXPECT_TRUE(scanImages(rom.bytes).empty());
}

TEST(ScanImagesOf, TheFormatsAskedForAndNoMoreResultsThanTop)
{
    const TestRom rom =
        layOut({filler(FillerKind::Noise, 8000), picture(PictureKind::Sprite, FMT_PAL_8, 64, 48),
                filler(FillerKind::Noise, 8000), picture(PictureKind::Photographic, FMT_RGB_5_5_6, 120, 48),
                filler(FillerKind::Noise, 8000)},
               4);
    const struct {
        std::vector<std::uint16_t> formats;
        std::size_t top;
        std::set<std::uint16_t> allowed;
    } cases[] = {
        {{FMT_PAL_8}, 20, {FMT_PAL_8}},
        {{FMT_RGB_5_5_6, FMT_RGB_5_5_5}, 20, {FMT_RGB_5_5_6, FMT_RGB_5_5_5}},
        {{FMT_RGB_5_5_5}, 20, {FMT_RGB_5_5_5}},
        {{},
         1,
         {FMT_CRY_8_8, FMT_CRY_8_7, FMT_RGB_5_5_6, FMT_RGB_5_5_5, FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD, FMT_PAL_8}},
        {{FMT_PAL_1, 0, 7}, 20, {}},
    };
    for (const auto& c : cases) {
        ScanOptions options;
        options.formats = c.formats;
        options.top = c.top;
        const std::vector<ImageHit> hits = scanImages(rom.bytes, options);
        EXPECT_LE(hits.size(), c.top);
        // Second readings only fill room that first readings leave.
        if (c.top == 1 && !hits.empty()) {
            EXPECT_FALSE(hits.front().secondReading);
        }
        EXPECT_EQ(hits.empty(), c.allowed.empty());
        for (const ImageHit& hit : hits)
            EXPECT_TRUE(c.allowed.count(hit.format)) << hit.format;
    }
}

TEST(ScanImagesOf, OneWorkerFindsWhatTwoFind)
{
    const TestRom rom = layOut({filler(FillerKind::Code, 9000), picture(PictureKind::Shapes, FMT_CRY_8_8, 150, 40),
                                filler(FillerKind::Noise, 9000), picture(PictureKind::Sprite, FMT_PAL_8, 64, 48)},
                               6);
    ScanOptions one, two;
    one.threads = 1;
    two.threads = 2;
    const auto a = scanImages(rom.bytes, one), b = scanImages(rom.bytes, two);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].skad, b[i].skad);
        EXPECT_EQ(a[i].format, b[i].format);
        EXPECT_EQ(a[i].width, b[i].width);
        EXPECT_EQ(a[i].rows, b[i].rows);
    }
}

TEST(ScanImagesOf, AnyBytesOfAnySizeGiveViewsInsideTheData)
{
    picgen::Rng rng(99);
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{17}, std::size_t{4099}, std::size_t{70001}}) {
        std::vector<std::uint8_t> rom(size);
        for (std::uint8_t& byte : rom)
            byte = rng.below(4) == 0 ? 0 : rng.byte();
        for (const ImageHit& hit : scanImages(rom)) {
            EXPECT_GE(hit.width, SCAN_MIN_WIDTH);
            EXPECT_LE(hit.width, SCAN_MAX_WIDTH);
            EXPECT_LE(bytesOf(hit).second, size);
        }
        for (const std::uint16_t format : {FMT_CRY_8_7, FMT_RGB_8_8_8_GD, FMT_PAL_8})
            EXPECT_EQ(rankWidths(std::span(rom).first(std::min<std::size_t>(size, 4099)), format, 0).size(),
                      SCAN_MAX_WIDTH);
    }
}

// A view refitted to a fraction of its width, among many pictures and the
// bytes around them, is still no narrower than the narrowest width.
TEST(ScanImagesOf, ViewsAmongPicturesKeepToTheWidths)
{
    const picgen::GeneratedRom rom = picgen::generateRom(2);
    ScanOptions options;
    options.top = 100;
    for (const ImageHit& hit : scanImages(std::span(rom.bytes).subspan(4000000, 80000), options)) {
        EXPECT_GE(hit.width, SCAN_MIN_WIDTH);
        EXPECT_LE(hit.width, SCAN_MAX_WIDTH);
    }
}

TEST(ScanImagesOf, ReadsNoMoreThanTheViewerDoes)
{
    // Past 4 MiB the viewer sees nothing, so a picture there is not reported.
    std::vector<std::uint8_t> rom(romsize, 0);
    const TestRom tail = layOut({picture(PictureKind::Shapes, FMT_PAL_8, 128, 64)}, 2);
    rom.insert(rom.end(), tail.bytes.begin(), tail.bytes.end());
    ScanOptions options;
    options.formats = {FMT_PAL_8};
    EXPECT_TRUE(scanImages(rom, options).empty());
}

// ---------------------------------------------------------------- dithered pictures

// A picture reduced to a few levels by a 4 x 4 ordered dither lines up best
// at two or four times its width; it is still found, and named, at its own.
class DitheredPictures : public ::testing::TestWithParam<Piece> { };

TEST_P(DitheredPictures, AreFoundAtTheirOwnWidthAndFormat)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 30000, 12);
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

TEST_P(DitheredPictures, HaveTheirOwnWidthRankedFirst)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 4096, 12);
    EXPECT_TRUE(ranksItsWidthFirst(rom));
}

INSTANTIATE_TEST_SUITE_P(TwoToFourLevels, DitheredPictures,
                         ::testing::Values(dithered(PictureKind::Photographic, FMT_PAL_8, 120, 64, 2),
                                           dithered(PictureKind::Gradient, FMT_RGB_5_5_6, 48, 64, 2),
                                           dithered(PictureKind::Shapes, FMT_RGB_8_8_8_68K, 200, 40, 2),
                                           dithered(PictureKind::Photographic, FMT_CRY_8_8, 96, 60, 4),
                                           dithered(PictureKind::Photographic, FMT_RGB_8_8_8_GD, 333, 30, 2)),
                         pieceName);

// Reductions to many levels hardly show a dither pattern along the row, and
// their rows line up two at a time, in their own format or as pixels of
// twice as many bytes; the dither's checkerboard still tells their width.
class ManyLevelDithers : public ::testing::TestWithParam<Piece> { };

TEST_P(ManyLevelDithers, AreFoundAtTheirOwnWidthAndFormat)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 30000, 12);
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

INSTANTIATE_TEST_SUITE_P(SixToEightLevels, ManyLevelDithers,
                         ::testing::Values(dithered(PictureKind::Photographic, FMT_CRY_8_8, 240, 24, 8),
                                           dithered(PictureKind::Photographic, FMT_RGB_5_5_6, 382, 40, 8),
                                           dithered(PictureKind::Photographic, FMT_PAL_8, 600, 9, 6)),
                         pieceName);

// The colour and intensity bytes of CrY pixels read as 8-bit pixels take
// turns along the row; where a gradient's intensity crosses its colour,
// rows of half a CrY row take turns in sign much as a checkerboard's do.
TEST(CryGradients, AreNotTakenForADitherInBytes)
{
    const TestRom rom = betweenNoiseAndCode(picture(PictureKind::Gradient, FMT_CRY_8_8, 358, 31), 30000, 15);
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

// Viewed from its first row, such a picture's rows line up best two or four
// at a time; `widths` still names its own width first.
class ManyLevelDitherViews : public ::testing::TestWithParam<Piece> { };

TEST_P(ManyLevelDitherViews, HaveTheirOwnWidthRankedFirst)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 4096, 12);
    EXPECT_TRUE(ranksItsWidthFirst(rom));
}

INSTANTIATE_TEST_SUITE_P(EightToSixteenLevels, ManyLevelDitherViews,
                         ::testing::Values(dithered(PictureKind::Gradient, FMT_CRY_8_8, 128, 40, 8),
                                           dithered(PictureKind::Gradient, FMT_RGB_5_5_6, 70, 120, 16),
                                           dithered(PictureKind::Shapes, FMT_CRY_8_8, 44, 150, 16)),
                         pieceName);

// ---------------------------------------------------------------- small pictures

// A picture of a few rows, or of narrow and smooth ones, has too little in
// each row to line up convincingly against noise; it still codes shortest
// at its own width.
class SmallPictures : public ::testing::TestWithParam<Piece> { };

TEST_P(SmallPictures, AreFoundAmongNoiseAndCode)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 30000, 14);
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

TEST_P(SmallPictures, HaveTheirWidthRankedFirst)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 30000, 14);
    EXPECT_TRUE(ranksItsWidthFirst(rom));
}

INSTANTIATE_TEST_SUITE_P(FewRows, SmallPictures,
                         ::testing::Values(picture(PictureKind::Shapes, FMT_RGB_5_5_6, 40, 10),
                                           picture(PictureKind::Gradient, FMT_CRY_8_8, 48, 12),
                                           picture(PictureKind::Gradient, FMT_RGB_5_5_5, 120, 9),
                                           picture(PictureKind::Photographic, FMT_CRY_8_7, 16, 24),
                                           picture(PictureKind::Sprite, FMT_RGB_8_8_8_68K, 200, 14)),
                         pieceName);

// A picture dithered to a few levels, too small to fill a block of the
// dither search, still takes few values where noise and code take many.
class SmallDithers : public ::testing::TestWithParam<Piece> { };

TEST_P(SmallDithers, AreFoundAmongNoiseAndCode)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 30000, 16);
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

INSTANTIATE_TEST_SUITE_P(FewLevels, SmallDithers,
                         ::testing::Values(dithered(PictureKind::Gradient, FMT_CRY_8_7, 14, 9, 2),
                                           dithered(PictureKind::Shapes, FMT_PAL_8, 14, 12, 2),
                                           dithered(PictureKind::Shapes, FMT_CRY_8_8, 16, 12, 2),
                                           dithered(PictureKind::Gradient, FMT_RGB_5_5_6, 18, 13, 2),
                                           dithered(PictureKind::Gradient, FMT_RGB_8_8_8_GD, 12, 12, 2),
                                           dithered(PictureKind::Gradient, FMT_RGB_8_8_8_68K, 14, 10, 2),
                                           dithered(PictureKind::Photographic, FMT_RGB_5_5_5, 20, 12, 3)),
                         pieceName);

// Shapes on a flat ground line up only where a shape has an edge; the rows
// above the first edge still belong to the picture, which starts at its
// first row.
class NarrowShapes : public ::testing::TestWithParam<Piece> { };

TEST_P(NarrowShapes, StartAtTheirFirstRow)
{
    const TestRom rom = betweenNoiseAndCode(GetParam(), 30000, 15);
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

INSTANTIATE_TEST_SUITE_P(ManyRows, NarrowShapes,
                         ::testing::Values(picture(PictureKind::Shapes, FMT_CRY_8_7, 27, 152),
                                           picture(PictureKind::Shapes, FMT_CRY_8_8, 25, 113),
                                           picture(PictureKind::Shapes, FMT_RGB_5_5_6, 29, 217),
                                           picture(PictureKind::Shapes, FMT_PAL_8, 14, 165),
                                           picture(PictureKind::Shapes, FMT_CRY_8_7, 52, 143)),
                         pieceName);

// Rows of one colour at the top of a picture neither line up nor run on
// smoothly; they still belong to it when they go on from its first rows.
TEST(ScanImagesOf, RowsOfOneColourAtAPicturesTopBelongToIt)
{
    picgen::Rng rng(6);
    picgen::RgbImage image = picgen::makePicture(PictureKind::Gradient, 98, 70, rng);
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            image.at(x, y) = image.at(0, 12);
    TestRom rom;
    rom.bytes.resize(30000);
    picgen::writeFiller(FillerKind::Noise, rom.bytes, rng);
    rom.pictures.push_back(
        {static_cast<std::uint32_t>(rom.bytes.size()), FMT_RGB_5_5_5, 98, 70, PictureKind::Gradient});
    const auto encoded = picgen::encodePicture(FMT_RGB_5_5_5, image);
    rom.bytes.insert(rom.bytes.end(), encoded.begin(), encoded.end());
    std::vector<std::uint8_t> code(30000);
    picgen::writeFiller(FillerKind::Code, code, rng);
    rom.bytes.insert(rom.bytes.end(), code.begin(), code.end());
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

// A constant fill just before a picture in pixels of two bytes is left out
// of it even when its luma is found in the picture's first rows: the fill's
// bytes are not.
struct AfterAFill {
    PlantedAt picture;
    std::uint8_t fill;
};

class PicturesAfterAFillOfLikeLuma : public ::testing::TestWithParam<AfterAFill> { };

TEST_P(PicturesAfterAFillOfLikeLuma, StartAtTheirFirstRow)
{
    const PlantedAt& at = GetParam().picture;
    const picgen::GeneratedRom generated = picgen::generateRom(at.seed);
    const picgen::PlantedPicture& planted = generated.pictures.at(at.index);
    ASSERT_EQ(describe(planted), at.description);
    TestRom rom = layOut({filler(FillerKind::Noise, 30000)}, 3);
    rom.bytes.resize(rom.bytes.size() + 2000, GetParam().fill);
    rom.pictures.push_back(planted);
    rom.pictures.back().romOffset = static_cast<std::uint32_t>(rom.bytes.size());
    const auto pictureBytes = std::span(generated.bytes).subspan(planted.romOffset, planted.bytes());
    rom.bytes.insert(rom.bytes.end(), pictureBytes.begin(), pictureBytes.end());
    const TestRom code = layOut({filler(FillerKind::Code, 30000)}, 4);
    rom.bytes.insert(rom.bytes.end(), code.bytes.begin(), code.bytes.end());
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

INSTANTIATE_TEST_SUITE_P(TwoBytePixels, PicturesAfterAFillOfLikeLuma,
                         ::testing::Values(AfterAFill{{20, 0, "cry87 gradient 24x27"}, 0xC6},
                                           AfterAFill{{22, 3, "rgb555 photographic 12x14"}, 0x2C}),
                         [](const auto& info) {
                             return "Seed" + std::to_string(info.param.picture.seed) + "Picture" +
                                    std::to_string(info.param.picture.index);
                         });

// Rows of a constant fill just before a picture line up with each other as
// well as any picture's rows; the picture still starts at its own first row,
// clear surround and flat ground included.
class PicturesAfterAFill : public ::testing::TestWithParam<Piece> { };

TEST_P(PicturesAfterAFill, StartAtTheirFirstRow)
{
    const TestRom rom = layOut({filler(FillerKind::Noise, 30000), filler(FillerKind::Constant, 8000), GetParam(),
                                filler(FillerKind::Code, 30000)},
                               7);
    EXPECT_TRUE(showsThePicture(scanImages(rom.bytes), rom));
}

INSTANTIATE_TEST_SUITE_P(SeveralKinds, PicturesAfterAFill,
                         ::testing::Values(picture(PictureKind::Gradient, FMT_RGB_8_8_8_68K, 24, 114),
                                           picture(PictureKind::Gradient, FMT_CRY_8_8, 48, 60),
                                           picture(PictureKind::Photographic, FMT_RGB_5_5_6, 64, 40),
                                           picture(PictureKind::Sprite, FMT_PAL_8, 32, 48)),
                         pieceName);

TEST(SmoothRuns, CoverSmoothDataAndNotTheNoiseOrFillAroundIt)
{
    std::vector<std::uint8_t> samples(13000, 0);
    picgen::Rng rng(9);
    for (std::size_t i = 0; i < 4000; ++i)
        samples[i] = rng.byte();
    for (std::size_t i = 4000; i < 6000; ++i)
        samples[i] = static_cast<std::uint8_t>(120 + 60 * std::sin(double(i) / 40));
    for (std::size_t i = 9000; i < samples.size(); ++i)
        samples[i] = rng.byte();

    // Runs are told by windows of 8 samples: each edge is found to a window.
    const std::vector<scan::SmoothRun> runs = scan::findSmoothRuns({samples.data(), std::uint32_t(samples.size())});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_GE(runs[0].begin, 3992u);
    EXPECT_LE(runs[0].begin, 4008u);
    EXPECT_GE(runs[0].end, 5992u);
    EXPECT_LE(runs[0].end, 6008u);
}

// A smooth ground 120 wide and, right after it, a tone of period 50 run on
// as one smooth stretch. A find at 50 from the tone's start does not take
// in the ground, whose rows do not line up at 50; a find in the ground at
// 120 starts with the run.
TEST(SmoothRuns, StartAFindOnlyWhereTheirRowsLineUpAtItsWidth)
{
    constexpr std::uint32_t GROUND = 120 * 40, TONE = 2000;
    std::vector<std::uint8_t> bytes(GROUND + TONE + 200, 0);
    for (std::uint32_t i = 0; i < GROUND; ++i)
        bytes[i] = static_cast<std::uint8_t>(
            std::lround(110 + 30 * std::sin(double(i % 120) / 25) + 20 * std::sin(std::floor(double(i) / 120) / 8)));
    for (std::uint32_t i = 0; i < TONE; ++i)
        bytes[GROUND + i] = static_cast<std::uint8_t>(std::lround(128 + 40 * std::sin(2 * std::numbers::pi * i / 50)));
    const scan::Samples samples{bytes.data(), std::uint32_t(bytes.size())};
    const std::vector<scan::SmoothRun> runs = scan::findSmoothRuns(samples);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_LT(runs[0].begin, 120u);
    ASSERT_GT(runs[0].end, GROUND + TONE - 50);

    scan::Found tone;
    tone.start = GROUND + 5;
    tone.width = 50;
    tone.rows = 30;
    scan::startWithItsRun(tone, runs, bytes, FMT_PAL_8);
    EXPECT_EQ(tone.start, GROUND + 5);
    EXPECT_EQ(tone.rows, 30u);

    scan::Found ground;
    ground.start = 120 * 10;
    ground.width = 120;
    ground.rows = 30;
    scan::startWithItsRun(ground, runs, bytes, FMT_PAL_8);
    // The run starts a window in: its first whole row is the ground's second.
    EXPECT_EQ(ground.start, 120u);
    EXPECT_EQ(ground.start + ground.rows * 120, 120u * 40);
}

TEST(SmoothRunWidth, NeedsThreeRowsAndAFormatWithFields)
{
    const std::vector<std::uint8_t> bytes(100, 7);
    const scan::Samples samples{bytes.data(), 100};
    EXPECT_EQ(scan::smoothRunWidth(bytes, scan::fieldLayout(FMT_PAL_8), samples, 34, 1024).width, 0u);
    EXPECT_EQ(scan::smoothRunWidth(bytes, scan::fieldLayout(FMT_PAL_4), samples, 8, 1024).width, 0u);
    EXPECT_NE(scan::smoothRunWidth(bytes, scan::fieldLayout(FMT_PAL_8), samples, 8, 1024).width, 0u);
}

// A ramp along rows of 100 falls back at the end of every row: at 100 that
// step stands out in one place, a sample off it wanders along the row.
TEST(SmoothRowEnds, StandOutAtTheRowsOwnWidthOnly)
{
    std::vector<std::uint8_t> samples(1200);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(50 + i % 100);
    const scan::Samples ramp{samples.data(), std::uint32_t(samples.size())};
    EXPECT_TRUE(scan::rowEndsStandOut(ramp, 100));
    EXPECT_FALSE(scan::rowEndsStandOut(ramp, 99));
    EXPECT_FALSE(scan::rowEndsStandOut(ramp, 101));
    // Three rows at least.
    EXPECT_FALSE(scan::rowEndsStandOut(ramp.first(250), 100));
}

// Rows of CrY pixels that step one colour down the grid from row to row
// code as short as rows that step one colour across it.
TEST(CodeLength, TakesACryColourByteAsAPointOnItsGrid)
{
    const auto rows = [](std::uint8_t colourStep) {
        std::vector<std::uint8_t> bytes;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 16; ++column) {
                bytes.push_back(static_cast<std::uint8_t>(0x44 + (row % 2) * colourStep));
                bytes.push_back(static_cast<std::uint8_t>(128 + column));
            }
        return bytes;
    };
    const scan::FieldLayout cry = scan::fieldLayout(FMT_CRY_8_8);
    const double down = scan::codeLength(rows(0x10), 16, cry), across = scan::codeLength(rows(0x01), 16, cry);
    EXPECT_GT(down, scan::codeLength(rows(0), 16, cry));
    EXPECT_EQ(down, across);
}

// The score: how many standard errors the row above saves over unrelated
// pixels 0.382 of a row back. A picture at its width is sure in every format;
// noise, packed data and a fill are not, at its width or any other.
TEST(RowSaving, IsSureOfPicturesAtTheirWidthOnly)
{
    picgen::Rng rng(11);
    const picgen::RgbImage photo = picgen::makePicture(picgen::PictureKind::Photographic, 96, 64, rng);
    const picgen::RgbImage shapes = picgen::makePicture(picgen::PictureKind::Shapes, 96, 64, rng);
    std::vector<std::uint8_t> noise(96 * 64 * 2), packed(96 * 64 * 2);
    picgen::writeFiller(picgen::FillerKind::Noise, noise, rng);
    picgen::writeFiller(picgen::FillerKind::Compressed, packed, rng);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint16_t format;
        std::uint32_t width;
        bool sure;
    };
    const Case cases[] = {
        {"photo, RGB 5-5-6", picgen::encodePicture(FMT_RGB_5_5_6, photo), FMT_RGB_5_5_6, 96, true},
        {"photo, CrY", picgen::encodePicture(FMT_CRY_8_8, photo), FMT_CRY_8_8, 96, true},
        {"photo, 32-bit", picgen::encodePicture(FMT_RGB_8_8_8_GD, photo), FMT_RGB_8_8_8_GD, 96, true},
        {"shapes, grey", picgen::encodePicture(FMT_PAL_8, shapes), FMT_PAL_8, 96, true},
        {"photo a third of a row off", picgen::encodePicture(FMT_RGB_5_5_6, photo), FMT_RGB_5_5_6, 64, false},
        {"noise", noise, FMT_RGB_5_5_6, 96, false},
        {"packed data", packed, FMT_PAL_8, 128, false},
        {"a fill", std::vector<std::uint8_t>(12288, 0x5A), FMT_RGB_5_5_6, 96, false},
    };
    for (const Case& c : cases) {
        const scan::RowSaving saving = scan::rowSaving(c.bytes, c.width, scan::fieldLayout(c.format));
        if (c.sure)
            EXPECT_GE(saving.standardErrors, 3 * CONFIDENT_SCAN_SCORE) << c.name;
        else
            EXPECT_LT(saving.standardErrors, CONFIDENT_SCAN_SCORE) << c.name;
    }
}

// A view found some rows below a picture's top takes in the rows above
// while they save, up to the picture's first row that is not all of one
// value (rows of one value save nothing) and not into the noise before it.
// Every row of a smooth ground saves convincingly on its own; a row of a
// narrow picture may not (a row's saving is a small sample), but saves
// about as much as the picture's other rows.
struct PictureAbove {
    const char* name;
    picgen::PictureKind kind;
    std::uint16_t format;
    std::uint32_t width, height, pixelBytes;
    std::vector<std::uint32_t> rowsIn;  // where the view is found to begin
};

// The first row of `picture` whose pixels are not all alike.
std::uint32_t firstRowNotPlain(std::span<const std::uint8_t> picture, std::uint32_t rowBytes, std::uint32_t pixelBytes)
{
    for (std::uint32_t row = 0; row < picture.size() / rowBytes; ++row) {
        const auto bytes = picture.subspan(std::size_t{row} * rowBytes, rowBytes);
        for (std::uint32_t at = pixelBytes; at < rowBytes; at += pixelBytes)
            if (!std::equal(bytes.begin(), bytes.begin() + pixelBytes, bytes.begin() + at))
                return row;
    }
    return 0;
}

// Bytes of noise before and after a planted picture.
constexpr std::uint32_t NOISE_AROUND = 4096;

// `picture` planted at NOISE_AROUND, with noise on either side.
std::vector<std::uint8_t> betweenNoise(const std::vector<std::uint8_t>& picture, picgen::Rng& rng)
{
    std::vector<std::uint8_t> rom(NOISE_AROUND);
    picgen::writeFiller(picgen::FillerKind::Noise, rom, rng);
    rom.insert(rom.end(), picture.begin(), picture.end());
    std::vector<std::uint8_t> after(NOISE_AROUND);
    picgen::writeFiller(picgen::FillerKind::Noise, after, rng);
    rom.insert(rom.end(), after.begin(), after.end());
    return rom;
}

TEST(RowsAboveThatSave, JoinAViewUpToItsPicturesFirstRow)
{
    const PictureAbove cases[] = {
        {"a wide gradient", picgen::PictureKind::Gradient, FMT_RGB_5_5_6, 160, 40, 2, {0, 1, 12}},
        {"narrow shapes", picgen::PictureKind::Shapes, FMT_RGB_8_8_8_68K, 32, 40, 4, {16}},
    };
    for (const PictureAbove& c : cases) {
        picgen::Rng rng(13);
        const std::vector<std::uint8_t> picture =
            picgen::encodePicture(c.format, picgen::makePicture(c.kind, c.width, c.height, rng));
        const std::vector<std::uint8_t> rom = betweenNoise(picture, rng);
        const std::uint32_t pictureStart = NOISE_AROUND;

        const std::uint32_t rowBytes = c.width * c.pixelBytes;
        const std::uint32_t firstRow = firstRowNotPlain(picture, rowBytes, c.pixelBytes);
        const std::uint32_t expected = pictureStart + firstRow * rowBytes;
        for (const std::uint32_t rowsIn : c.rowsIn) {
            scan::Hit hit;
            hit.romBegin = pictureStart + rowsIn * rowBytes;
            hit.romEnd = pictureStart + c.height * rowBytes;
            hit.view = {hit.romBegin / c.pixelBytes * 3, c.format, c.width, c.height - rowsIn, 0, false};
            const scan::Hit taken = scan::takeInRowsAboveThatSave(rom, hit);
            EXPECT_EQ(taken.romBegin, expected) << c.name << ", " << rowsIn << " rows in";
            EXPECT_EQ(taken.view.rows, c.height - firstRow) << c.name << ", " << rowsIn << " rows in";
            EXPECT_EQ(taken.view.skad, expected / c.pixelBytes * 3) << c.name << ", " << rowsIn << " rows in";
        }
    }
}

// A dark picture, 120 wide, below four rows of a quiet 8-bit tone whose
// period divides the width: where the tone is above zero it runs as the
// picture's first row does, so that row, coded from the tone, saves; the
// tone's rows, read as signed samples, are not the picture's.
TEST(RowsAboveThatSave, LeaveOutRowsOfSoundAbove)
{
    constexpr std::uint32_t WIDTH = 120, HEIGHT = 40, TONE_ROWS = 4, ZEROS = 600;
    const auto tone = [](std::uint32_t x) { return 24 * std::sin(2 * std::numbers::pi * x / 30); };
    std::vector<std::uint8_t> rom(ZEROS, 0);
    for (std::uint32_t i = 0; i < TONE_ROWS * WIDTH; ++i)
        rom.push_back(static_cast<std::uint8_t>(std::lround(tone(i)) & 0xFF));
    const std::uint32_t pictureStart = static_cast<std::uint32_t>(rom.size());
    for (std::uint32_t y = 0; y < HEIGHT; ++y)
        for (std::uint32_t x = 0; x < WIDTH; ++x)
            rom.push_back(static_cast<std::uint8_t>(std::lround(1 + std::max(0.0, tone(x)) + 3 * y)));
    rom.resize(rom.size() + ZEROS, 0);
    ASSERT_TRUE(scan::looksLikeSignedSamples({rom.data() + ZEROS, WIDTH}, FMT_PAL_8));
    ASSERT_FALSE(scan::looksLikeSignedSamples({rom.data() + pictureStart, WIDTH * HEIGHT}, FMT_PAL_8));
    ASSERT_GE(scan::rowSaving({rom.data() + pictureStart - WIDTH, 2 * WIDTH}, WIDTH, scan::fieldLayout(FMT_PAL_8))
                  .standardErrors,
              CONFIDENT_SCAN_SCORE);

    scan::Hit hit;
    hit.romBegin = pictureStart;
    hit.romEnd = pictureStart + WIDTH * HEIGHT;
    hit.view = {pictureStart * 3, FMT_PAL_8, WIDTH, HEIGHT, 0, false};
    const scan::Hit taken = scan::takeInRowsAboveThatSave(rom, hit);
    EXPECT_EQ(taken.romBegin, pictureStart);
    EXPECT_EQ(taken.view.rows, HEIGHT);
}

// A ball on a key colour: its top rows are mostly the key, and save little
// coded from the row above, so the scan finds it some rows down.
picgen::RgbImage ballOnKey(picgen::Rgb key)
{
    picgen::RgbImage ball(40, 30);
    for (std::uint32_t y = 0; y < ball.height; ++y)
        for (std::uint32_t x = 0; x < ball.width; ++x) {
            const double dx = double(x) - 19.5, dy = double(y) - 15.5;
            ball.at(x, y) = dx * dx + dy * dy > 11.0 * 11.0 ? key
                                                            : picgen::Rgb{static_cast<std::uint8_t>(90 + 5 * y),
                                                                          static_cast<std::uint8_t>(40 + 4 * x), 60};
        }
    return ball;
}

TEST(KeyRowsAbove, JoinAViewOnAKeyColourUpToItsStoredRows)
{
    picgen::Rng rng(17);
    const struct {
        const char* name;
        picgen::RgbImage picture;
        std::uint32_t firstRow;  // where the view should begin
    } cases[] = {
        // A row of the key alone is stored with the picture.
        {"a ball on magenta", ballOnKey({248, 0, 248}), 0},
        // A row of zero bytes is a fill, which no view takes in.
        {"a ball on black", ballOnKey({0, 0, 0}), 5},
        // No one colour takes much of a photograph: nothing is taken in.
        {"a photograph", picgen::makePicture(PictureKind::Photographic, 40, 30, rng), 6},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> picture = picgen::encodePicture(FMT_RGB_5_5_6, c.picture);
        const std::vector<std::uint8_t> rom = betweenNoise(picture, rng);
        const std::uint32_t pictureStart = NOISE_AROUND;

        const std::uint32_t rowBytes = 40 * 2, foundRow = 6;
        scan::Hit hit;
        hit.romBegin = pictureStart + foundRow * rowBytes;
        hit.romEnd = pictureStart + 30 * rowBytes;
        hit.view = {hit.romBegin / 2 * 3, FMT_RGB_5_5_6, 40, 30 - foundRow, 0, false};
        const scan::Hit taken = scan::takeInKeyRowsAbove(rom, hit);
        EXPECT_EQ(taken.romBegin, pictureStart + c.firstRow * rowBytes) << c.name;
        EXPECT_EQ(taken.view.rows, 30 - c.firstRow) << c.name;
    }
}

// A picture's first row, below other bytes, is coded better from the row
// below it than from the row above; a view that begins a little early or
// some rows late (its first rows, mostly a key colour, saving little) is
// moved to the picture's first pixel, and one that begins there stays.
TEST(EdgeAbove, MovesAViewToItsPicturesFirstPixel)
{
    picgen::Rng rng(29);
    // Where the view begins, in pixels from the picture's first: a little
    // early or late, and over a row late. Rows of the key colour alone save
    // nothing, and are not taken in here.
    const std::vector<int> nearby = {0, 16, -16, 40 + 16}, rowsLate = {0, 16, -16, 40 + 16, 3 * 40};
    const struct {
        const char* name;
        std::uint16_t format;
        std::uint32_t pixelBytes;
        picgen::RgbImage picture;
        std::vector<int> offsets;
    } cases[] = {
        {"a ball on magenta", FMT_RGB_8_8_8_68K, 4, ballOnKey({248, 0, 248}), nearby},
        {"a photograph", FMT_RGB_5_5_6, 2, picgen::makePicture(PictureKind::Photographic, 40, 30, rng), rowsLate},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> picture = picgen::encodePicture(c.format, c.picture);
        const std::vector<std::uint8_t> rom = betweenNoise(picture, rng);
        const std::uint32_t pictureStart = NOISE_AROUND;

        const std::uint32_t firstPixel = pictureStart / c.pixelBytes;
        for (const int offset : c.offsets) {
            const std::uint32_t begin = firstPixel + offset;
            const std::uint32_t rows = 30 - (offset + 39) / 40;
            scan::Hit hit;
            hit.romBegin = begin * c.pixelBytes;
            hit.romEnd = hit.romBegin + rows * 40 * c.pixelBytes;
            hit.view = {begin * 3, c.format, 40, rows, 0, false};
            const scan::Hit moved = scan::startAtTheEdgeAbove(rom, hit);
            EXPECT_EQ(moved.romBegin, pictureStart) << c.name << ", " << offset << " pixels in";
            EXPECT_EQ(moved.view.skad, firstPixel * 3) << c.name << ", " << offset << " pixels in";
            EXPECT_GE(moved.romEnd, hit.romEnd) << c.name << ", " << offset << " pixels in";
        }
    }
}

// A picture cut short by the ROM's end, its view begun a little early:
// moved down to the picture's first pixel, it keeps no more rows than the
// ROM holds from there.
TEST(EdgeAbove, AViewMovedDownAtTheRomsEndEndsWithTheRom)
{
    picgen::Rng rng(41);
    std::vector<std::uint8_t> rom(NOISE_AROUND);
    picgen::writeFiller(picgen::FillerKind::Noise, rom, rng);
    const std::vector<std::uint8_t> ball = picgen::encodePicture(FMT_RGB_8_8_8_68K, ballOnKey({248, 0, 248}));
    rom.insert(rom.end(), ball.begin(), ball.end() - 8 * 4);
    const std::uint32_t firstPixel = NOISE_AROUND / 4, early = 16;
    scan::Hit hit;
    hit.romBegin = (firstPixel - early) * 4;
    hit.romEnd = hit.romBegin + 30 * 40 * 4;
    hit.view = {(firstPixel - early) * 3, FMT_RGB_8_8_8_68K, 40, 30, 0, false};
    const scan::Hit moved = scan::startAtTheEdgeAbove(rom, hit);
    EXPECT_EQ(moved.romBegin, NOISE_AROUND);
    EXPECT_LE(moved.romEnd, rom.size());
    EXPECT_LE(moved.romBegin + std::size_t{moved.view.rows} * 40 * 4, rom.size());
}

// Rows of noise at a view's top or bottom code no shorter pixel by pixel
// than as raw bytes: they are left out, down (and up) to the row that holds
// the picture's first (last) pixels, and a view on the picture alone keeps
// every row, its key-colour rows and its flat photograph rows too.
TEST(UnpredictableRows, AreLeftOutAtAViewsTopAndBottom)
{
    picgen::Rng rng(31);
    const struct {
        const char* name;
        std::uint16_t format;
        std::uint32_t pixelBytes;
        picgen::RgbImage picture;
    } cases[] = {
        {"a ball on magenta", FMT_RGB_8_8_8_68K, 4, ballOnKey({248, 0, 248})},
        {"a photograph", FMT_RGB_5_5_6, 2, picgen::makePicture(PictureKind::Photographic, 40, 30, rng)},
        {"a grey photograph", FMT_PAL_8, 1, picgen::makePicture(PictureKind::Photographic, 40, 30, rng)},
    };
    // Where the view begins and how far past the picture it ends, in pixels.
    const struct {
        int early, late;
    } spans[] = {{0, 0}, {3 * 40, 0}, {3 * 40 + 16, 2 * 40 + 7}, {0, 4 * 40}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> rom = betweenNoise(picgen::encodePicture(c.format, c.picture), rng);
        const std::uint32_t firstPixel = NOISE_AROUND / c.pixelBytes, endPixel = firstPixel + 40 * 30;
        for (const auto& span : spans) {
            const std::uint32_t begin = firstPixel - span.early;
            const std::uint32_t rows = (endPixel + span.late - begin) / 40;
            scan::Hit hit;
            hit.romBegin = begin * c.pixelBytes;
            hit.romEnd = hit.romBegin + rows * 40 * c.pixelBytes;
            hit.view = {begin * 3, c.format, 40, rows, 0, false};
            const scan::Hit trimmed = scan::leaveOutUnpredictableRows(rom, hit);
            const std::uint32_t first = trimmed.romBegin / c.pixelBytes;
            const std::uint32_t end = first + trimmed.view.rows * 40;
            const std::string where = std::string(c.name) + ", " + std::to_string(span.early) + " pixels early, " +
                                      std::to_string(span.late) + " late";
            EXPECT_LE(first, firstPixel) << where;
            EXPECT_GT(first + 40, firstPixel) << where;
            EXPECT_GE(end, endPixel) << where;
            EXPECT_LT(end, endPixel + 40) << where;
            EXPECT_EQ(trimmed.view.skad, first * 3) << where;
            EXPECT_EQ(trimmed.romEnd, trimmed.romBegin + trimmed.view.rows * 40 * c.pixelBytes) << where;
        }
    }
}

// A picture read at a multiple of its width shows several of its rows side
// by side, each coded from rows further up: it is refitted to its own
// width, with as many more rows; one read at its own width keeps it.
TEST(DivisorThatSaves, TakesAPictureFromAMultipleOfItsWidthToItsOwn)
{
    picgen::Rng rng(37);
    const struct {
        const char* name;
        std::uint16_t format;
        std::uint32_t pixelBytes;
        picgen::RgbImage picture;
        std::uint32_t foundAt;
    } cases[] = {
        {"a photograph at three times its width", FMT_RGB_8_8_8_GD, 4,
         picgen::makePicture(PictureKind::Photographic, 60, 90, rng), 180},
        {"a gradient at twice its width", FMT_RGB_5_5_6, 2, picgen::makePicture(PictureKind::Gradient, 60, 90, rng),
         120},
        {"a photograph at its own width", FMT_PAL_8, 1, picgen::makePicture(PictureKind::Photographic, 60, 90, rng),
         60},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> rom = betweenNoise(picgen::encodePicture(c.format, c.picture), rng);
        scan::Hit hit;
        hit.romBegin = NOISE_AROUND;
        hit.romEnd = NOISE_AROUND + 60 * 90 * c.pixelBytes;
        hit.view = {NOISE_AROUND / c.pixelBytes * 3, c.format, c.foundAt, 60 * 90 / c.foundAt, 0, false};
        const scan::Hit refitted = scan::refitToDivisorThatSaves(rom, hit);
        EXPECT_EQ(refitted.view.width, 60u) << c.name;
        EXPECT_EQ(refitted.view.rows, 90u) << c.name;
        EXPECT_EQ(refitted.romBegin, hit.romBegin) << c.name;
    }
}

// Rows read a pixel narrower than their width line up a pixel wider all
// down the view and are refitted there; a figure whose top half runs on a
// slant and whose bottom half stands upright lines up a pixel off only in
// its top half, and keeps its width.
TEST(RefitToNearbyRows, MovesAViewAPixelOnlyWhereAllItsRowsSlant)
{
    constexpr std::uint32_t width = 20, height = 24;
    // Grey bytes: stripes down the slant in the top half, a ramp along the
    // row in the bottom half.
    std::vector<std::uint8_t> figure(width * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            figure[y * width + x] =
                y < height / 2 ? ((x + 5 * height - y) % 5 == 0 ? 250 : 10) : static_cast<std::uint8_t>(20 + 10 * x);
    // Upright bars of many greys, 21 wide, read at 20: each row a pixel
    // further to the side than the one above.
    std::vector<std::uint8_t> slanted((width + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x <= width; ++x)
            slanted[y * (width + 1) + x] = static_cast<std::uint8_t>(x * 37 % 200 + 20);
    const auto refittedWidth = [](const std::vector<std::uint8_t>& rom, std::uint32_t foundAt) {
        scan::Hit hit;
        hit.romBegin = 0;
        hit.romEnd = static_cast<std::uint32_t>(rom.size());
        hit.view = {0, FMT_PAL_8, foundAt, static_cast<std::uint32_t>(rom.size()) / foundAt, 0, false};
        return scan::refitToNearbyRows(rom, hit).view.width;
    };
    EXPECT_EQ(refittedWidth(slanted, width), width + 1);
    EXPECT_EQ(refittedWidth(figure, width), width);
}

// A ground graded from one colour to another steps by a little from row to
// row in its own format; read in the other 16-bit family, its fields jump.
TEST(SmallSteps, AreTakenInTheGroundsOwnFormat)
{
    picgen::RgbImage ground(24, 40);
    for (std::uint32_t y = 0; y < ground.height; ++y)
        for (std::uint32_t x = 0; x < ground.width; ++x)
            ground.at(x, y) = {static_cast<std::uint8_t>(200 - 3 * y), static_cast<std::uint8_t>(60 + 4 * y), 150};
    const scan::FieldLayout cry = scan::fieldLayout(FMT_CRY_8_8), rgb = scan::fieldLayout(FMT_RGB_5_5_6);
    const std::vector<std::uint8_t> asCry = picgen::encodePicture(FMT_CRY_8_8, ground);
    const std::vector<std::uint8_t> asRgb = picgen::encodePicture(FMT_RGB_5_5_6, ground);
    EXPECT_GT(scan::smallSteps(asCry, 24, cry), scan::smallSteps(asCry, 24, rgb));
    EXPECT_GT(scan::smallSteps(asRgb, 24, rgb), scan::smallSteps(asRgb, 24, cry));
    // A flat ground has no steps.
    EXPECT_EQ(scan::smallSteps(std::vector<std::uint8_t>(960, 0x5A), 24, rgb), 0u);
}

// A smooth signal without rows, such as sampled sound, is no picture at any width.
TEST(SmoothData, WithoutRowsIsNoPicture)
{
    std::vector<std::uint8_t> bytes(60000);
    picgen::Rng rng(5);
    for (std::uint8_t& byte : bytes)
        byte = rng.byte();
    double phase = 0;
    for (std::size_t i = 20000; i < 36000; ++i) {
        phase += 0.02 + 0.015 * std::sin(double(i) / 700);
        bytes[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(phase) + 20 * std::sin(phase * 0.37));
    }
    ScanOptions options;
    options.formats = {FMT_PAL_8};
    const std::vector<ImageHit> hits = scanImages(bytes, options);
    EXPECT_TRUE(hits.empty()) << listed(hits);
}

// A photographic picture of 96 x 48 in RGB 5-5-6, as it is and reduced by
// an ordered dither to `levels` levels a channel.
struct SmoothAndDithered {
    std::vector<std::uint8_t> smooth, dither;
};

SmoothAndDithered smoothAndDithered(std::uint64_t seed, int levels)
{
    picgen::Rng rng(seed);
    picgen::RgbImage picture = picgen::makePicture(PictureKind::Photographic, 96, 48, rng);
    SmoothAndDithered bytes;
    bytes.smooth = picgen::encodePicture(FMT_RGB_5_5_6, picture);
    picgen::orderedDither(picture, levels);
    bytes.dither = picgen::encodePicture(FMT_RGB_5_5_6, picture);
    return bytes;
}

TEST(OrderedDither, IsToldFromSmoothPicturesAndFromWiderPixelsReadNarrow)
{
    const auto [smooth, dither] = smoothAndDithered(31, 2);

    const auto samples = [](const std::vector<std::uint8_t>& luma) {
        return scan::Samples{luma.data(), std::uint32_t(luma.size())};
    };
    EXPECT_TRUE(scan::orderedDither(samples(scan::pixelBrightness(dither, FMT_RGB_5_5_6))));
    EXPECT_FALSE(scan::orderedDither(samples(scan::pixelBrightness(smooth, FMT_RGB_5_5_6))));

    // The 16-bit pixels of the smooth picture read as 8-bit ones take turns
    // between their two bytes; they are smooth pixels twice as wide, which
    // the dithered picture's are not.
    EXPECT_TRUE(scan::smoothInWiderPixels(smooth, 1));
    EXPECT_FALSE(scan::smoothInWiderPixels(dither, 2));
}

// A 16-bit dither read in pixels twice as wide may look smooth: its pairs of
// pixels mix two thresholds alike. But its even and odd pixels take the same
// values, byte by byte, where the halves of wider pixels are of two kinds.
TEST(OrderedDither, InSixteenBitPixelsIsNoPairOfHalvesOfWiderOnes)
{
    const picgen::GeneratedRom rom = picgen::generateRom(4);
    const picgen::PlantedPicture& dithered = rom.pictures.at(11);
    ASSERT_EQ(describe(dithered), "cry87 dithered 555x36");
    EXPECT_FALSE(scan::smoothInWiderPixels(std::span(rom.bytes).subspan(dithered.romOffset, dithered.bytes()), 2));

    picgen::Rng rng(5);
    const picgen::RgbImage photo = picgen::makePicture(PictureKind::Photographic, 64, 32, rng);
    EXPECT_TRUE(scan::smoothInWiderPixels(picgen::encodePicture(FMT_RGB_8_8_8_68K, photo), 2));
    EXPECT_TRUE(scan::smoothInWiderPixels(picgen::encodePicture(FMT_RGB_8_8_8_GD, photo), 2));
}

TEST(FewLevelStretches, CoverADitherOfFewLevelsAndNotTheNoiseCodeOrCompressedDataAroundIt)
{
    const TestRom rom = layOut({filler(FillerKind::Noise, 6000), filler(FillerKind::Compressed, 6000),
                                dithered(PictureKind::Gradient, FMT_PAL_8, 12, 10, 3), filler(FillerKind::Code, 6000)},
                               17);
    const std::vector<std::uint8_t> luma = scan::pixelBrightness(rom.bytes, FMT_PAL_8);
    const scan::Samples samples{luma.data(), std::uint32_t(luma.size())};
    const auto stretches = scan::fewLevelStretches(samples);
    ASSERT_EQ(stretches.size(), 1u);
    const std::uint32_t begin = rom.pictures[0].romOffset, end = begin + rom.pictures[0].bytes();
    // Stretches are told by windows of 32 samples: each edge is found to a window.
    EXPECT_LE(stretches[0].first, begin);
    EXPECT_GE(stretches[0].first + 32, begin);
    EXPECT_GE(stretches[0].second, end);
    EXPECT_LE(stretches[0].second, end + 32);

    const auto picture = scan::fewLevelPicture(samples, stretches[0].first, stretches[0].second);
    ASSERT_TRUE(picture.has_value());
    // Its first row may begin a few samples early, with samples before it
    // that happen to match the row four below.
    EXPECT_EQ(picture->width, 12u);
    EXPECT_LE(picture->start, begin);
    EXPECT_LT(begin - picture->start, 12u);
    EXPECT_GE(picture->rows, 9u);
}

TEST(FewLevelStretches, NoneInTooFewSamplesAndNoPictureOutsideThem)
{
    const std::vector<std::uint8_t> steps = {0, 255, 0, 255, 0, 255, 0, 255};
    EXPECT_TRUE(scan::fewLevelStretches({steps.data(), std::uint32_t(steps.size())}).empty());
    const std::vector<std::uint8_t> samples(1000, 0x80);
    const scan::Samples all{samples.data(), std::uint32_t(samples.size())};
    EXPECT_FALSE(scan::fewLevelPicture(all, 500, 400).has_value());
    EXPECT_FALSE(scan::fewLevelPicture(all, 500, 1200).has_value());
    EXPECT_FALSE(scan::fewLevelPicture(all, 0, 63).has_value());
}

TEST(FewLevelPicture, IsToldWithoutTheFillAndNoiseItsStretchTookIn)
{
    const TestRom rom = layOut({filler(FillerKind::Noise, 6000), filler(FillerKind::Constant, 24),
                                dithered(PictureKind::Gradient, FMT_PAL_8, 11, 9, 2), filler(FillerKind::Noise, 6000)},
                               23);
    const std::vector<std::uint8_t> luma = scan::pixelBrightness(rom.bytes, FMT_PAL_8);
    const scan::Samples samples{luma.data(), std::uint32_t(luma.size())};
    const auto stretches = scan::fewLevelStretches(samples);
    ASSERT_EQ(stretches.size(), 1u);
    const auto picture = scan::fewLevelPicture(samples, stretches[0].first, stretches[0].second);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 11u);
}

TEST(DitherCheckerboard, ShowsAtThePicturesOwnWidthOnly)
{
    const auto [smooth, dither] = smoothAndDithered(37, 16);

    const std::vector<std::uint8_t> dithered = scan::pixelBrightness(dither, FMT_RGB_5_5_6);
    const scan::Samples samples{dithered.data(), std::uint32_t(dithered.size())};
    EXPECT_GT(scan::checkerboardStrength(samples, 96), 0.7);
    for (const std::uint32_t width : {24u, 48u, 94u, 98u, 192u})
        EXPECT_LT(scan::checkerboardStrength(samples, width), 0.3) << "width " << width;

    const std::vector<std::uint8_t> plain = scan::pixelBrightness(smooth, FMT_RGB_5_5_6);
    EXPECT_LT(scan::checkerboardStrength({plain.data(), std::uint32_t(plain.size())}, 96), 0.3);
    // The bytes of the smooth picture read as 8-bit pixels take turns along
    // the row, the same in every row.
    const std::vector<std::uint8_t> halves = scan::pixelBrightness(smooth, FMT_PAL_8);
    EXPECT_LT(scan::checkerboardStrength({halves.data(), std::uint32_t(halves.size())}, 96), 0.3);
    EXPECT_EQ(scan::checkerboardStrength(samples.first(2), 2), 0.0);
}

// Each pixel's saving, as the score counts it: in order, summing to the
// bits the rows save, and nothing past the pixels counted.
TEST(RowSaving, PixelSavingsAddUpToTheRowsSaving)
{
    picgen::Rng rng(5);
    const std::vector<std::uint8_t> bytes =
        picgen::encodePicture(FMT_RGB_5_5_6, picgen::makePicture(picgen::PictureKind::Shapes, 24, 10, rng));
    const scan::FieldLayout layout = scan::fieldLayout(FMT_RGB_5_5_6);
    const std::size_t counted = 24 * 10 - 24 - 1;
    std::vector<int> savings(counted + 5, -1);
    scan::pixelSavings(bytes, 24, layout, savings);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < counted; ++i)
        sum += savings[i];
    EXPECT_EQ(double(sum), scan::rowSaving(bytes, 24, layout).bits);
    EXPECT_TRUE(std::all_of(savings.begin() + counted, savings.end(), [](int s) { return s == 0; }));
}

// A region whose rows do not line up once its brightness is averaged in
// boxes of 16 (a small icon's rows hold two of them) is still a picture
// where its rows save: found at its width, from its first row, and not in
// noise.
TEST(ExamineRegion, FindsAPictureByItsRowSavingWhereTheWideBoxShowsNothing)
{
    picgen::Rng rng(3);
    const std::uint32_t width = 32, height = 32, noisePixels = 4000;
    const std::vector<std::uint8_t> icon = picgen::encodePicture(
        FMT_RGB_5_5_6, picgen::makePicture(picgen::PictureKind::Photographic, width, height, rng));
    std::vector<std::uint8_t> rom(2 * noisePixels * 2 + icon.size());
    picgen::writeFiller(picgen::FillerKind::Noise, rom, rng);
    std::copy(icon.begin(), icon.end(), rom.begin() + noisePixels * 2);

    const std::uint32_t pixels = static_cast<std::uint32_t>(rom.size() / 2);
    scan::Workspace work(rom.size());
    std::uint8_t* const lumas[] = {work.luma[0].get(), work.luma[1].get(), work.luma[2].get()};
    scan::smoothedLumaInBoxes(rom, *findFormat(FMT_RGB_5_5_6), work.raw.get(), lumas);
    const std::vector<std::uint8_t> flat(pixels, 128);  // no rows line up in it
    const scan::Samples all{work.luma[0].get(), pixels}, wide{flat.data(), pixels};
    const scan::ByteFill fill{rom, 2};

    const scan::Region onIcon{width, noisePixels + 5 * width, noisePixels + 25 * width, 0, 1};
    const auto found = scan::examineRegion(all, wide, fill, FMT_RGB_5_5_6, onIcon, work);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->width, width);
    EXPECT_TRUE(found->savingOnly);
    EXPECT_NEAR(double(found->start), double(noisePixels), double(width));
    EXPECT_GE(found->rows, height - 2);

    const scan::Region inNoise{width, 1000, 1640, 0, 1};
    EXPECT_FALSE(scan::examineRegion(all, wide, fill, FMT_RGB_5_5_6, inNoise, work).has_value());
}

// A sprite stored on a key colour, a dark figure on magenta, codes about as
// short read as CrY or as RGB 5-5-6: it has two values. Its key, a colour
// with every channel off or full in its own family, tells which it is.
TEST(FormatChoice, ASpriteOnAKeyColourIsReadInTheFamilyWhoseKeyItIs)
{
    constexpr std::uint32_t width = 30, height = 38;
    struct Case {
        const char* name;
        std::uint16_t format;
        std::uint8_t key[2], figure[2];
    };
    const Case cases[] = {
        // CrY's magenta (237, 0, 255) reads as a green, (112, 252, 24), in
        // RGB; its figure, colour 0xFF at intensity 2, as (248, 8, 224).
        {"CrY", FMT_CRY_8_8, {0x70, 0xFF}, {0xFF, 0x02}},
        // RGB's magenta (248, 0, 248) reads as (192, 192, 0) in CrY.
        {"RGB 5-5-6", FMT_RGB_5_5_6, {0xFF, 0xC0}, {0x08, 0x41}},
    };
    const std::vector<scan::FamilyTask> tasks = scan::familyTasks(
        {FMT_CRY_8_8, FMT_CRY_8_7, FMT_RGB_5_5_6, FMT_RGB_5_5_5, FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD, FMT_PAL_8});
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rom;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                // A ring, as an outlined letter O.
                const int dx = int(x) - 15, dy = int(y) - 19, r2 = dx * dx + dy * dy;
                const std::uint8_t* value = r2 >= 40 && r2 <= 120 ? c.figure : c.key;
                rom.insert(rom.end(), value, value + 2);
            }
        scan::Hit hit;
        hit.romBegin = 0;
        hit.romEnd = static_cast<std::uint32_t>(rom.size());
        hit.view = {0, c.format, width, height, 0, false};
        const scan::Hit refitted = scan::refitFormat(rom, hit, tasks);
        EXPECT_EQ(scan::CRY.has(refitted.view.format), scan::CRY.has(c.format)) << c.name;
        EXPECT_EQ(refitted.view.width, width) << c.name;
    }
}

// A button kept in greys, as interface art is, on a cyan key that takes a
// corner of it: its values are greys and a key colour in RGB 5-5-6 and
// colours of every kind read as CrY, which codes as short. It is read as RGB.
TEST(FormatChoice, AButtonOfGreysIsReadInTheFamilyWhereItsColoursAreGreys)
{
    constexpr std::uint32_t width = 48, height = 48;
    picgen::RgbImage button(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const int dx = int(x) - 24, dy = int(y) - 24, r2 = dx * dx + dy * dy;
            const bool mark = std::abs(dx) < 3 && std::abs(dy) < 12;
            const bool rim = r2 >= 18 * 18 && r2 < 21 * 21;
            button.at(x, y) = r2 >= 21 * 21 ? picgen::Rgb{0, 255, 255}
                              : mark        ? picgen::Rgb{255, 255, 255}
                              : rim         ? picgen::Rgb{222, 222, 222}
                                            : picgen::Rgb{115, 115, 115};
        }
    const std::vector<std::uint8_t> rom = picgen::encodePicture(FMT_RGB_5_5_6, button);
    const std::vector<scan::FamilyTask> tasks = scan::familyTasks(
        {FMT_CRY_8_8, FMT_CRY_8_7, FMT_RGB_5_5_6, FMT_RGB_5_5_5, FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD, FMT_PAL_8});
    for (const std::uint16_t foundIn : {FMT_CRY_8_8, FMT_RGB_5_5_6}) {
        scan::Hit hit;
        hit.romBegin = 0;
        hit.romEnd = static_cast<std::uint32_t>(rom.size());
        hit.view = {0, foundIn, width, height, 0, false};
        const scan::Hit refitted = scan::refitFormat(rom, hit, tasks);
        EXPECT_TRUE(scan::RGB_5_5_X.has(refitted.view.format)) << "found as " << foundIn;
    }
}

}  // namespace
}  // namespace cartscope
