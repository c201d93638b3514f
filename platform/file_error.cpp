/*
 * Turns an errno value into a FileError and joins its fields into one line.
 */
#include "platform/file_error.h"

#include <cstring>

namespace cartscope {

std::string FileError::message() const
{
    std::string text = action;
    text.append(" \"").append(path).append("\": ").append(reason);
    return text;
}

FileError errnoError(std::string action, std::string path, int errorNumber)
{
    // Copies strerror's text, whose buffer may be reused.
    return FileError{std::move(action), std::move(path), std::strerror(errorNumber)};
}

}  // namespace cartscope
