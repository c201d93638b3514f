/*
 * Holds the constant tables behind the main window's view buttons and looks them up by control
 * number. One table says what a button does to the view, the other which value its check mark
 * stands for. The viewer finds a command here and carries it out itself; afterwards it has the
 * marks worked out from the resulting state, so a mark depends on the state and not on which
 * button was pressed.
 */
#include "viewer/view_commands.h"

#include <algorithm>

namespace cartscope {
namespace {

using enum CommandKind;

// The forty buttons that change the view. Offset moves count bytes: a pixel is
// 3 bytes, a row 3 * width bytes, a page 240 rows.
constexpr std::array<ViewCommand, 40> commands = {{
    {1035, "8", WidthPreset, 8},
    {1039, "16", WidthPreset, 16},
    {1020, "32", WidthPreset, 32},
    {1028, "64", WidthPreset, 64},
    {1029, "128", WidthPreset, 128},
    {1015, "160", WidthPreset, 160},
    {1018, "320", WidthPreset, 320},
    {1019, "640", WidthPreset, 640},

    {1042, ">", WidthStep, +1, 1024},
    {1139, ">>", WidthStep, +16, 1008},
    {1141, "<", WidthStep, -1, 1},
    {1140, "<<", WidthStep, -16, 16},

    {1034, "<< PIXEL", OffsetMove, +3},
    {1033, "<<8 PIXELS", OffsetMove, +24},
    {1021, "<<16 PIXELS", OffsetMove, +48},
    {1004, "16 PIXELS >>", OffsetMove, -48},
    {1003, "8 PIXELS >>", OffsetMove, -24},
    {1002, "PIXEL >>", OffsetMove, -3},
    {1005, "^ LINE ^", OffsetMove, -3, 0, true},
    {1142, "^ 16 LINES ^", OffsetMove, -48, 0, true},
    {1012, "^ PAGE ^", OffsetMove, -720, 0, true},
    {1014, "v LINE v", OffsetMove, +3, 0, true},
    {1143, "v16 LINESv", OffsetMove, +48, 0, true},
    {1013, "v PAGE v", OffsetMove, +720, 0, true},

    {1006, "CrY 8-8", Format, FMT_CRY_8_8},
    {1007, "CrY 8-7", Format, FMT_CRY_8_7},
    {1008, "RGB 5-5-6", Format, FMT_RGB_5_5_6},
    {1009, "RGB 5-5-5", Format, FMT_RGB_5_5_5},
    {1010, "RGB 8-8-8 68k", Format, FMT_RGB_8_8_8_68K},
    {1027, "RGB 8-8-8 G/D", Format, FMT_RGB_8_8_8_GD},
    {1011, "PAL 1 BIT", Format, FMT_PAL_1},
    {1024, "PAL 2 BIT", Format, FMT_PAL_2},
    {1025, "PAL 4 BIT", Format, FMT_PAL_4},
    {1026, "PAL 8 BIT", Format, FMT_PAL_8},

    {1030, "1X", Zoom, 1},
    {1031, "2X", Zoom, 2},
    {1032, "4X", Zoom, 4},
    {1036, "8X", Zoom, 8},
    {1037, "16X", Zoom, 16},

    {1017, "LOAD", Load, 0},
}};

// The order fixes the index of each mark in CheckMarks. Every row repeats the control number and
// value of a Format or Zoom row above, so a change to one table must be made in the other as well.
constexpr std::array<CheckButton, CHECK_BUTTON_COUNT> buttons = {{
    {1006, "CrY 8-8", false, FMT_CRY_8_8},
    {1007, "CrY 8-7", false, FMT_CRY_8_7},
    {1008, "RGB 5-5-6", false, FMT_RGB_5_5_6},
    {1009, "RGB 5-5-5", false, FMT_RGB_5_5_5},
    {1010, "RGB 8-8-8 68k", false, FMT_RGB_8_8_8_68K},
    {1027, "RGB 8-8-8 G/D", false, FMT_RGB_8_8_8_GD},
    {1011, "PAL 1 BIT", false, FMT_PAL_1},
    {1024, "PAL 2 BIT", false, FMT_PAL_2},
    {1025, "PAL 4 BIT", false, FMT_PAL_4},
    {1026, "PAL 8 BIT", false, FMT_PAL_8},
    {1030, "1X", true, 1},
    {1031, "2X", true, 2},
    {1032, "4X", true, 4},
    {1036, "8X", true, 8},
    {1037, "16X", true, 16},
}};

}  // namespace

std::span<const ViewCommand> viewCommands()
{
    return commands;
}

const ViewCommand* findViewCommand(std::uint16_t control)
{
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [control](const ViewCommand& c) { return c.control == control; });
    // The pointer leads into the constant table: it stays valid for the whole run and must not be
    // freed. Null means that the number is no view command.
    return found == commands.end() ? nullptr : &*found;
}

std::span<const CheckButton, CHECK_BUTTON_COUNT> checkButtons()
{
    return buttons;
}

CheckMarks checkMarksFor(const ViewerState& state)
{
    CheckMarks marks{};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const CheckButton& button = buttons[i];
        // Zoom is compared as a whole, format bit by bit. A zoom of 4 marks "4X" alone, and a zoom
        // of 3 marks no zoom button; a format with two of the bits set marks two format buttons.
        marks[i] = button.isZoom ? state.zoom == button.value : (state.format & button.value) != 0;
    }
    return marks;
}

}  // namespace cartscope
