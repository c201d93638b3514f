#include "platform/atomic_write.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cartscope {

namespace {

using Parts = std::initializer_list<std::span<const std::uint8_t>>;

// How many symbolic links are followed before giving up, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;

// What writeFile returns, beside 0 and errno values, when the path leads to
// something other than a regular file and only a regular file will do.
constexpr int NOT_A_REGULAR_FILE = -1;

// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure.
int writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

int writeParts(int fd, Parts parts)
{
    for (const auto& part : parts) {
        if (const int error = writeAll(fd, part))
            return error;
    }
    return 0;
}

// The path a chain of symbolic links ends at, whether or not that exists.
// `path` itself when it is no link; errno on failure.
std::optional<std::filesystem::path> followLinks(const std::filesystem::path& path, int& error)
{
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(path, ec);
    if (!ec)
        return resolved;

    // A dangling link: follow it by hand so the file is created where it points.
    std::filesystem::path current = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info { };
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return current;
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        auto target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            error = ec.value();
            return std::nullopt;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    error = ELOOP;
    return std::nullopt;
}

// The permission bits a new file gets from open(..., 0666).
mode_t newFileMode()
{
    // umask() can only be read by setting it, which would race with other
    // threads creating files; the kernel reports it here instead.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        constexpr std::string_view key = "Umask:";
        if (line.starts_with(key)) {
            unsigned mask = 0;
            if (std::sscanf(line.c_str() + key.size(), "%o", &mask) == 1)
                return 0666 & ~static_cast<mode_t>(mask);
        }
    }
    return 0644;
}

// Writes into a device or pipe as it stands; returns 0 or errno. A pipe
// that nobody reads fails at once (ENXIO) instead of waiting for a reader.
int writeInPlace(const std::string& path, Parts parts)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const int writeError = writeParts(fd, parts);
    const int closeResult = ::close(fd);
    if (writeError)
        return writeError;
    return closeResult != 0 ? errno : 0;
}

// Makes sure a completed rename survives a crash. The new content is already
// in place when this runs, so a failure here is not worth reporting.
void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    (void)::close(fd);
}

// Writes a temporary file beside `target` and renames it over `target`;
// returns 0 or errno. `existing` holds the mode of the file being replaced.
int replaceByRename(const std::filesystem::path& target, std::optional<mode_t> existing, Parts parts)
{
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;

    const mode_t mode = existing ? (*existing & 07777) : newFileMode();
    int error = writeParts(fd, parts);
    // When a file is replaced, its new content reaches the disk before the
    // name moves over, so that a crash leaves the old file or the new one.
    if (!error && existing && ::fsync(fd) != 0)
        error = errno;
    if (!error && ::fchmod(fd, mode) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;

    if (error) {
        (void)::unlink(temporary.c_str());
        return error;
    }
    if (existing)
        syncFolder(folder);
    return 0;
}

int writeFile(const std::string& path, Parts parts, WriteTarget kind)
{
    std::filesystem::path target = path;
    struct stat info { };
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        return errno;

    if (exists && S_ISLNK(info.st_mode)) {
        int error = 0;
        const auto resolved = followLinks(target, error);
        if (!resolved)
            return error;
        target = *resolved;
        exists = ::lstat(target.c_str(), &info) == 0;
        if (!exists && errno != ENOENT)
            return errno;
    }

    if (exists && !S_ISREG(info.st_mode)) {
        if (kind == WriteTarget::RegularFile)
            return S_ISDIR(info.st_mode) ? EISDIR : NOT_A_REGULAR_FILE;
        return writeInPlace(target.string(), parts);
    }
    return replaceByRename(target, exists ? std::optional<mode_t>(info.st_mode) : std::nullopt, parts);
}

}  // namespace

FileResult writeFileAtomically(const std::string& path, Parts parts, const std::string& action, WriteTarget kind)
{
    const int error = writeFile(path, parts, kind);
    if (error == NOT_A_REGULAR_FILE)
        return FileError{action, path, "Not a regular file"};
    if (error != 0)
        return errnoError(action, path, error);
    return std::nullopt;
}

}  // namespace cartscope
