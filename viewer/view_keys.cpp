#include "viewer/view_keys.h"

#include <array>

namespace cartscope {
namespace {

using enum ViewKey;

// Left and Right scroll along a row: Right shows what lies to the right, so
// the picture moves left ("<< PIXEL"). Up and Down, Page Up and Page Down
// scroll by rows. "[" and "]" are "<" and ">" on the width.
constexpr std::array<KeyBinding, 16> bindings = {{
    {Left, false, 1002, 0},          // "PIXEL >>"
    {Right, false, 1034, 0},         // "<< PIXEL"
    {Left, true, 1004, 0},           // "16 PIXELS >>"
    {Right, true, 1021, 0},          // "<<16 PIXELS"
    {Up, false, 1005, 0},            // "^ LINE ^"
    {Down, false, 1014, 0},          // "v LINE v"
    {Up, true, 1142, 0},             // "^ 16 LINES ^"
    {Down, true, 1143, 0},           // "v16 LINESv"
    {PageUp, false, 1012, 0},        // "^ PAGE ^"
    {PageDown, false, 1013, 0},      // "v PAGE v"
    {Plus, false, 0, +1},            // the next zoom button up
    {Plus, true, 0, +1},             // "+" is Shift+"=" on many keyboards
    {Minus, false, 0, -1},           // the next zoom button down
    {BracketLeft, false, 1141, 0},   // "<"
    {BracketRight, false, 1042, 0},  // ">"
    {Minus, true, 0, -1},
}};

// The zoom buttons in order of their magnification.
constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 5> ZOOM_BUTTONS = {
    {{1, 1030}, {2, 1031}, {4, 1032}, {8, 1036}, {16, 1037}}};

// The zoom button one step from `zoom`: the next larger or smaller of the
// five magnifications, also from a zoom that is none of them.
std::optional<std::uint16_t> zoomStep(std::uint32_t zoom, int step)
{
    if (step > 0) {
        for (const auto& [value, control] : ZOOM_BUTTONS)
            if (value > zoom)
                return control;
    } else {
        for (auto it = ZOOM_BUTTONS.rbegin(); it != ZOOM_BUTTONS.rend(); ++it)
            if (it->first < zoom)
                return it->second;
    }
    return std::nullopt;
}

// Three rows or three pixels a notch of the wheel.
constexpr int WHEEL_STEPS = 3;

}  // namespace

std::span<const KeyBinding> keyBindings()
{
    return bindings;
}

std::optional<std::uint16_t> commandForKey(ViewKey key, bool shift, const ViewerState& state)
{
    for (const KeyBinding& binding : bindings) {
        if (binding.key != key || binding.shift != shift)
            continue;
        if (binding.zoomStep != 0)
            return zoomStep(state.zoom, binding.zoomStep);
        return binding.command;
    }
    return std::nullopt;
}

std::optional<WheelMove> commandForWheel(bool away, bool shift, bool control, const ViewerState& state)
{
    if (control) {
        const auto zoom = zoomStep(state.zoom, away ? +1 : -1);
        return zoom ? std::optional<WheelMove>({*zoom, 1}) : std::nullopt;
    }
    if (shift)
        return WheelMove{*commandForKey(away ? Left : Right, false, state), WHEEL_STEPS};
    return WheelMove{*commandForKey(away ? Up : Down, false, state), WHEEL_STEPS};
}

}  // namespace cartscope
