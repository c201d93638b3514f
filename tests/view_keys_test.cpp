/*
 * Checks how keys and wheel notches turn into the numbers of view buttons. commandForKey() and
 * commandForWheel() take the current view state, because the zoom button to run depends on the
 * magnification shown, and return nothing when there is no button to run. Results are compared by
 * label through the view command table, so a failure names the button rather than a number.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "viewer/view_commands.h"
#include "viewer/view_keys.h"

namespace cartscope {
namespace {

ViewerState zoomed(std::uint32_t zoom)
{
    ViewerState state;
    state.zoom = zoom;
    return state;
}

// Gives "none" for a number without a view command, the same word the zoom test uses for an empty
// result.
std::string_view labelOf(std::uint16_t command)
{
    const ViewCommand* found = findViewCommand(command);
    return found == nullptr ? "none" : found->label;
}

TEST(ViewKeys, RunTheButtonOfTheirMove)
{
    const ViewerState start;
    // Right runs the button whose arrows point left, and Left the one pointing right. Plus gives
    // 2X with or without shift, as the start state is at 1X.
    const struct {
        ViewKey key;
        bool shift;
        std::string_view button;
    } cases[] = {
        {ViewKey::Right, false, "<< PIXEL"},    {ViewKey::Left, false, "PIXEL >>"},
        {ViewKey::Right, true, "<<16 PIXELS"},  {ViewKey::Left, true, "16 PIXELS >>"},
        {ViewKey::Down, false, "v LINE v"},     {ViewKey::Up, false, "^ LINE ^"},
        {ViewKey::Down, true, "v16 LINESv"},    {ViewKey::Up, true, "^ 16 LINES ^"},
        {ViewKey::PageDown, false, "v PAGE v"}, {ViewKey::PageUp, false, "^ PAGE ^"},
        {ViewKey::BracketLeft, false, "<"},     {ViewKey::BracketRight, false, ">"},
        {ViewKey::Plus, false, "2X"},           {ViewKey::Plus, true, "2X"},
    };
    for (const auto& c : cases) {
        const auto command = commandForKey(c.key, c.shift, start);
        ASSERT_TRUE(command.has_value()) << c.button;
        EXPECT_EQ(labelOf(*command), c.button);
    }
    // PageDown is bound without shift only, and shift is not ignored.
    EXPECT_FALSE(commandForKey(ViewKey::PageDown, true, start).has_value());
}

TEST(ViewKeys, ZoomThroughTheFiveMagnificationsAndStopAtTheirEnds)
{
    // Zooming in picks the smallest magnification above the current zoom, zooming out the largest
    // below it: 3 goes to 4 or 2, and 40 can only go down to 16. With none left on that side, no
    // command is returned.
    const struct {
        std::uint32_t zoom;
        std::string_view in, out;
    } cases[] = {
        {1, "2X", "none"},
        {2, "4X", "1X"},
        {4, "8X", "2X"},
        {8, "16X", "4X"},
        {16, "none", "8X"},
        // A bookmark may bring a zoom no button has: the next one either way.
        {3, "4X", "2X"},
        {0, "1X", "none"},
        {40, "none", "16X"},
    };
    for (const auto& c : cases) {
        const auto in = commandForKey(ViewKey::Plus, false, zoomed(c.zoom));
        const auto out = commandForKey(ViewKey::Minus, false, zoomed(c.zoom));
        EXPECT_EQ(in ? labelOf(*in) : "none", c.in) << c.zoom;
        EXPECT_EQ(out ? labelOf(*out) : "none", c.out) << c.zoom;
    }
}

TEST(ViewKeys, TheWheelMovesThreeLinesOrPixelsANotchOrZooms)
{
    const ViewerState start;
    // Away from the user is up, shift turns lines into pixels, and control zooms. `times` is how
    // often the command is to be run for one notch: three for moves, one for a zoom.
    const struct {
        bool away, shift, control;
        std::string_view button;
        int times;
    } cases[] = {
        {true, false, false, "^ LINE ^", 3}, {false, false, false, "v LINE v", 3}, {true, true, false, "PIXEL >>", 3},
        {false, true, false, "<< PIXEL", 3}, {true, false, true, "2X", 1},
    };
    for (const auto& c : cases) {
        const auto move = commandForWheel(c.away, c.shift, c.control, start);
        ASSERT_TRUE(move.has_value()) << c.button;
        EXPECT_EQ(labelOf(move->command), c.button);
        EXPECT_EQ(move->times, c.times);
    }
    EXPECT_FALSE(commandForWheel(false, false, true, start).has_value()) << "no zoom below 1X";
}

TEST(ViewKeys, EachKeyAndShiftHasOneBindingAndEveryButtonExists)
{
    std::set<std::pair<ViewKey, bool>> seen;
    for (const KeyBinding& binding : keyBindings()) {
        // insert() reports false for a pair already in the set, so a second binding for the same
        // key and shift fails.
        EXPECT_TRUE(seen.insert({binding.key, binding.shift}).second);
        // A binding with a zoom step gets its button from the current zoom, so only the others
        // must name an existing command.
        if (binding.zoomStep == 0) {
            EXPECT_NE(findViewCommand(binding.command), nullptr) << binding.command;
        }
    }
}

}  // namespace
}  // namespace cartscope
