#pragma once

#include <optional>
#include <string>

namespace cartscope {

// A file operation that failed: what was being done, to which file, and why
// (the system's own words).
struct FileError {
    std::string action;  // "Cannot read the ROM image", "Cannot write the snapshot", ...
    std::string path;
    std::string reason;  // strerror text, or a short explanation

    std::string message() const;
};

// Most file operations succeed quietly and return nothing; a failure is the value.
using FileResult = std::optional<FileError>;

// A FileError for the current errno.
FileError errnoError(std::string action, std::string path, int errorNumber);

}  // namespace cartscope
