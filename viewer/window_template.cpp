/*
 * Holds the layouts of the main window and its two small dialogs as compile-time tables and hands
 * them out read-only. Each dialog's DialogTemplate holds a span over its own control table, so
 * that table has to be defined first. Positions and sizes stay in dialog units until
 * horizontalPixels and verticalPixels convert them. Control numbers are meaningful only within one
 * table: 1044 is "SAVE" in the main window but "CONTINUE" in the About box, and findControl
 * searches the main window's table alone.
 */
#include "viewer/window_template.h"

#include <algorithm>
#include <array>

namespace cartscope {
namespace {

using enum ControlKind;

// Every navigation and width button: a tab stop with a sunken edge.
constexpr std::uint32_t NAV = TAB_STOP | SUNKEN_EDGE;

// Row order is the creation and Tab order, so moving a row changes how the keyboard walks the
// window. The size must follow the number of rows: with too few rows the array would be padded
// with zeroed push buttons numbered 0, and too many do not compile. Numbers other than -1 must
// stay unique, because findControl returns the first match.
constexpr std::array<ControlTemplate, 54> controls = {{
    {1016, PushButton, "EXIT", 523, 278, 49, 17, TAB_STOP},
    {1017, PushButton, "LOAD", 523, 218, 49, 17, TAB_STOP},
    {1023, Picture, "", 2, 34, 517, 164, SUNKEN_EDGE},
    {1001, Edit, "", 230, 201, 44, 14, READ_ONLY | CENTERED | UPPERCASE | BORDER | TAB_STOP},
    {1006, RadioButton, "CrY 8-8", 106, 233, 57, 15, 0},
    {1007, RadioButton, "CrY 8-7", 106, 251, 57, 15, 0},
    {1008, RadioButton, "RGB 5-5-6", 166, 233, 57, 15, 0},
    {1009, RadioButton, "RGB 5-5-5", 166, 251, 57, 15, 0},
    {1010, RadioButton, "RGB 8-8-8 68k", 166, 267, 62, 15, 0},
    {1011, RadioButton, "PAL 1 BIT", 247, 233, 57, 15, DISABLED},
    {-1, GroupBox, "FORMAT", 98, 219, 215, 83, CENTERED | GROUP},
    {1022, PushButton, "ABOUT", 523, 258, 49, 17, TAB_STOP},
    {1024, RadioButton, "PAL 2 BIT", 247, 249, 57, 15, DISABLED},
    {1025, RadioButton, "PAL 4 BIT", 247, 265, 57, 15, DISABLED},
    {1026, RadioButton, "PAL 8 BIT", 247, 281, 57, 15, 0},
    {1030, RadioButton, "1X", 22, 234, 29, 15, 0},
    {1031, RadioButton, "2X", 22, 250, 29, 15, 0},
    {1032, RadioButton, "4X", 22, 266, 29, 15, 0},
    {-1, GroupBox, "ZOOM", 11, 222, 79, 65, CENTERED | GROUP},
    {1036, RadioButton, "8X", 55, 244, 29, 15, 0},
    {1037, RadioButton, "16X", 55, 260, 29, 15, 0},
    {1027, RadioButton, "RGB 8-8-8 G/D", 166, 283, 66, 15, 0},
    {1038, Slider, "", 76, 16, 361, 15, NO_TICKS | TAB_STOP},
    {-1, StaticText, "WIDTH", 7, 5, 26, 8, GROUP},
    {1041, StaticText, "Static", 46, 3, 34, 12, CENTERED | VERTICALLY_CENTERED | SUNKEN | GROUP},
    {1002, PushButton, "PIXEL >>", 458, 201, 50, 14, NAV},
    {1003, PushButton, "8 PIXELS >>", 402, 201, 50, 14, NAV},
    {1004, PushButton, "16 PIXELS >>", 346, 201, 50, 14, NAV},
    {1005, PushButton, "^ LINE ^", 524, 31, 50, 14, NAV},
    {1012, PushButton, "^ PAGE ^", 524, 61, 50, 14, NAV},
    {1013, PushButton, "v PAGE v", 525, 163, 50, 14, NAV},
    {1014, PushButton, "v LINE v", 525, 193, 50, 14, NAV},
    {1015, PushButton, "160", 374, 3, 50, 14, NAV},
    {1018, PushButton, "320", 426, 3, 50, 14, NAV},
    {1019, PushButton, "640", 478, 3, 50, 14, NAV},
    {1020, PushButton, "32", 218, 3, 50, 14, NAV},
    {1028, PushButton, "64", 270, 3, 50, 14, NAV},
    {1029, PushButton, "128", 322, 3, 50, 14, NAV},
    {1035, PushButton, "8", 114, 3, 50, 14, NAV},
    {1039, PushButton, "16", 166, 3, 50, 14, NAV},
    {1042, PushButton, ">", 477, 18, 29, 14, NAV},
    {1139, PushButton, ">>", 448, 18, 29, 14, NAV},
    {1140, PushButton, "<<", 37, 18, 29, 14, NAV},
    {1141, PushButton, "<", 8, 18, 29, 14, NAV},
    {1142, PushButton, "^ 16 LINES ^", 524, 45, 50, 14, NAV},
    {1143, PushButton, "v16 LINESv", 525, 178, 50, 14, NAV},
    {1021, PushButton, "<<16 PIXELS", 122, 201, 50, 14, NAV},
    {1033, PushButton, "<<8 PIXELS", 66, 201, 50, 14, NAV},
    {1034, PushButton, "<< PIXEL", 10, 201, 50, 14, NAV},
    {1043, ListBox, "", 322, 223, 185, 59, SORTED | ALWAYS_SCROLL_BAR | BORDER | TAB_STOP},
    {1044, PushButton, "SAVE", 523, 238, 49, 17, TAB_STOP},
    {1045, PushButton, "ADD BOOKMARK", 323, 289, 79, 13, TAB_STOP},
    {1046, PushButton, "SAVE BOOKMARKS", 425, 289, 79, 13, TAB_STOP},
    {1047, Slider, "", 541, 79, 27, 80, VERTICAL | NO_TICKS | TAB_STOP},
}};

// The About box: the program's name, its authors and where to reach them,
// each line centred across the box, over the one button that ends it.
constexpr std::array<ControlTemplate, 4> aboutControls = {{
    {1044, PushButton, "CONTINUE", 36, 73, 50, 14, TAB_STOP | DEFAULT_BUTTON},
    {-1, StaticText, "Cartscope 1.0", 0, 15, 122, 8, CENTERED | GROUP},
    {-1, StaticText, "by the Cartscope developers", 0, 36, 122, 8, CENTERED | GROUP},
    {-1, StaticText, "cartscope@example.org", 0, 57, 122, 8, CENTERED | GROUP},
}};
// At 10 points the 122 x 94 units become 216 x 197 pixels. The text rows are also 122 units wide,
// which is what centres them across the box.
constexpr DialogTemplate about{"", 122, 94, 10, aboutControls};

// The add-bookmark dialog: "OK" comes first, so it has the focus when the
// dialog opens; the captions are centred over their fields.
constexpr std::array<ControlTemplate, 5> addBookmarkControls = {{
    {1045, PushButton, "OK", 50, 73, 50, 14, TAB_STOP | DEFAULT_BUTTON},
    {1001, Edit, "", 7, 20, 136, 14, CENTERED | BORDER | TAB_STOP},
    {1002, Edit, "", 7, 53, 136, 14, CENTERED | BORDER | TAB_STOP},
    {-1, StaticText, "ROM Name", 56, 7, 38, 8, CENTERED | GROUP},
    {-1, StaticText, "Comment", 60, 40, 30, 8, CENTERED | GROUP},
}};
// Wider in units than the About box, yet narrower in pixels, because the font is smaller: 150
// units at 8 points give 212 pixels. "OK" and both captions are centred on x = 75, half the width;
// for example, 56 + 38 / 2 = 75.
constexpr DialogTemplate addBookmark{"ADD BOOKMARK", 150, 94, 8, addBookmarkControls};

}  // namespace

const DialogTemplate& aboutTemplate()
{
    return about;
}

const DialogTemplate& addBookmarkTemplate()
{
    return addBookmark;
}

// The span views a table that lives as long as the program, so callers may keep it. FIND_BUTTON is
// not in it and has to be handled separately.
std::span<const ControlTemplate> mainWindowTemplate()
{
    return controls;
}

// Gives null for a number that no row has, such as 1040, so callers must check the result before
// using it.
const ControlTemplate* findControl(std::int32_t number)
{
    // Three rows share -1; without this test, looking up -1 would return the "FORMAT" group box as
    // if it were the one meant.
    if (number < 0)
        return nullptr;
    // The rows are in Tab order, not sorted by number, so a binary search would not work here.
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [number](const ControlTemplate& c) { return c.number == number; });
    return found == controls.end() ? nullptr : &*found;
}

}  // namespace cartscope
