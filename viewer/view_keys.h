#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/viewer_state.h"

namespace cartscope {

// The keys that move, size and zoom the view when the focused control does
// not use them itself, and the mouse wheel over the view area. Each runs the
// view command of a button, so the check marks and the refresh follow.
enum class ViewKey { Left, Right, Up, Down, PageUp, PageDown, Plus, Minus, BracketLeft, BracketRight };

struct KeyBinding {
    ViewKey key;
    bool shift;
    std::uint16_t command;  // the button's control number; 0: the zoom step below
    std::int8_t zoomStep;   // +1 or -1 through 1, 2, 4, 8, 16 for the zoom keys
};

// Every binding, one row each.
std::span<const KeyBinding> keyBindings();

// The command that `key` (with Shift or not) runs in `state`; nothing when
// the key does nothing there (zooming past 16 or below 1, or no binding).
std::optional<std::uint16_t> commandForKey(ViewKey key, bool shift, const ViewerState& state);

// One notch of the mouse wheel over the view area: `away` is a turn away
// from the user (up). Lines, three a notch; with Shift pixels, three a
// notch; with Ctrl a zoom step. The command and how often it runs.
struct WheelMove {
    std::uint16_t command;
    int times;
};
std::optional<WheelMove> commandForWheel(bool away, bool shift, bool control, const ViewerState& state);

// One line of the list of keys the About box shows: the keys, and what they
// do in the words of the buttons they press.
struct KeyHelp {
    std::string keys;
    std::string action;
};
// Every binding of keyBindings() in table order, then the mouse wheel as
// commandForWheel moves it, then the keys the main window handles itself.
std::vector<KeyHelp> keyHelp();

}  // namespace cartscope
