// Bad input and failing file systems: a disk that fills up, ROM paths that are
// not files or vanish, a start-up folder that disappears, pipes where files
// are expected, and unreadable command lines. Each failure must give a clear
// message (the path and the system's reason), keep what the viewer had, and
// leave no partial file behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cli/arguments.h"
#include "files/bookmarks.h"
#include "files/snapshot.h"
#include "fuzz/plain_view.h"
#include "support/fake_window.h"
#include "support/file_size_limit.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"

namespace cartscope {
namespace {

namespace fs = std::filesystem;

// Two complete records of five CRLF-ended lines, giving title, offset, width, format and zoom,
// closed by an end mark. The negative offset is taken as a 32-bit number: -9600 becomes 2^32 -
// 9600 = 4294957696.
constexpr std::string_view STORED = "title - logo\r\n960\r\n320\r\n4\r\n2\r\n"
                                    "sprites - \r\n-9600\r\n64\r\n512\r\n1\r\n"
                                    "#END\r\n";
const std::string NO_SPACE = std::strerror(ENOSPC);

std::set<std::string> entriesOf(const fs::path& folder)
{
    std::set<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty set instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

std::string textOf(const std::string& path)
{
    const auto bytes = support::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Everything a failed operation must leave as it was.
struct ViewerContents {
    std::vector<std::uint8_t> rom;
    std::vector<std::uint8_t> conv;
    std::uint32_t limit = 0;
    ViewerState state;
    std::vector<book> books;
    std::vector<std::uint8_t> frame;

    // Copies the bytes, because the viewer's own buffers are read again after the command and must
    // be compared with what they held before. Create it just before the command under test.
    explicit ViewerContents(const Viewer& viewer)
        : rom(viewer.rom().begin(), viewer.rom().end()),
          conv(viewer.conv().begin(), viewer.conv().end()),
          limit(viewer.limit()),
          state(viewer.state),
          books(viewer.bookmarki()),
          frame(viewer.frame().bytes().begin(), viewer.frame().bytes().end())
    { }
};

void expectDataKept(const ViewerContents& before, const Viewer& viewer)
{
    // Compares over the saved length, so the viewer must still hold at least as many bytes. The
    // state and the frame are not compared here: a failed LOAD resets the offset, and the tests
    // that expect both unchanged compare them themselves.
    EXPECT_TRUE(std::equal(before.rom.begin(), before.rom.end(), viewer.rom().begin())) << "the ROM changed";
    EXPECT_TRUE(std::equal(before.conv.begin(), before.conv.end(), viewer.conv().begin()))
        << "the decoded data changed";
    EXPECT_EQ(viewer.limit(), before.limit);
    EXPECT_EQ(viewer.bookmarki(), before.books);
}

void expectNamesPathAndReason(const FileResult& error, const std::string& path, const std::string& reason)
{
    // A FileResult holds a value when something failed, so EXPECT_FALSE on a command elsewhere
    // means success. This check stops the helper before it reads an empty result, but it does not
    // stop the calling test.
    ASSERT_TRUE(error.has_value()) << "no failure reported for " << path;
    EXPECT_EQ(error->path, path);
    EXPECT_EQ(error->reason, reason) << path;
    EXPECT_NE(error->message().find(path), std::string::npos) << error->message();
    EXPECT_NE(error->message().find(reason), std::string::npos) << error->message();
}

// A 64 KiB file system mounted on a fresh folder, to fill up. Mounting needs
// root and a kernel that lets this process mount; where that fails, the
// tests that need it are skipped with the reason.
class TinyDisk {
public:
    explicit TinyDisk(fs::path at) : path_(std::move(at))
    {
        fs::create_directory(path_);
        const unsigned long flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
        // The 64 KiB cap lets fill reach ENOSPC after no more than sixteen blocks of 4096 bytes.
        mounted_ = ::mount("cartscope-test", path_.c_str(), "tmpfs", flags, "size=64k,mode=0755") == 0;
        // errno has to be read before another call can change it; the text becomes part of the
        // skip reason.
        if (!mounted_)
            failure_ = std::strerror(errno);
    }
    ~TinyDisk()
    {
        // Declare the disk after the TempDir that holds its folder: locals are destroyed in
        // reverse order, and before the fixture's members, so the mount goes before the TempDir
        // does. MNT_DETACH detaches it even while something on it is still in use.
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }
    const fs::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

    // Writes a filler file until nothing more fits.
    void fill() const
    {
        const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // Saved first because close may overwrite errno. The check after it makes sure that the
        // writes stopped because the disk is full and not for another reason.
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string failure_;
};

// This has to be a macro, because GTEST_SKIP returns from the function it stands in, which must be
// the test itself. Use it right after creating the disk, before anything is written to the folder.
#define SKIP_UNLESS_MOUNTED(disk)                                                                                      \
    if (!(disk).mounted())                                                                                             \
    GTEST_SKIP() << "cannot mount a tmpfs on " << (disk).path() << " (" << (disk).failure()                            \
                 << "); the full disk is still covered through /dev/full and RLIMIT_FSIZE"

using support::FileSizeLimit;

// A window whose file choosers can do something (delete the file, say) after
// the user chose and before the core reads.
class ScriptedWindow : public support::FakeWindow {
public:
    // An empty function means no action; setting it to nullptr turns the step off again.
    std::function<void()> afterRomChoice;

    std::optional<std::string> chooseRomFile() override
    {
        // The choice is taken before the action runs, so the action can delete or replace the file
        // whose path is then returned, and the core meets a path that changed after it was chosen.
        auto chosen = FakeWindow::chooseRomFile();
        if (afterRomChoice)
            afterRomChoice();
        return chosen;
    }
};

// A viewer showing a loaded ROM in a view away from the defaults, with
// bookmarks, so that anything a failure changes shows.
class Faults : public ::testing::Test {
protected:
    Faults()
    {
        viewer.setWindow(window);
        // The bookmark file must exist before initbook, which reads it from the start-up folder
        // given to the viewer. Tests that expect dir to hold just bookmarks.txt and good.rom
        // depend on these two names.
        dir.write("bookmarks.txt", STORED);
        viewer.initbook();
        window.romChoice = dir.write("good.rom", support::randomBytes(20'000, 7));
        EXPECT_FALSE(viewer.command(control::LOAD));
        // These commands move the view off its defaults after the load; LOAD sets the offset back
        // to 0, so a scroll made before it would be lost.
        viewer.command(1026);  // PAL 8 BIT
        viewer.command(1019);  // width 640
        viewer.command(1032);  // 4X
        viewer.command(1014);  // one row down
    }

    // The Frame as the plain composition of the data at `skad`.
    void expectFrameShows(std::uint32_t skad) const
    {
        // Composes the picture afresh from the viewer's own data, so this checks the Frame against
        // conv, not conv against the ROM.
        const auto picture = plain::composeView(viewer.conv(), viewer.limit(), skad, viewer.state.width);
        const auto difference = plain::firstDifference(picture, viewer.frame().bytes());
        EXPECT_FALSE(difference.has_value()) << *difference;
    }

    // Must stay above viewer: members are initialised in declaration order, and the viewer takes
    // its start-up folder from dir.
    support::TempDir dir;
    Viewer viewer{dir.path().string()};
    ScriptedWindow window;
};

// ---- a full disk -------------------------------------------------------------

TEST_F(Faults, ASnapshotOnAFullDiskIsReportedAndLeavesNoFile)
{
    TinyDisk disk(dir.path() / "disk");
    SKIP_UNLESS_MOUNTED(disk);
    const std::string previous = disk.file("old.bmp");
    {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the disk is filled.
        std::ofstream(previous) << "previous";
    }
    ASSERT_NO_FATAL_FAILURE(disk.fill());

    // One name is new and one exists already. The failed save over the second must leave the old
    // text, so a save must not truncate that file before its replacement is complete.
    for (const std::string& chosen : {disk.file("new.bmp"), previous}) {
        const ViewerContents before(viewer);
        window.snapshotChoice = chosen;
        expectNamesPathAndReason(viewer.command(control::SAVE), chosen, NO_SPACE);
        expectDataKept(before, viewer);
        EXPECT_EQ(viewer.state, before.state);
        EXPECT_TRUE(std::equal(before.frame.begin(), before.frame.end(), viewer.frame().bytes().begin()));
    }
    EXPECT_EQ(textOf(previous), "previous");
    // A temporary file left behind by either failure would show up here.
    EXPECT_EQ(entriesOf(disk.path()), (std::set<std::string>{"filler", "old.bmp"}));
}

TEST_F(Faults, ASnapshotOntoADeviceIsRefused)
{
    // The name the user typed gains ".bmp"; a link of that name leads to the
    // full device, so the user is asked about replacing it first.
    const std::string link = dir.file("shot.bmp");
    fs::create_symlink("/dev/full", link);
    // A question is expected only where the extension was added after the choice: "shot" becomes
    // "shot.bmp", which exists, so it is asked about once, while the full name brings no question.
    // Both errors name the path with the extension.
    for (const std::string& chosen : {link, dir.file("shot")}) {
        window.snapshotChoice = chosen;
        window.replaceQuestions.clear();
        expectNamesPathAndReason(viewer.command(control::SAVE), link, "Not a regular file");
        EXPECT_EQ(window.replaceQuestions.size(), chosen == link ? 0u : 1u);
    }
    // The save must neither remove the link nor put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(Faults, SnapshotsThatCannotBeWrittenNameThePathAndTheReason)
{
    fs::create_directory(dir.path() / "folder.bmp");
    const std::string plainFile = dir.write("plain", "x");
    // The error must name the path that was to be written, after ".bmp" is added, so
    // no/such/folder/shot is reported as no/such/folder/shot.bmp.
    const struct {
        std::string chosen;
        std::string written;
        std::string reason;
    } cases[] = {
        {dir.file("folder.bmp"), dir.file("folder.bmp"), std::strerror(EISDIR)},
        {dir.file("no/such/folder/shot"), dir.file("no/such/folder/shot.bmp"), std::strerror(ENOENT)},
        {plainFile + "/shot.bmp", plainFile + "/shot.bmp", std::strerror(ENOTDIR)},
    };
    const std::set<std::string> entries = entriesOf(dir.path());
    for (const auto& c : cases) {
        window.snapshotChoice = c.chosen;
        expectNamesPathAndReason(viewer.command(control::SAVE), c.written, c.reason);
    }
    EXPECT_EQ(entriesOf(dir.path()), entries);
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder.bmp"));
    EXPECT_EQ(textOf(plainFile), "x");
}

TEST_F(Faults, BookmarksOnAFullDiskKeepTheOldFileWholeAndTheListInMemory)
{
    TinyDisk disk(dir.path() / "disk");
    SKIP_UNLESS_MOUNTED(disk);
    {
        std::ofstream(disk.file("bookmarks.txt"), std::ios::binary) << STORED;
    }
    Viewer onDisk(disk.path().string());
    onDisk.setWindow(window);
    onDisk.initbook();
    // The two texts make one bookmark, which brings the list to three with the two from STORED. It
    // is added before the disk fills, so when the save fails it exists in memory only.
    window.bookmarkTexts = {"cart", "new one"};
    onDisk.command(control::ADD_BOOKMARK);
    const std::vector<book> books = onDisk.bookmarki();
    ASSERT_EQ(books.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(disk.fill());

    expectNamesPathAndReason(onDisk.command(control::SAVE_BOOKMARKS), disk.file("bookmarks.txt"), NO_SPACE);
    EXPECT_EQ(textOf(disk.file("bookmarks.txt")), STORED);
    EXPECT_EQ(entriesOf(disk.path()), (std::set<std::string>{"bookmarks.txt", "filler"}));
    EXPECT_EQ(onDisk.bookmarki(), books);

    // Once there is room again, the same list is saved.
    fs::remove(disk.file("filler"));
    ASSERT_FALSE(onDisk.command(control::SAVE_BOOKMARKS));
    EXPECT_EQ(readBookmarksFile(disk.file("bookmarks.txt")), books);
}

TEST_F(Faults, BookmarksOverTheFileSizeLimitKeepTheOldFileWhole)
{
    // The 200-character text makes the new list longer than STORED, so writing it has to run into
    // the limit set below.
    window.bookmarkTexts = {"cart", std::string(200, 'c')};
    viewer.command(control::ADD_BOOKMARK);
    const std::vector<book> books = viewer.bookmarki();
    FileResult error;
    {
        // The limit is the size of the old file and holds only within this block, so the checks
        // afterwards run without it; error is declared outside to outlive the block.
        FileSizeLimit limit(STORED.size());
        ASSERT_TRUE(limit.ok());
        error = viewer.command(control::SAVE_BOOKMARKS);
    }
    expectNamesPathAndReason(error, dir.file("bookmarks.txt"), std::strerror(EFBIG));
    EXPECT_EQ(textOf(dir.file("bookmarks.txt")), STORED);
    EXPECT_EQ(viewer.bookmarki(), books);
    EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"bookmarks.txt", "good.rom"}));
}

// ---- the start-up folder and its bookmark file ----------------------------

TEST_F(Faults, AStartUpFolderDeletedBeforeSavingIsReportedAndNotMadeAgain)
{
    const fs::path startUp = dir.path() / "start";
    fs::create_directory(startUp);
    {
        std::ofstream((startUp / "bookmarks.txt").string(), std::ios::binary) << STORED;
    }
    Viewer started(startUp.string());
    started.setWindow(window);
    started.initbook();
    window.bookmarkTexts = {"a", "b"};
    started.command(control::ADD_BOOKMARK);
    const std::vector<book> books = started.bookmarki();
    // Removed after initbook and the new bookmark, so that only the save meets the missing folder.
    fs::remove_all(startUp);

    expectNamesPathAndReason(started.command(control::SAVE_BOOKMARKS), (startUp / "bookmarks.txt").string(),
                             std::strerror(ENOENT));
    EXPECT_EQ(started.bookmarki(), books);
    EXPECT_FALSE(fs::exists(startUp));
}

TEST_F(Faults, ABookmarkFileThatIsAFolderGivesNoBookmarksAndCannotBeSaved)
{
    const fs::path startUp = dir.path() / "start";
    fs::create_directories(startUp / "bookmarks.txt");
    Viewer started(startUp.string());
    started.setWindow(window);
    started.initbook();
    EXPECT_TRUE(started.bookmarki().empty());

    started.command(control::ADD_BOOKMARK);
    expectNamesPathAndReason(started.command(control::SAVE_BOOKMARKS), (startUp / "bookmarks.txt").string(),
                             std::strerror(EISDIR));
    EXPECT_EQ(started.bookmarki().size(), 1u);
    EXPECT_TRUE(fs::is_directory(startUp / "bookmarks.txt"));
    EXPECT_EQ(entriesOf(startUp), std::set<std::string>{"bookmarks.txt"});
}

TEST_F(Faults, ABookmarkFileThatIsAnEmptyPipeEndsTheStartUpWithNoBookmarks)
{
    // Reading must not wait for a writer that never comes.
    const fs::path startUp = dir.path() / "start";
    fs::create_directory(startUp);
    // A blocking open of a pipe for reading waits until some process opens it for writing; nobody
    // does here, so a start-up that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((startUp / "bookmarks.txt").c_str(), 0600), 0);
    Viewer started(startUp.string());
    started.setWindow(window);
    started.initbook();
    EXPECT_TRUE(started.bookmarki().empty());
    EXPECT_TRUE(fs::is_fifo(startUp / "bookmarks.txt"));
}

// A bookmark file that goes on past the reading limit: STORED without its
// "#END", then a record cut by the limit, then zeros. Sparse, so it costs no disk.
std::string writeOversizedBookmarkFile(const fs::path& path)
{
    const std::string_view records = STORED.substr(0, STORED.find("#END"));
    {
        std::ofstream file(path, std::ios::binary);
        file << records;
        // "cut - here" is exactly ten characters, so the title ends at the limit, and its line end
        // and four numbers lie beyond it. The record must not turn up as a bookmark with missing
        // values.
        file.seekp(static_cast<std::streamoff>(BOOKMARK_FILE_LIMIT - 10));
        file << "cut - here\r\n1\r\n2\r\n3\r\n4\r\n";
    }
    // Growing the file adds zeros without writing them; the result is 4096 bytes over the limit.
    fs::resize_file(path, BOOKMARK_FILE_LIMIT + 4096);
    return path.string();
}

const std::string TOO_LARGE = "it is larger than 64 MiB; only the bookmarks in its first 64 MiB were read";

TEST_F(Faults, ABookmarkFileTooLargeToReadStartsWithItsFirstBookmarksAndSaysSo)
{
    const fs::path startUp = dir.path() / "start";
    const fs::path endless = dir.path() / "endless";
    fs::create_directories(startUp);
    fs::create_directories(endless);
    const std::string large = writeOversizedBookmarkFile(startUp / "bookmarks.txt");
    // /dev/zero never reaches an end, so the reader has to stop by counting bytes, not by waiting
    // for the end of the file or trusting a size asked beforehand.
    fs::create_symlink("/dev/zero", endless / "bookmarks.txt");

    Viewer started(startUp.string());
    started.setWindow(window);
    expectNamesPathAndReason(started.initbook(), large, TOO_LARGE);
    // The error does not discard what was read: both complete records are kept.
    EXPECT_EQ(started.bookmarki(), parseBookmarks(STORED));

    Viewer zeros(endless.string());
    zeros.setWindow(window);
    expectNamesPathAndReason(zeros.initbook(), (endless / "bookmarks.txt").string(), TOO_LARGE);
    EXPECT_TRUE(zeros.bookmarki().empty());
}

// ---- ROM paths that cannot be read, through "LOAD" -------------------------

TEST_F(Faults, ALoadThatCannotReadKeepsTheDataAndTheViewAndSaysWhy)
{
    const std::string file = dir.write("chosen.rom", support::randomBytes(3000, 8));
    const std::string plainFile = dir.write("plain", "x");
    const std::string loop = dir.file("loop.rom");
    fs::create_symlink("loop.rom", loop);
    fs::create_symlink("missing.rom", dir.file("dangling.rom"));

    // The order matters: the second case deletes chosen.rom, and the third then makes a folder of
    // the same name, which needs that name to be free.
    const struct {
        const char* what;
        std::string chosen;
        std::function<void()> afterChoice;
        std::string reason;
    } cases[] = {
        {"a folder", dir.path().string(), nullptr, std::strerror(EISDIR)},
        {"deleted after the choice", file, [&] { fs::remove(file); }, std::strerror(ENOENT)},
        {"made a folder after the choice", file, [&] { fs::create_directory(file); }, std::strerror(EISDIR)},
        {"inside a regular file", plainFile + "/x.rom", nullptr, std::strerror(ENOTDIR)},
        {"a dangling link", dir.file("dangling.rom"), nullptr, std::strerror(ENOENT)},
        {"a link to itself", loop, nullptr, std::strerror(ELOOP)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewerContents before(viewer);
        window.romChoice = c.chosen;
        window.afterRomChoice = c.afterChoice;
        expectNamesPathAndReason(viewer.command(control::LOAD), c.chosen, c.reason);
        expectDataKept(before, viewer);
        // Every LOAD shows the data at the offset it had, then starts at 0 again.
        expectFrameShows(before.state.skad);
        // Width, format and zoom survive the failed load; only the offset goes back to 0, after
        // the picture has been composed. State and Frame therefore differ at this point: the Frame
        // still shows the old offset.
        EXPECT_EQ(viewer.state, (ViewerState{0, before.state.width, before.state.format, before.state.zoom}));
        viewer.command(1014);  // one row down again, for the next case
    }
}

TEST_F(Faults, ALoadOfAnEmptyPipeEndsAtOnceAndShowsAnEmptyImage)
{
    const std::string fifo = dir.file("pipe.rom");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<book> books = viewer.bookmarki();
    window.romChoice = fifo;
    EXPECT_FALSE(viewer.command(control::LOAD));
    // Reading nothing counts as a successful load, so zeros replace the 20,000 bytes of the
    // earlier ROM instead of leaving some behind. The limit still covers the whole buffer.
    EXPECT_TRUE(std::all_of(viewer.rom().begin(), viewer.rom().end(), [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(viewer.conv().begin(), viewer.conv().end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(viewer.limit(), DECODED_CAPACITY);  // still 8-bit grey: one byte a pixel
    EXPECT_EQ(viewer.bookmarki(), books);
}

// ---- command lines -----------------------------------------------------------

TEST(BadArguments, ControlCharactersInAWordAreShownEscapedOnOneLine)
{
    // The literal in the "ren" case is split after \x7f because a hex escape takes every hex digit
    // that follows, and d and e are such digits. The last case shows that bytes from 0x80 up, here
    // the two of a UTF-8 letter, are quoted unchanged.
    const struct {
        std::vector<std::string_view> words;
        std::string shown;  // how the message quotes the bad word
    } cases[] = {
        {{"render", "r", "--output", "o", "--width", "64\n0"},
         "--width: expected a decimal number from 0 to 1024, got '64\\n0'"},
        {{"render", "r", "--output", "o", "--format", "pal8\r\t\x1b[2J"}, "got 'pal8\\r\\t\\x1b[2J'"},
        {{"render", "r", "--out\nput=o"}, "unknown option '--out\\nput'"},
        {{"ren\x7f"
          "der\n"},
         "unknown command 'ren\\x7fder\\n'"},
        {{"draw"}, "unknown command 'draw'"},
        {{"render", "r", "--output", "o", "--offset", "caf\xc3\xa9"}, "got 'caf\xc3\xa9'"},
    };
    for (const auto& c : cases) {
        const cli::Command command = cli::parseArguments(c.words);
        const auto* error = std::get_if<cli::UsageError>(&command);
        ASSERT_NE(error, nullptr) << c.shown;
        EXPECT_NE(error->message.find(c.shown), std::string::npos) << error->message;
        EXPECT_TRUE(std::none_of(error->message.begin(), error->message.end(), [](char ch) {
            // The cast is needed where char is signed: 0xC3 would be negative there and count as a
            // control character.
            return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
        })) << error->message;
    }
}

using support::runCli;
using Outcome = support::CliOutcome;

TEST(CliBadInput, UnreadableInputsAndUnwritableOutputsEndWithCodeOneAndTheReason)
{
    support::TempDir dir;
    const std::string rom = dir.write("game.jag", support::randomBytes(5000, 3));
    const std::string books = dir.write("b.txt", STORED);
    const std::string plainFile = dir.write("plain", "x");
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir.file("out.bmp");

    const struct {
        std::vector<std::string> arguments;
        std::string path;
        std::string reason;
    } cases[] = {
        {{"render", dir.path().string(), "--output", out}, dir.path().string(), std::strerror(EISDIR)},
        {{"render", rom, "--output", dir.path().string()}, dir.path().string(), std::strerror(EISDIR)},
        {{"render", rom, "--output", plainFile + "/out.bmp"}, plainFile + "/out.bmp", std::strerror(ENOTDIR)},
        {{"render", rom, "--bookmarks", dir.path().string(), "--output-dir", dir.file("shots")},
         dir.path().string(),
         std::strerror(EISDIR)},
        {{"render", rom, "--bookmarks", books, "--output-dir", plainFile}, plainFile, std::strerror(ENOTDIR)},
        {{"bookmarks", dir.path().string()}, dir.path().string(), std::strerror(EISDIR)},
        {{"bookmarks", dir.file("none.txt")}, dir.file("none.txt"), std::strerror(ENOENT)},
        // A snapshot goes to a regular file only: a pipe nobody reads fails at once.
        {{"render", rom, "--output", fifo}, fifo, "Not a regular file"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runCli(dir, c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("\"" + c.path + "\""), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
        // The first line break is the last character, so the whole error is a single line.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
    // A failure on the input side must come before any output is created: neither the picture nor
    // the folder for the shots may exist, although the commands named both.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir.file("shots")));
    EXPECT_EQ(textOf(plainFile), "x");

    // Empty pipes read as empty files, at once: a black picture, an empty list.
    const std::string empty = dir.write("empty.rom", std::vector<std::uint8_t>{});
    for (const std::string& blank : {fifo, empty}) {
        EXPECT_EQ(runCli(dir, {"render", blank, "--output", out}).exitCode, 0) << blank;
        const std::vector<std::uint8_t> snapshot = support::readFile(out);
        // The size is asserted first, because the next line skips the 54 header bytes of the BMP
        // (14 + 40) and would step outside a shorter file.
        ASSERT_EQ(snapshot.size(), SNAPSHOT_BYTES);
        EXPECT_TRUE(std::all_of(snapshot.begin() + 54, snapshot.end(), [](auto b) { return b == 0; })) << blank;
    }
    EXPECT_EQ(runCli(dir, {"bookmarks", fifo}).exitCode, 0);
}

TEST(CliBadInput, ABookmarkFileTooLargeToReadIsListedAsFarAsReadAndFails)
{
    support::TempDir dir;
    const std::string large = writeOversizedBookmarkFile(dir.path() / "bookmarks.txt");

    const Outcome outcome = runCli(dir, {"bookmarks", large});

    EXPECT_EQ(outcome.exitCode, 1);
    // The list goes to standard output even though the run fails. The offset -9600 is printed as
    // 4294957696, and the record cut by the limit is absent.
    EXPECT_EQ(outcome.out, "960\t320\t4\t2\ttitle - logo\n4294957696\t64\t512\t1\tsprites - \n");
    EXPECT_NE(outcome.err.find("\"" + large + "\": " + TOO_LARGE), std::string::npos) << outcome.err;
}

TEST(CliBadInput, ASnapshotOnAFullDiskLeavesNoFile)
{
    support::TempDir dir;
    TinyDisk disk(dir.path() / "disk");
    SKIP_UNLESS_MOUNTED(disk);
    ASSERT_NO_FATAL_FAILURE(disk.fill());
    // The ROM lies in the TempDir, outside the full disk, so that only writing the picture can
    // fail for lack of space.
    const std::string rom = dir.write("game.jag", support::randomBytes(5000, 3));
    const Outcome outcome = runCli(dir, {"render", rom, "--output", disk.file("out.bmp")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(disk.file("out.bmp")), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(NO_SPACE), std::string::npos) << outcome.err;
    EXPECT_EQ(entriesOf(disk.path()), std::set<std::string>{"filler"});
}

}  // namespace
}  // namespace cartscope
