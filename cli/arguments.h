#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/viewer_state.h"

namespace cartscope::cli {

struct Help { };

// Render one view of ROM to the snapshot file `output`.
struct Render {
    std::string rom;
    std::string output;
    std::uint16_t format = ViewerState{}.format;  // the view a run of the viewer starts with
    std::uint32_t width = ViewerState{}.width;
    std::uint32_t offset = 0;
};

// Render the view of every record of a bookmark file into `outputDir`.
struct RenderBookmarks {
    std::string rom;
    std::string bookmarks;
    std::string outputDir;
    bool png = false;  // PNG pictures instead of BMP snapshots
};

// Print the records of a bookmark file.
struct ListBookmarks {
    std::string file;
    bool json = false;
};

// Rank the row widths of the view of ROM at `offset` in `format`.
struct Widths {
    std::string rom;
    std::uint16_t format = 0;
    std::uint32_t offset = 0;
    std::uint32_t top = 10;
    bool json = false;
};

// Look through all of ROM for picture-like regions, in the formats given
// (every format with a decoder when none is).
struct Scan {
    std::string rom;
    std::vector<std::uint16_t> formats;
    std::uint32_t top = 20;
    bool json = false;
    std::string report;  // a folder for the HTML report; empty: none
};

// A bad or missing argument: a one-line message for standard error.
struct UsageError {
    std::string message;
};

using Command = std::variant<Help, Render, RenderBookmarks, ListBookmarks, Widths, Scan, UsageError>;

// Reads the arguments after the program's name.
Command parseArguments(std::span<const std::string_view> arguments);

// The help: commands, options, formats and defaults.
std::string usageText();

}  // namespace cartscope::cli
