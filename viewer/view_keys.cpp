#include "viewer/view_keys.h"

#include <array>

#include "viewer/window_template.h"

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

// What the list of keys calls each key, in the order of ViewKey.
constexpr std::array<std::string_view, 10> KEY_NAMES = {"Left",      "Right", "Up", "Down", "Page Up",
                                                        "Page Down", "+",     "-",  "[",    "]"};

// Keys the main window binds itself (ui/main_window.cpp), as they are not
// view commands: listed after the table's keys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> WINDOW_KEYS = {{
    {"W", "the width the view's rows line up best at"},
    {"F3, Ctrl+F", "the \"Pictures\" window"},
}};

// A button's caption in quotes, as the list of keys names it.
std::string quotedCaption(std::uint16_t command)
{
    const ControlTemplate* control = findControl(command);
    return control == nullptr ? std::string() : "\"" + std::string(control->label) + "\"";
}

// "the next zoom up", "down" or "up / down", then the zoom buttons' captions.
std::string zoomStepText(std::string_view direction)
{
    std::string text = "the next zoom " + std::string(direction) + ":";
    for (const auto& [value, control] : ZOOM_BUTTONS)
        text += " " + quotedCaption(control);
    return text;
}

std::string bindingText(const KeyBinding& binding)
{
    if (binding.zoomStep != 0)
        return zoomStepText(binding.zoomStep > 0 ? "up" : "down");
    return quotedCaption(binding.command);
}

// What a turn of the wheel away and toward the user does with the given
// keys held, from commandForWheel.
std::string wheelText(bool shift, bool control)
{
    if (control)
        return zoomStepText("up / down");
    const ViewerState state{};
    const auto away = commandForWheel(true, shift, false, state);
    const auto toward = commandForWheel(false, shift, false, state);
    return quotedCaption(away->command) + " / " + quotedCaption(toward->command) + ", " + std::to_string(away->times) +
           " times a notch";
}

}  // namespace

std::span<const KeyBinding> keyBindings()
{
    return bindings;
}

std::vector<KeyHelp> keyHelp()
{
    std::vector<KeyHelp> lines;
    for (const KeyBinding& binding : bindings) {
        const std::string name(KEY_NAMES[static_cast<std::size_t>(binding.key)]);
        lines.push_back({binding.shift ? "Shift+" + name : name, bindingText(binding)});
    }
    lines.push_back({"Wheel up / down", wheelText(false, false)});
    lines.push_back({"Shift+wheel up / down", wheelText(true, false)});
    lines.push_back({"Ctrl+wheel up / down", wheelText(false, true)});
    for (const auto& [keys, action] : WINDOW_KEYS)
        lines.push_back({std::string(keys), std::string(action)});
    return lines;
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
