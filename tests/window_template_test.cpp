/*
 * Checks the main window's layout table against the tables of view commands and check buttons,
 * which are tied to it by control number and must carry the same labels. Positions and sizes are
 * in dialog units, and horizontalPixels() and verticalPixels() turn them into pixels.
 */
#include <gtest/gtest.h>

#include <set>

#include "viewer/controls.h"
#include "viewer/view_commands.h"
#include "viewer/window_template.h"

namespace cartscope {
namespace {

TEST(WindowTemplate, HoldsEveryControlOnceWithItsLabel)
{
    const auto controls = mainWindowTemplate();
    EXPECT_EQ(controls.size(), 54u);
    std::set<std::int32_t> numbers;
    // A negative number marks a control without one of its own; such controls may repeat it, so
    // they stay out of the set.
    for (const ControlTemplate& control : controls)
        if (control.number >= 0) {
            EXPECT_TRUE(numbers.insert(control.number).second) << control.number;
        }
    EXPECT_EQ(numbers.size(), 51u);  // three controls have no number of their own

    // Every view command and check button has its control, with the same label.
    for (const ViewCommand& command : viewCommands()) {
        const ControlTemplate* control = findControl(command.control);
        // Stops the test here, because the pointer is used on the next line.
        ASSERT_NE(control, nullptr) << command.label;
        EXPECT_EQ(control->label, command.label);
    }
    for (const CheckButton& button : checkButtons()) {
        const ControlTemplate* control = findControl(button.control);
        ASSERT_NE(control, nullptr) << button.label;
        EXPECT_EQ(control->kind, ControlKind::RadioButton);
        EXPECT_EQ(control->label, button.label);
    }
}

TEST(WindowTemplate, DisablesOnlyTheThreePaletteFormatsWithoutADecoder)
{
    // Collecting the numbers and comparing whole sets catches both a missing and an extra disabled
    // control.
    std::set<std::int32_t> disabled;
    for (const ControlTemplate& control : mainWindowTemplate())
        if (control.styles & DISABLED)
            disabled.insert(control.number);
    EXPECT_EQ(disabled, (std::set<std::int32_t>{1011, 1024, 1025}));
}

TEST(WindowTemplate, DialogUnitsBecomePixelsSoTheViewAreaIs640By240)
{
    const ControlTemplate* view = findControl(control::VIEW_AREA);
    ASSERT_NE(view, nullptr);
    // These must match the 640 x 240 pixels of the view, or the picture would be cut off or leave
    // a gap.
    EXPECT_EQ(horizontalPixels(view->w), 640);
    EXPECT_EQ(verticalPixels(view->h), 240);
    EXPECT_EQ(horizontalPixels(MAIN_WINDOW_WIDTH_UNITS), 723);
    EXPECT_EQ(verticalPixels(MAIN_WINDOW_HEIGHT_UNITS), 454);
    EXPECT_EQ(horizontalPixels(0), 0);
}

TEST(WindowTemplate, KeepsEveryControlInsideTheWindow)
{
    for (const ControlTemplate& control : mainWindowTemplate()) {
        // A control may touch the right or bottom edge but not cross it.
        EXPECT_LE(control.x + control.w, MAIN_WINDOW_WIDTH_UNITS) << control.label << " " << control.number;
        EXPECT_LE(control.y + control.h, MAIN_WINDOW_HEIGHT_UNITS) << control.label << " " << control.number;
    }
}

}  // namespace
}  // namespace cartscope
