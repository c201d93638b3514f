#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/viewer_state.h"

namespace cartscope {

enum class CommandKind {
    WidthPreset,  // width := amount
    WidthStep,    // width += amount, when the guard holds
    OffsetMove,   // skad += amount (times width for row moves), wrapping
    Format,       // format := amount, then decode again
    Zoom,         // zoom := amount
    Load,         // read a new ROM image
};

// One of the forty view commands of the main window's buttons.
struct ViewCommand {
    std::uint16_t control;
    std::string_view label;
    CommandKind kind;
    std::int32_t amount;
    // Width steps: an increase needs width < guard, a decrease width > guard.
    std::uint32_t guard = 0;
    // Offset moves: the amount is in bytes per row of `width` pixels.
    bool perRow = false;
};

std::span<const ViewCommand> viewCommands();
const ViewCommand* findViewCommand(std::uint16_t control);

// The fifteen format and zoom radio buttons, in the order their check marks
// are set. A format button is checked when `format` has its bit; a zoom
// button when `zoom` equals its value.
struct CheckButton {
    std::uint16_t control;
    std::string_view label;
    bool isZoom;
    std::uint32_t value;  // format code or zoom
};
constexpr std::size_t CHECK_BUTTON_COUNT = 15;
std::span<const CheckButton, CHECK_BUTTON_COUNT> checkButtons();

using CheckMarks = std::array<bool, CHECK_BUTTON_COUNT>;
CheckMarks checkMarksFor(const ViewerState& state);

}  // namespace cartscope
