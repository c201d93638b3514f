/*
 * Fills a caller's buffer from the start of a file, reporting failures as a `FileError`. A shorter
 * file is padded with zeros; bytes beyond the buffer's size are not read.
 */
#include "core/rom_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/open_for_reading.h"

namespace cartscope {
namespace {

const char* const READ_FAILED = "Cannot read the ROM image";

// Closes the descriptor when the read is over, however it ends.
class Descriptor {
public:
    // Takes ownership of `fd`; a negative one is held but never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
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

}  // namespace

FileResult readRomFile(const std::string& path, std::span<std::uint8_t> into)
{
    if (path.empty())
        return FileError{READ_FAILED, path, std::strerror(ENOENT)};
    Descriptor file(openForReading(path));
    if (file.get() < 0)
        return errnoError(READ_FAILED, path, errno);

    struct stat status {};
    // A directory can be opened read-only, so it is turned away here with its own reason.
    if (::fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode))
        return errnoError(READ_FAILED, path, EISDIR);

    std::size_t filled = 0;
    // One `read` may return less than asked, as pipes often do, so reading goes on until the
    // buffer is full or the file ends.
    while (filled < into.size()) {
        const ssize_t got = ::read(file.get(), into.data() + filled, into.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errnoError(READ_FAILED, path, errno);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    std::memset(into.data() + filled, 0, into.size() - filled);
    return std::nullopt;
}

}  // namespace cartscope
