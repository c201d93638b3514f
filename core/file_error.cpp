/*
 * Builds file errors from errno values and words them as action, quoted path and reason in one
 * line.
 */
#include "core/file_error.h"

#include <cstring>

namespace cartscope {

std::string FileError::message() const
{
    return action + " \"" + path + "\": " + reason;
}

FileError errnoError(std::string action, std::string path, int errorNumber)
{
    return FileError{std::move(action), std::move(path), std::strerror(errorNumber)};
}

}  // namespace cartscope
