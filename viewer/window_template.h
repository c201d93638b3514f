#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cartscope {

enum class ControlKind {
    PushButton,
    RadioButton,
    GroupBox,
    Picture,  // the view area
    Edit,     // the offset readout
    StaticText,
    Slider,  // horizontal unless VERTICAL
    ListBox,
};

// Style flags of a control, as far as they change what the user sees or can do.
enum ControlStyle : std::uint32_t {
    TAB_STOP = 1u << 0,
    DISABLED = 1u << 1,
    GROUP = 1u << 2,        // starts a group of controls
    SUNKEN_EDGE = 1u << 3,  // the navigation buttons' and the view area's sunken edge
    READ_ONLY = 1u << 4,
    CENTERED = 1u << 5,  // text centred horizontally
    UPPERCASE = 1u << 6,
    BORDER = 1u << 7,
    SUNKEN = 1u << 8,  // a sunken static text
    SORTED = 1u << 9,
    VERTICAL = 1u << 10,
    NO_TICKS = 1u << 11,
    VERTICALLY_CENTERED = 1u << 12,
    ALWAYS_SCROLL_BAR = 1u << 13,  // vertical scroll bar shown, disabled while everything fits
    DEFAULT_BUTTON = 1u << 14,     // the push button that Enter presses
};

// One control of the main window. Positions and sizes are in dialog units.
struct ControlTemplate {
    std::int32_t number;  // -1: a control without a number of its own
    ControlKind kind;
    std::string_view label;
    int x, y, w, h;
    std::uint32_t styles;
};

// The main window's 54 controls, in creation (and Tab) order.
std::span<const ControlTemplate> mainWindowTemplate();
const ControlTemplate* findControl(std::int32_t number);

// Beside the template, in free space under the "ZOOM" group: the button that
// opens the Pictures window. It is no tab stop.
constexpr ControlTemplate FIND_BUTTON{-1, ControlKind::PushButton, "FIND\u2026", 11, 289, 79, 13, 0};

constexpr std::string_view MAIN_WINDOW_CAPTION = "Cartscope 1.0";
constexpr int MAIN_WINDOW_WIDTH_UNITS = 584;
constexpr int MAIN_WINDOW_HEIGHT_UNITS = 310;
constexpr int MAIN_WINDOW_FONT_POINTS = 7;

// A small dialog: its caption, its size in dialog units, the point size of its font and
// its controls in creation (and Tab) order.
struct DialogTemplate {
    std::string_view caption;  // empty: no title bar
    int w, h;
    int fontPoints;
    std::span<const ControlTemplate> controls;
};

// The About box and the add-bookmark dialog.
const DialogTemplate& aboutTemplate();
const DialogTemplate& addBookmarkTemplate();

// Dialog units to pixels. A dialog unit is a fraction of the dialog's font,
// so it grows with the font's point size. The scale is set so that the view
// area's 517 x 164 units of the main window's 7-point font are exactly
// 640 x 240 pixels; rounded to the nearest pixel.
constexpr int horizontalPixels(int units, int points = MAIN_WINDOW_FONT_POINTS)
{
    constexpr int scale = 517 * MAIN_WINDOW_FONT_POINTS;
    return (units * 640 * points + scale / 2) / scale;
}
constexpr int verticalPixels(int units, int points = MAIN_WINDOW_FONT_POINTS)
{
    constexpr int scale = 164 * MAIN_WINDOW_FONT_POINTS;
    return (units * 240 * points + scale / 2) / scale;
}

}  // namespace cartscope
