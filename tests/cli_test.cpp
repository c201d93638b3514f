#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/viewer.h"
#include "files/bookmarks.h"
#include "files/snapshot.h"
#include "support/temp_dir.h"

extern char** environ;

namespace cartscope {
namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class Cli : public ::testing::Test {
protected:
    support::TempDir dir;

    // Runs cartscope-cli with `arguments`, collecting what it prints.
    Outcome run(std::vector<std::string> arguments)
    {
        const std::string outPath = dir.file(".stdout"), errPath = dir.file(".stderr");
        arguments.insert(arguments.begin(), CARTSCOPE_CLI);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Outcome outcome;
        if (posix_spawn(&pid, CARTSCOPE_CLI, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        const auto text = [](const std::string& path) {
            const auto bytes = support::readFile(path);
            std::filesystem::remove(path);
            return std::string(bytes.begin(), bytes.end());
        };
        outcome.out = text(outPath);
        outcome.err = text(errPath);
        return outcome;
    }

    // The snapshot the viewer would save for this view of `rom`.
    static std::vector<std::uint8_t> expectedSnapshot(const std::string& rom, std::uint16_t format, std::uint32_t width,
                                                      std::uint32_t skad)
    {
        Viewer viewer;
        viewer.state.format = format;
        EXPECT_FALSE(viewer.loadRom(rom));
        viewer.state.width = width;
        viewer.state.skad = skad;
        viewer.kopiuj();
        std::vector<std::uint8_t> bytes(bmph.begin(), bmph.end());
        bytes.insert(bytes.end(), viewer.frame().bytes().begin(), viewer.frame().bytes().end());
        return bytes;
    }

    std::string rom = dir.write("game.jag", support::randomBytes(300'000, 21));
};

TEST_F(Cli, RenderWritesTheSnapshotTheViewerWouldSave)
{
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
        std::vector<std::string> arguments = {"render", rom, "--output", dir.file("out.bmp")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
        const auto written = support::readFile(dir.file("out.bmp"));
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
    const std::string shots = dir.file("shots/deeper");
    const Outcome outcome = run({"render", rom, "--bookmarks", file, "--output-dir", shots});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;

    Viewer viewer;
    ASSERT_FALSE(viewer.loadRom(rom));
    const char* names[] = {"001-title-screen---logo.bmp", "002-sprites-..-x-y.bmp", "003-.bmp"};
    for (std::size_t i = 0; i < books.size(); ++i) {
        viewer.applyBook(books[i]);
        std::vector<std::uint8_t> expected(bmph.begin(), bmph.end());
        expected.insert(expected.end(), viewer.frame().bytes().begin(), viewer.frame().bytes().end());
        EXPECT_EQ(support::readFile(shots + "/" + names[i]), expected) << names[i];
    }
}

}  // namespace
}  // namespace cartscope
