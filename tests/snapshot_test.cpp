/*
 * Checks how a frame is saved as a BMP file: the fixed header bytes, the rule that completes a
 * chosen file name, and the write itself. The write tests share a fixture that gives each test its
 * own temporary folder and a frame's worth of pixel bytes. They read an empty FileResult as
 * success and a filled one as an error carrying a path and a reason, then look at the disk to see
 * what was really left there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "core/frame.h"
#include "files/snapshot.h"
#include "support/temp_dir.h"

namespace cartscope {
namespace {

TEST(SnapshotHeader, DescribesA640By240TrueColourBottomUpBitmap)
{
    // Fields are little-endian: 36 08 07 00 is 0x00070836 = 460854, the whole file, which is 640 *
    // 240 * 3 pixel bytes plus 54 of header. The height F0 00 00 00 is positive, which in a BMP
    // means the bottom row comes first.
    const std::vector<std::uint8_t> expected = {
        0x42, 0x4D, 0x36, 0x08, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,  // file header
        0x28, 0x00, 0x00, 0x00, 0x80, 0x02, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x0B, 0x00, 0x00,
        0x12, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(std::vector<std::uint8_t>(bmph.begin(), bmph.end()), expected);
    EXPECT_EQ(bmph.size() + FRAME_BYTES, SNAPSHOT_BYTES);
}

TEST(SnapshotName, GetsBmpUnlessItsFourthCharacterFromTheEndIsADot)
{
    // Only the position of the dot counts: "/home/my.d/x" ends in ".d/x" and so stays as it is,
    // while "a.b" is too short to have a fourth character from the end.
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/home/u/pic", "/home/u/pic.bmp"},
        {"/home/u/pic.bmp", "/home/u/pic.bmp"},
        {"/home/u/pic.BMP", "/home/u/pic.BMP"},
        {"/home/u/pic.txt", "/home/u/pic.txt"},
        {"/home/u/pic.jpeg", "/home/u/pic.jpeg.bmp"},
        {"/home/u/pic.bm", "/home/u/pic.bm.bmp"},
        {"/home/my.d/x", "/home/my.d/x"},
        {"a.b", "a.b.bmp"},
        {"x", "x.bmp"},
        {"", ".bmp"},
        {".bmp", ".bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withSnapshotExtension(c.chosen), c.written) << c.chosen;
}

class WriteSnapshot : public ::testing::Test {
protected:
    support::TempDir dir;
    std::vector<std::uint8_t> pixels = support::randomBytes(FRAME_BYTES, 5);
};

TEST_F(WriteSnapshot, WritesTheHeaderThenThePixelsUnchanged)
{
    const std::string path = dir.file("shot.bmp");
    ASSERT_FALSE(writeSnapshot(path, pixels));
    const std::vector<std::uint8_t> file = support::readFile(path);
    ASSERT_EQ(file.size(), SNAPSHOT_BYTES);
    EXPECT_TRUE(std::equal(bmph.begin(), bmph.end(), file.begin()));
    // The pixels start at 54, after 14 bytes of file header and 40 of bitmap header.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 54));
}

TEST_F(WriteSnapshot, ReplacesAnExistingFileWhole)
{
    // The old file is 1000 bytes longer, so a write that did not cut it off would leave a tail and
    // fail the size check.
    const std::string path = dir.write("shot.bmp", std::vector<std::uint8_t>(SNAPSHOT_BYTES + 1000, 7));
    ASSERT_FALSE(writeSnapshot(path, pixels));
    EXPECT_EQ(support::readFile(path).size(), SNAPSHOT_BYTES);
}

TEST_F(WriteSnapshot, ADeviceOrAPipeIsRefusedWithThePathAndReason)
{
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A pipe that nobody reads must not hold up the save.
    for (const std::string& path : {std::string("/dev/full"), pipe}) {
        // Writing to /dev/full would fail for lack of space, so this reason shows the kind of file
        // is what refuses it.
        const FileResult error = writeSnapshot(path, pixels);
        ASSERT_TRUE(error.has_value()) << path;
        EXPECT_EQ(error->path, path);
        EXPECT_EQ(error->reason, "Not a regular file");
    }
}

TEST_F(WriteSnapshot, AFolderThatIsAFileIsReportedAndNothingIsLeftBehind)
{
    const std::string notAFolder = dir.write("plain", "x");
    const FileResult error = writeSnapshot(notAFolder + "/shot.bmp", pixels);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->reason, "Not a directory");
    EXPECT_EQ(support::readFile(notAFolder), std::vector<std::uint8_t>{'x'});
}

TEST_F(WriteSnapshot, AMissingFolderIsReportedAndNothingIsCreated)
{
    const FileResult error = writeSnapshot(dir.file("no/such/shot.bmp"), pixels);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->reason, "No such file or directory");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(WriteSnapshot, WithoutAPictureNothingIsWritten)
{
    // An error alone is not enough: a file holding just the header would fail the next check.
    EXPECT_TRUE(writeSnapshot(dir.file("shot.bmp"), {}).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace cartscope
