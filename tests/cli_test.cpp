/*
 * Runs the command-line program through support::runCli and checks its exit code, its output
 * streams and the files it leaves. Expected pictures come from a Viewer driven directly with the
 * same ROM and settings, so a render passes when it equals the viewer's frame byte for byte.
 * CliSearch adds a ROM with pictures at known places for widths and scan. Exit code 0 means
 * success, 1 a file that could not be read or written, and 2 a bad argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "files/bookmarks.h"
#include "files/snapshot.h"
#include "picture_generator.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "viewer/viewer.h"

namespace cartscope {
namespace {

using Outcome = support::CliOutcome;

class Cli : public ::testing::Test {
protected:
    // Must be declared before rom, whose initializer writes into this folder; members are built in
    // order of declaration.
    support::TempDir dir;

    Outcome run(std::vector<std::string> arguments) { return support::runCli(dir, std::move(arguments)); }

    // The snapshot the viewer would save for this view of `rom`.
    static std::vector<std::uint8_t> expectedSnapshot(const std::string& rom, std::uint16_t format, std::uint32_t width,
                                                      std::uint32_t skad)
    {
        Viewer viewer;
        viewer.state.format = format;
        // loadRom gives a true value on failure. The check is non-fatal because a failing ASSERT_
        // macro returns without a value, which does not compile in a function that returns one.
        EXPECT_FALSE(viewer.loadRom(rom));
        viewer.state.width = width;
        viewer.state.skad = skad;
        viewer.kopiuj();
        // A snapshot is the header bmph followed directly by the frame bytes, which are read after
        // kopiuj has run on the finished view.
        std::vector<std::uint8_t> bytes(bmph.begin(), bmph.end());
        bytes.insert(bytes.end(), viewer.frame().bytes().begin(), viewer.frame().bytes().end());
        return bytes;
    }

    std::string rom = dir.write("game.jag", support::randomBytes(300'000, 21));
};

TEST_F(Cli, RenderWritesTheSnapshotTheViewerWouldSave)
{
    // The offset reaches skad unchanged apart from the 32-bit wrap: 0x3E8 is 1000 and -9600 is
    // 4294967296 - 9600 = 4294957696. The number 64 selects FMT_PAL_1, and the widths run from 0
    // to the limit of 1024.
    const struct {
        std::vector<std::string> options;
        std::uint16_t format;
        std::uint32_t width, skad;
    } cases[] = {
        {{}, FMT_RGB_5_5_6, 320, 0},
        {{"--format", "pal8", "--width", "640"}, FMT_PAL_8, 640, 0},
        {{"--format", "cry88", "--width", "1024", "--offset", "0x3E8"}, FMT_CRY_8_8, 1024, 1000},
        {{"--format", "rgb888-68k", "--offset", "-9600"}, FMT_RGB_8_8_8_68K, 320, 4'294'957'696u},
        {{"--format", "64", "--width", "0"}, FMT_PAL_1, 0, 0},
        {{"--format", "2", "--width", "1", "--offset", "7"}, FMT_CRY_8_7, 1, 7},
    };
    for (const auto& c : cases) {
        // The rows share one output name, so later runs also have to replace an existing file.
        std::vector<std::string> arguments = {"render", rom, "--output", dir.file("out.bmp")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
        const auto written = support::readFile(dir.file("out.bmp"));
        // The file size stays the same whatever the width and format.
        EXPECT_EQ(written.size(), SNAPSHOT_BYTES);
        EXPECT_EQ(written, expectedSnapshot(rom, c.format, c.width, c.skad)) << c.format;
    }
}

TEST_F(Cli, RenderUsesTheOutputNameExactlyAsGiven)
{
    EXPECT_EQ(run({"render", rom, "--output", dir.file("picture")}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("picture")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("picture.bmp")));
}

TEST_F(Cli, HelpPrintsTheUsage)
{
    const Outcome outcome = run({"--help"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.out.find("cartscope-cli render ROM --output FILE"), std::string::npos);
}

TEST_F(Cli, ABadArgumentIsOneLineAndExitCodeTwo)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"render", rom}, {"render", rom, "--output", "x.bmp", "--width", "2000"}, {"explode"}}) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        ASSERT_FALSE(outcome.err.empty());
        // The first line break must be the last character, so the message is exactly one line. On
        // an empty string size() - 1 would wrap round, hence the fatal check before it.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.bmp")));
    }
}

TEST_F(Cli, AnUnreadableRomNamesThePathAndLeavesNoOutput)
{
    const std::string missing = dir.file("missing.jag");
    const Outcome outcome = run({"render", missing, "--output", dir.file("out.bmp")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(missing), std::string::npos);
    EXPECT_NE(outcome.err.find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
}

TEST_F(Cli, AnUnwritableOutputNamesThePathAndLeavesNoPartialFile)
{
    // Covers two kinds of failure. A path below a plain file cannot be opened, while Linux's
    // /dev/full opens normally and then refuses the data, so errors after opening have to be
    // noticed too.
    const std::string inFile = dir.write("plain", "x") + "/out.bmp";
    for (const std::string& output : {inFile, std::string("/dev/full")}) {
        const Outcome outcome = run({"render", rom, "--output", output});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.err.find(output), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(support::readFile(dir.file("plain")), std::vector<std::uint8_t>{'x'});
}

TEST_F(Cli, BookmarksListsEveryRecordAsUnsignedNumbersAndTheLabelBytes)
{
    // The stored -9600 is printed as the unsigned 4294957696, and the lone E9 byte, which is not
    // valid UTF-8, passes through unchanged.
    const std::string file = dir.write("bookmarks.txt", std::string_view("intro - logo\r\n960\r\n320\r\n4\r\n2\r\n"
                                                                         "caf\xE9 - \r\n-9600\r\n0\r\n70000\r\n0\r\n"
                                                                         "#END\r\n"));
    const Outcome outcome = run({"bookmarks", file});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "960\t320\t4\t2\tintro - logo\n"
                           "4294957696\t0\t70000\t0\tcaf\xE9 - \n");
}

TEST_F(Cli, BookmarksOfAMissingFileIsAnError)
{
    // readBookmarksFile gives an empty list for a missing file, but the command must report an
    // error instead of printing nothing.
    const Outcome outcome = run({"bookmarks", dir.file("none.txt")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(dir.file("none.txt")), std::string::npos);
}

TEST_F(Cli, RenderWithBookmarksWritesOneSnapshotPerRecordInFileOrder)
{
    const std::vector<book> books = {
        {"title screen - logo", 960, 320, FMT_PAL_8, 2},
        {"sprites/../x y", 4'294'957'696u, 64, FMT_CRY_8_8, 1},
        {"", 0, 5000, 64, 0},  // an undecodable format keeps the previous decode
    };
    const std::string file = dir.write("b.txt", bookmarksText(books));
    // The test does not create these two folder levels itself, so the command has to make both.
    const std::string shots = dir.file("shots/deeper");
    const Outcome outcome = run({"render", rom, "--bookmarks", file, "--output-dir", shots});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;

    Viewer viewer;
    ASSERT_FALSE(viewer.loadRom(rom));
    // Names join a three-digit record number and the label, with spaces and slashes turned into
    // dashes. That keeps "sprites/../x y" a single file name inside the folder, and the number
    // keeps names distinct when labels are equal or empty.
    const char* names[] = {"001-title-screen---logo.bmp", "002-sprites-..-x-y.bmp", "003-.bmp"};
    for (std::size_t i = 0; i < books.size(); ++i) {
        // One viewer takes the records in file order, because the third shows what was decoded for
        // the second. A new viewer per record would lose that.
        viewer.applyBook(books[i]);
        std::vector<std::uint8_t> expected(bmph.begin(), bmph.end());
        expected.insert(expected.end(), viewer.frame().bytes().begin(), viewer.frame().bytes().end());
        EXPECT_EQ(support::readFile(shots + "/" + names[i]), expected) << names[i];
    }
}

// A ROM with two pictures among noise, and where they are.
struct PicturesRom {
    std::vector<std::uint8_t> bytes;
    std::vector<picgen::PlantedPicture> pictures;
};

// Lays out noise, a photo, noise, a sprite and noise, so the first picture starts at byte 8192.
// Both lambdas draw on one generator with a fixed seed, so moving or adding a call changes the
// bytes made after it.
PicturesRom picturesRom()
{
    picgen::Rng rng(17);
    PicturesRom rom;
    const auto noise = [&](std::size_t count) {
        const std::size_t at = rom.bytes.size();
        rom.bytes.resize(at + count);
        // The span is taken after the resize, which may move the buffer.
        picgen::writeFiller(picgen::FillerKind::Noise, std::span(rom.bytes).subspan(at), rng);
    };
    const auto plant = [&](picgen::PictureKind kind, std::uint16_t format, std::uint32_t width, std::uint32_t height) {
        const auto bytes = picgen::encodePicture(format, picgen::makePicture(kind, width, height, rng));
        // Recorded before the bytes are appended, while the size is still the picture's start.
        rom.pictures.push_back({static_cast<std::uint32_t>(rom.bytes.size()), format, width, height, kind});
        rom.bytes.insert(rom.bytes.end(), bytes.begin(), bytes.end());
    };
    noise(8192);
    plant(picgen::PictureKind::Photographic, FMT_RGB_5_5_6, 120, 48);
    noise(8192);
    plant(picgen::PictureKind::Sprite, FMT_PAL_8, 64, 48);
    noise(8192);
    return rom;
}

std::vector<std::vector<std::string>> tabbedLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream fieldsIn(line);
        // std::getline gives an empty field between two adjacent tabs but none after a trailing
        // tab.
        for (std::string field; std::getline(fieldsIn, field, '\t');)
            fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

class CliSearch : public Cli {
protected:
    PicturesRom pictures = picturesRom();
    std::string picturesPath = dir.write("pictures.rom", pictures.bytes);

    std::string skadOf(const picgen::PlantedPicture& p) const
    {
        // Turns a ROM byte offset into an offset in decoded data, at three bytes per pixel. With
        // two source bytes per pixel, 8192 becomes 8192 / 2 * 3 = 12288. Dividing first keeps the
        // result on a pixel boundary.
        return std::to_string(p.romOffset / picgen::sourceBytesOf(p.format) * 3);
    }
};

TEST_F(CliSearch, WidthsPrintsWidthAndScoreBestFirst)
{
    const picgen::PlantedPicture& photo = pictures.pictures[0];
    const struct {
        std::vector<std::string> options;
        std::size_t lines;
    } cases[] = {{{}, 10}, {{"--top", "3"}, 3}, {{"--top=1024"}, 1024}};
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"widths", picturesPath, "--format", "rgb556", "--offset", skadOf(photo)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome outcome = run(arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const auto lines = tabbedLines(outcome.out);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0][0], std::to_string(photo.width));
        // The first score must be at most 2; after that a score may equal the one before but not
        // exceed it.
        double previous = 2;
        for (const auto& fields : lines) {
            ASSERT_EQ(fields.size(), 2u);
            const double score = std::stod(fields[1]);
            EXPECT_LE(score, previous);
            previous = score;
        }
    }
}

TEST_F(CliSearch, ScanPrintsOffsetFormatWidthRowsAndScorePerRegion)
{
    const Outcome outcome = run({"scan", picturesPath});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const auto lines = tabbedLines(outcome.out);
    ASSERT_FALSE(lines.empty());
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 5u);
        // A backward search from position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(fields[0].rfind("0x", 0), 0u) << fields[0];
        EXPECT_NE(findFormatByCliName(fields[1]), nullptr) << fields[1];
    }
    for (const picgen::PlantedPicture& p : pictures.pictures) {
        // Some region must match the planted picture's format and width exactly and start at most
        // one row away from it; extra regions are allowed. The printed offset counts decoded
        // bytes, so it is divided by 3 and scaled back to ROM bytes, the reverse of skadOf.
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const auto& fields) {
            const long long first = std::stoll(fields[0], nullptr, 16) / 3 * picgen::sourceBytesOf(p.format);
            return fields[1] == findFormat(p.format)->cliName && fields[2] == std::to_string(p.width) &&
                   std::llabs(first - p.romOffset) <= p.width * picgen::sourceBytesOf(p.format);
        });
        EXPECT_TRUE(listed) << findFormat(p.format)->cliName << " " << p.width << "\n" << outcome.out;
    }
}

TEST_F(CliSearch, ScanKeepsToTheFormatsAndTheCountAskedFor)
{
    // The ROM holds a pal8 picture and no cry87 one, yet either format is accepted below: the
    // filter and the limit matter here, not the ranking.
    const Outcome only = run({"scan", picturesPath, "--format", "pal8", "--format", "cry87", "--top", "1"});
    ASSERT_EQ(only.exitCode, 0) << only.err;
    const auto lines = tabbedLines(only.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0][1] == "pal8" || lines[0][1] == "cry87") << only.out;
}

TEST_F(CliSearch, BadArgumentsAreOneLineWithExitCodeTwo)
{
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"widths", picturesPath},
                                               {"widths", picturesPath, "--format", "pal1"},
                                               {"widths", picturesPath, "--format", "rgb556", "--top", "0"},
                                               {"scan", picturesPath, "--format", "0"},
                                               {"scan", picturesPath, "--top", "many"},
                                               {"scan"}}) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        // Standard output stays empty on an error, so a script reading it gets no partial result.
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(CliSearch, AnUnreadableRomNamesThePath)
{
    // These arguments are valid, so the failure comes from reading the ROM and the exit code is 1,
    // not 2.
    const std::string missing = dir.file("missing.rom");
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"widths", missing, "--format", "pal8", "--offset", "0"}, {"scan", missing}}) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.err.find(missing), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

}  // namespace
}  // namespace cartscope
