/*
 * Opens files without blocking on a pipe, then restores blocking reads.
 */
#include "core/open_for_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cartscope {

int openForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        // `close` may change errno, so the caller's reason is saved across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace cartscope
