#include "platform/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cartscope {
namespace {

// An open file, closed when the read is over, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) { }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens `path` for reading; -1 with errno set on failure. Opening a pipe does
// not wait for a writer; reading then waits for data as usual and ends at
// once if nobody writes.
int openForReading(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fd;
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat status { };
    int error = 0;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 || ::fstat(fd, &status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))
        error = EISDIR;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Reads into `into` until it is full or the file ends; the number of bytes
// read, or -1 with errno set.
ssize_t readUpTo(int fd, std::span<std::uint8_t> into)
{
    std::size_t filled = 0;
    while (filled < into.size()) {
        const ssize_t got = ::read(fd, into.data() + filled, into.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

}  // namespace

FileResult readFileStart(const std::string& path, std::span<std::uint8_t> into, const std::string& action)
{
    const Descriptor file(openForReading(path));
    if (file.get() < 0)
        return errnoError(action, path, errno);
    const ssize_t got = readUpTo(file.get(), into);
    if (got < 0)
        return errnoError(action, path, errno);
    std::memset(into.data() + got, 0, into.size() - static_cast<std::size_t>(got));
    return std::nullopt;
}

FileResult readWholeFile(const std::string& path, std::size_t limit, std::string& content, bool& cut,
                         const std::string& action)
{
    content.clear();
    cut = false;
    const Descriptor file(openForReading(path));
    if (file.get() < 0)
        return errnoError(action, path, errno);
    constexpr std::size_t CHUNK = 65536;
    std::uint8_t chunk[CHUNK];
    for (;;) {
        // One byte more than the limit tells whether the file goes on.
        const std::size_t wanted = std::min(CHUNK, limit + 1 - content.size());
        const ssize_t got = readUpTo(file.get(), {chunk, wanted});
        if (got < 0)
            return errnoError(action, path, errno);
        content.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        if (content.size() > limit) {
            content.resize(limit);
            cut = true;
            return std::nullopt;
        }
        if (static_cast<std::size_t>(got) < wanted)
            return std::nullopt;
    }
}

}  // namespace cartscope
