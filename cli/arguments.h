#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace cartscope::cli {

struct Help {};

// Render one view of ROM to the snapshot file `output`.
struct Render {
    std::string rom;
    std::string output;
    std::uint16_t format = 4;
    std::uint32_t width = 320;
    std::uint32_t offset = 0;
};

// Render the view of every record of a bookmark file into `outputDir`.
struct RenderBookmarks {
    std::string rom;
    std::string bookmarks;
    std::string outputDir;
};

// Print the records of a bookmark file.
struct ListBookmarks {
    std::string file;
};

// A bad or missing argument: a one-line message for standard error.
struct UsageError {
    std::string message;
};

using Command = std::variant<Help, Render, RenderBookmarks, ListBookmarks, UsageError>;

// Reads the arguments after the program's name.
Command parseArguments(std::span<const std::string_view> arguments);

std::string_view usageText();

}  // namespace cartscope::cli
