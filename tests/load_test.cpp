/*
 * Loads files into a Viewer and checks the ROM image, the decoded data and the limit that result.
 * Each test has its own temporary directory and viewer; it writes a file, loads it and compares,
 * often after an earlier load whose leftovers would show. A load returns an optional error, so a
 * false result means success.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "support/temp_dir.h"
#include "viewer/viewer.h"

namespace cartscope {
namespace {

bool allZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

class Load : public ::testing::Test {
protected:
    // Must stay ahead of the viewer, whose initialiser reads its path; destruction runs in
    // reverse, so the directory also outlives the viewer.
    support::TempDir dir;
    Viewer viewer{dir.path().string()};

    // Real copies, so that a later load can't alter the bytes a test compares against.
    std::vector<std::uint8_t> romCopy() const { return {viewer.rom().begin(), viewer.rom().end()}; }
    std::vector<std::uint8_t> convCopy() const { return {viewer.conv().begin(), viewer.conv().end()}; }
};

TEST_F(Load, StartsWithTheInitialViewAndNothingDecoded)
{
    EXPECT_EQ(viewer.state, (ViewerState{0, 320, FMT_RGB_5_5_6, 1}));
    EXPECT_EQ(viewer.limit(), 0u);
    EXPECT_TRUE(allZero(viewer.rom()));
    EXPECT_TRUE(allZero(viewer.conv()));
    ASSERT_FALSE(viewer.frame().empty());
    viewer.kopiuj();
    EXPECT_TRUE(allZero(viewer.frame().bytes()));
}

TEST_F(Load, AnEmptyFileGivesBlackDataOfTheFullLength)
{
    ASSERT_FALSE(viewer.loadRom(dir.write("empty.rom", std::vector<std::uint8_t>{})));
    EXPECT_TRUE(allZero(viewer.rom()));
    EXPECT_TRUE(allZero(viewer.conv()));
    // The limit follows from the full image and not from the file: 4,194,304 bytes at two a pixel,
    // decoded to three each, make 6,291,456.
    EXPECT_EQ(viewer.limit(), 6'291'456u);
}

TEST_F(Load, ReadsAtMostFourMebibytes)
{
    // One byte more than fits; the first file leaves it off and the second includes it.
    std::vector<std::uint8_t> bytes = support::randomBytes(romsize + 1, 3);
    ASSERT_FALSE(viewer.loadRom(dir.write("exact.rom", {bytes.begin(), bytes.end() - 1})));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 1, viewer.rom().begin()));

    bytes[romsize - 1] ^= 0xFF;  // so the longer file differs from the one before
    ASSERT_FALSE(viewer.loadRom(dir.write("longer.rom", bytes)));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 1, viewer.rom().begin()));
}

// A search reads the ROM image on its own thread while the window goes on
// and may load another: the image it holds keeps its bytes.
TEST_F(Load, AnImageHeldWhileOthersLoadKeepsItsBytes)
{
    const std::vector<std::uint8_t> first = support::randomBytes(5000, 11);
    ASSERT_FALSE(viewer.loadRom(dir.write("first.rom", first)));
    const Viewer::RomImage held = viewer.romImage();
    // Several loads follow, so a scheme that reuses buffers in turn would come round to the held
    // one and overwrite it.
    for (const int seed : {12, 13, 14}) {
        const std::vector<std::uint8_t> other = support::randomBytes(7000, seed);
        ASSERT_FALSE(viewer.loadRom(dir.write("other.rom", other)));
        EXPECT_TRUE(std::equal(other.begin(), other.end(), viewer.rom().begin())) << seed;
    }
    EXPECT_TRUE(std::equal(first.begin(), first.end(), held->data()));
    EXPECT_TRUE(allZero({held->data() + first.size(), romsize - first.size()}));
    EXPECT_NE(held->data(), viewer.rom().data());
}

TEST_F(Load, AShortFileAfterALongOneLeavesOnlyZerosBehindIt)
{
    // A non-zero fill makes any byte left over from this load visible after the short one.
    ASSERT_FALSE(viewer.loadRom(dir.write("long.rom", std::vector<std::uint8_t>(romsize, 0xAB))));
    ASSERT_FALSE(viewer.loadRom(dir.write("short.rom", std::vector<std::uint8_t>{1, 2, 3})));
    EXPECT_EQ(viewer.rom()[0], 1);
    EXPECT_EQ(viewer.rom()[2], 3);
    EXPECT_TRUE(allZero(viewer.rom().subspan(3)));
    // Three bytes reach into two 16-bit pixels, and two decoded pixels take six bytes.
    EXPECT_TRUE(allZero(viewer.conv().subspan(6)));
}

TEST_F(Load, DecodesInTheCurrentFormat)
{
    // Set before the load, which decodes in whatever format the state holds at that moment.
    viewer.state.format = FMT_PAL_8;
    ASSERT_FALSE(viewer.loadRom(dir.write("grey.rom", std::vector<std::uint8_t>{0x80})));
    EXPECT_EQ(viewer.limit(), DECODED_CAPACITY);
    EXPECT_EQ(viewer.conv()[0], 0x80);
    EXPECT_EQ(viewer.conv()[2], 0x80);
}

TEST_F(Load, ADecodeLeavesNothingOfTheOneBefore)
{
    viewer.state.format = FMT_PAL_8;
    ASSERT_FALSE(viewer.loadRom(dir.write("white.rom", std::vector<std::uint8_t>(romsize, 0xFF))));
    viewer.state.format = FMT_RGB_8_8_8_68K;
    viewer.make_conv();
    // Four source bytes a pixel: 4,194,304 / 4 * 3 = 3,145,728. The white data decoded before went
    // beyond this, so the tail has to be cleared.
    EXPECT_EQ(viewer.limit(), 3'145'728u);
    EXPECT_TRUE(allZero(viewer.conv().subspan(3'145'728)));
    viewer.state.format = FMT_PAL_1;  // no decoder: black, and the limit stays
    viewer.make_conv();
    EXPECT_EQ(viewer.limit(), 3'145'728u);
    EXPECT_TRUE(allZero(viewer.conv()));
    viewer.state.format = FMT_RGB_5_5_6;
    viewer.make_conv();
    // The last byte below the limit; a full five-bit channel gives 31 * 8 = 0xF8.
    EXPECT_EQ(viewer.conv()[6'291'455], 0xF8);
    EXPECT_TRUE(allZero(viewer.conv().subspan(6'291'456)));
}

TEST_F(Load, TheSameFileTwiceGivesTheSameData)
{
    const std::string path = dir.write("twice.rom", support::randomBytes(100'000, 9));
    ASSERT_FALSE(viewer.loadRom(path));
    const auto rom = romCopy();
    const auto conv = convCopy();
    ASSERT_FALSE(viewer.loadRom(path));
    EXPECT_EQ(romCopy(), rom);
    EXPECT_EQ(convCopy(), conv);
}

TEST_F(Load, AFailedLoadNamesThePathAndReasonAndChangesNothing)
{
    ASSERT_FALSE(viewer.loadRom(dir.write("good.rom", support::randomBytes(5000, 1))));
    const auto rom = romCopy();
    const auto conv = convCopy();
    const std::uint32_t limit = viewer.limit();

    const struct {
        std::string path;
        std::string reason;
    } failures[] = {
        {dir.file("missing.rom"), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {dir.write("plain", "x") + "/inside.rom", "Not a directory"},
        {"", "No such file or directory"},
    };
    // The data is compared after each failure, so the message tells which path disturbed it.
    for (const auto& failure : failures) {
        const FileResult error = viewer.loadRom(failure.path);
        ASSERT_TRUE(error.has_value()) << failure.path;
        EXPECT_EQ(error->path, failure.path);
        EXPECT_EQ(error->reason, failure.reason);
        EXPECT_NE(error->message().find(failure.path), std::string::npos);
        EXPECT_EQ(romCopy(), rom);
        EXPECT_EQ(convCopy(), conv);
        EXPECT_EQ(viewer.limit(), limit);
    }
}

TEST_F(Load, APipeWithNothingInItEndsTheReadAtOnce)
{
    const std::string fifo = dir.file("pipe");
    // No process opens the pipe for writing, so an ordinary blocking open for reading would hang
    // here instead of returning.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(viewer.loadRom(fifo));
    EXPECT_TRUE(allZero(viewer.rom()));
}

}  // namespace
}  // namespace cartscope
