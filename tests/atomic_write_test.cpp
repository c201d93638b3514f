/*
 * Checks what writeFileAtomically leaves on disk and what it reports, against real files, pipes,
 * devices and links in a throwaway folder. Each test gets its own folder from the fixture, sets
 * the scene with putFile or a system call, calls the writer, then looks at content, mode, inode or
 * folder listing through the small helpers. Success is std::nullopt; a failure carries action,
 * path and reason. Listing the folder afterwards is how the tests notice a temporary left behind.
 * Process-wide settings, the umask and the file size limit, are changed only inside inner blocks,
 * so they don't reach the checks that follow.
 */
#include "platform/atomic_write.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cartscope {
namespace {

namespace fs = std::filesystem;

const std::string ACTION = "Cannot write the test file";

// The span borrows the text, so the text must outlive the call it is passed to. A literal given
// directly is measured up to its first NUL.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Owns a new folder and deletes it with its contents. Not copyable, since a copy's destructor
// would delete the folder while the other still uses it.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable string. If it fails,
        // path_ stays empty, which SetUp tests for.
        std::string pattern = (fs::temp_directory_path() / "cartscope-atomic-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempFolder()
    {
        // With an error code the removal reports failure without a filesystem exception, which
        // must not leave a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Names directly in the folder only, not those in subfolders. A folder that cannot be opened
    // gives an empty set.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(path_, ec))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path path_;
};

// A file that cannot be opened reads as empty, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates a file already there but keeps its inode and mode. The stream closes on return, so the
// content is in the file before the writer under test runs.
void putFile(const std::string& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. stat
// follows links, so a link gives its target's mode.
mode_t permissionsOf(const std::string& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

ino_t inodeOf(const std::string& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

class AtomicWriteTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, where an empty path would turn names
    // into ones relative to the working directory.
    void SetUp() override { ASSERT_FALSE(folder.path().empty()) << "mkdtemp failed"; }

    TempFolder folder;
};

TEST_F(AtomicWriteTest, WritesThePartsOneAfterAnother)
{
    const std::string path = folder / "out.bin";
    // The length is given because the text starts with a NUL; without it the string would be
    // empty.
    const std::string binary("\0\r\n\xff", 4);

    EXPECT_EQ(writeFileAtomically(path, {bytesOf("ab"), bytesOf(""), bytesOf(binary), bytesOf("z")}, ACTION),
              std::nullopt);
    EXPECT_EQ(readFile(path), "ab" + binary + "z");

    // No parts at all still count as a write: the content from the call above must go, leaving a
    // file of zero bytes.
    EXPECT_EQ(writeFileAtomically(path, {}, ACTION), std::nullopt);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(AtomicWriteTest, ReplacesAnExistingFileAndLeavesNoTemporaryBehind)
{
    const std::string path = folder / "out.txt";
    // Longer than the new content, so overwriting without truncating would show: it would leave
    // "shorth longer previous content".
    putFile(path, "a much longer previous content");

    ASSERT_EQ(writeFileAtomically(path, {bytesOf("short")}, ACTION), std::nullopt);

    EXPECT_EQ(readFile(path), "short");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicWriteTest, KeepsThePermissionsOfTheReplacedFile)
{
    const std::string path = folder / "out.txt";
    // None of these is 0644, which a new file gets under the common umask 022, so a mode that was
    // not carried over shows there.
    for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0755}}) {
        putFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(writeFileAtomically(path, {bytesOf("new")}, ACTION), std::nullopt);
        EXPECT_EQ(permissionsOf(path), mode) << std::oct << mode;
    }
}

// umask can only be read by setting it, so the constructor keeps the value it returns and the
// destructor puts it back, also when an ASSERT leaves the test early.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) { }
    ~UmaskGuard() { ::umask(previous_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t previous_;
};

TEST_F(AtomicWriteTest, GivesANewFileTheModeTheUmaskAllows)
{
    // Expected is 0666 with the mask's bits cleared: 0666 without 022 is 0644, without 077 it is
    // 0600.
    const struct {
        mode_t umask;
        mode_t expected;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};

    for (const auto& c : cases) {
        const std::string path = folder / "new.txt";
        std::error_code ec;
        // Without this the second case would replace the first one's file and keep its mode, 0644,
        // instead of getting a new file's.
        fs::remove(path, ec);
        {
            UmaskGuard guard(c.umask);
            ASSERT_EQ(writeFileAtomically(path, {bytesOf("x")}, ACTION), std::nullopt);
        }
        EXPECT_EQ(permissionsOf(path), c.expected) << "umask " << std::oct << c.umask;
    }
}

TEST_F(AtomicWriteTest, ReportsTheSystemReasonWhenThePathCannotBeWritten)
{
    putFile(folder / "plain", "not a folder");
    fs::create_directory(folder / "folder");

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder / "missing/out.txt", "No such file or directory"},
        {folder / "plain/out.txt", "Not a directory"},
        {folder / "folder", "Is a directory"},
    };

    for (const auto& c : cases) {
        const FileResult result = writeFileAtomically(c.path, {bytesOf("data")}, ACTION);
        ASSERT_TRUE(result.has_value()) << c.path;
        EXPECT_EQ(result->action, ACTION);
        EXPECT_EQ(result->path, c.path);
        EXPECT_EQ(result->reason, c.reason) << c.path;
    }
    // A failed write must leave what stood in its way untouched, and no temporary beside it.
    EXPECT_EQ(readFile(folder / "plain"), "not a folder");
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"plain", "folder"}));
}

using support::FileSizeLimit;

TEST_F(AtomicWriteTest, AFailedWriteLeavesThePreviousFileWhole)
{
    const std::string path = folder / "out.txt";
    putFile(path, "previous");
    const std::string large(4096, 'n');

    FileResult result;
    {
        // The first part, 4 bytes, fits under the limit of 16 and the 4096 that follow do not, so
        // the failure comes partway through the content.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        result = writeFileAtomically(path, {bytesOf("head"), bytesOf(large)}, ACTION);
    }

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->reason, "File too large");
    EXPECT_EQ(result->path, path);
    EXPECT_EQ(readFile(path), "previous");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicWriteTest, AFullDeviceReportsNoSpaceAndStaysADevice)
{
    // A private node of the kernel's "full" device, so nothing outside the
    // test folder is at stake.
    const std::string path = folder / "full";
    // Making a device node usually needs privileges, so the test is skipped without them. On
    // Linux, device 1, 7 fails each write with "no space left".
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);

    const FileResult result = writeFileAtomically(path, {bytesOf("data")}, ACTION);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->reason, "No space left on device");
    EXPECT_EQ(result->path, path);
    // Renaming a finished temporary over the path would have turned the node into a regular file.
    EXPECT_TRUE(fs::is_character_file(path));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"full"});
}

TEST_F(AtomicWriteTest, APipeIsWrittenInPlace)
{
    const std::string path = folder / "pipe";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opened first and without blocking, so the writer finds a reader and the
    // small content fits in the pipe's buffer.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const FileResult result = writeFileAtomically(path, {bytesOf("through "), bytesOf("the pipe")}, ACTION);

    std::string received;
    char buffer[256];
    ssize_t got = 0;
    // Read gives 0 once the pipe is empty and no writer has it open; were one still open, the
    // non-blocking read would give -1. Both end the loop.
    while ((got = ::read(reader, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(got));
    ::close(reader);

    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(path));
}

// Opening a pipe to write normally waits for a reader, which would hang this test. A non-blocking
// open fails with ENXIO instead.
TEST_F(AtomicWriteTest, APipeThatNobodyReadsFailsAtOnce)
{
    const std::string path = folder / "pipe";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    const FileResult result = writeFileAtomically(path, {bytesOf("nobody reads this")}, ACTION);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->path, path);
    EXPECT_EQ(result->reason, std::strerror(ENXIO));
    EXPECT_TRUE(fs::is_fifo(path));
}

TEST_F(AtomicWriteTest, ARegularFileOnlyWriteRefusesEverythingElseBeforeWriting)
{
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader is there, so a write would go through: the refusal is not a failed write.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string linkToDevice = folder / "device-link";
    fs::create_symlink("/dev/null", linkToDevice);

    // The link is refused for what it points to, so the type that counts is the target's, while
    // the path reported is the link's own.
    for (const std::string& path : {pipe, linkToDevice, std::string("/dev/full")}) {
        const FileResult result = writeFileAtomically(path, {bytesOf("x")}, ACTION, WriteTarget::RegularFile);
        ASSERT_TRUE(result.has_value()) << path;
        EXPECT_EQ(result->path, path);
        EXPECT_EQ(result->reason, "Not a regular file");
    }
    char buffer[8];
    // One byte left in the pipe would give 1, and a writer still holding it open would give -1.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0);  // nothing was written into the pipe
    ::close(reader);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"pipe", "device-link"}));
}

TEST_F(AtomicWriteTest, ASymlinkIsWrittenThroughAndKept)
{
    fs::create_directory(folder / "real");
    putFile(folder / "real/target.txt", "old");

    const struct {
        std::string link;
        fs::path pointsTo;
    } cases[] = {
        {folder / "absolute", folder / "real/target.txt"},
        {folder / "relative", "real/target.txt"},
        {folder / "chained", "relative"},
    };

    // The order matters: "chained" points to "relative", made one round earlier. Relative targets
    // resolve from the link's folder, not the working directory.
    for (const auto& c : cases) {
        fs::create_symlink(c.pointsTo, c.link);
        // Different for each link, so content left by the round before cannot pass for this one's.
        const std::string content = "via " + c.link;
        const ino_t before = inodeOf(folder / "real/target.txt");
        ASSERT_EQ(writeFileAtomically(c.link, {bytesOf(content)}, ACTION), std::nullopt);
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
        EXPECT_EQ(readFile(folder / "real/target.txt"), content);
        // Replaced by a new file, not rewritten in place.
        EXPECT_NE(inodeOf(folder / "real/target.txt"), before) << c.link;
    }
    EXPECT_EQ(fs::directory_iterator(folder / "real")->path().filename(), "target.txt");
}

// The link's target doesn't exist yet, so the write must create it in "real", where the link
// points, rather than put a file in the link's place.
TEST_F(AtomicWriteTest, ADanglingSymlinkCreatesItsTarget)
{
    fs::create_directory(folder / "real");
    fs::create_symlink("real/new.txt", folder / "link");

    ASSERT_EQ(writeFileAtomically(folder / "link", {bytesOf("created")}, ACTION), std::nullopt);

    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(readFile(folder / "real/new.txt"), "created");
}

}  // namespace
}  // namespace cartscope
