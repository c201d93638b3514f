/*
 * Drives a Viewer through its commands, sliders and picks, and checks both the state it ends in
 * and the calls a fake window received. A button number given to command() may change the width,
 * offset, format or zoom in `state`, and the window is then refreshed from that state and, for
 * commands other than EXIT, given its check marks. Tests also write `state` directly, which
 * neither decodes nor refreshes, to set up a starting point. The decoded data and its limit()
 * follow the last decode rather than `state`. The window's log grows until forgetCalls() empties
 * it, so tests that count calls per step clear it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"

namespace cartscope {
namespace {

// `dir` comes before `viewer` because the viewer is built from its path. The window is attached in
// the constructor body, when every member exists, so it can be declared last.
class Commands : public ::testing::Test {
protected:
    Commands() { viewer.setWindow(window); }

    // Loads a ROM of pseudo-random bytes, decoded in the current format.
    std::vector<std::uint8_t> loadRandomRom()
    {
        // Covers the whole of romsize, so a later comparison with viewer.rom() checks every byte,
        // not just a prefix.
        std::vector<std::uint8_t> bytes = support::randomBytes(romsize, 11);
        // A FileResult without a value means success.
        EXPECT_FALSE(viewer.loadRom(dir.write("random.rom", bytes)));
        return bytes;
    }
    // Clears only the log and the refresh count; readouts, slider position and check marks keep
    // what they last received.
    void forgetCalls()
    {
        window.calls.clear();
        window.refreshes = 0;
    }

    support::TempDir dir;
    Viewer viewer{dir.path().string()};
    support::FakeWindow window;
};

TEST_F(Commands, EveryViewButtonHasOneRow)
{
    EXPECT_EQ(viewCommands().size(), 40u);
    // Compares addresses, not contents: if two rows shared a number, the search could return only
    // one of them and the other would fail here.
    for (const ViewCommand& command : viewCommands())
        EXPECT_EQ(findViewCommand(command.control), &command) << command.label;
    EXPECT_EQ(findViewCommand(control::SAVE), nullptr);
}

TEST_F(Commands, WidthPresetsSetTheWidthAndRefreshEvenWhenUnchanged)
{
    const struct {
        std::uint16_t control;
        std::uint32_t width;
    } presets[] = {{1035, 8}, {1039, 16}, {1020, 32}, {1028, 64}, {1029, 128}, {1015, 160}, {1018, 320}, {1019, 640}};
    for (const auto& preset : presets) {
        // The second press finds the width already set and must still refresh.
        for (int press = 0; press < 2; ++press) {
            forgetCalls();
            viewer.command(preset.control);
            EXPECT_EQ(viewer.state.width, preset.width);
            EXPECT_EQ(window.refreshes, 1);
            EXPECT_EQ(window.widthReadout, std::to_string(preset.width));
            EXPECT_EQ(window.widthSlider, preset.width);
        }
    }
}

// One press of a width step button: the width before and after it, and whether the window is
// refreshed.
struct StepCase {
    std::uint32_t before;
    std::uint16_t control;
    std::uint32_t after;
    bool refreshed;
};

class WidthStep : public Commands, public ::testing::WithParamInterface<StepCase> { };

TEST_P(WidthStep, ChangesTheWidthOnlyWhenItsGuardHolds)
{
    const StepCase& c = GetParam();
    viewer.state.width = c.before;
    // A zoom other than the default makes the mark checked below recognisable.
    viewer.state.zoom = 4;
    viewer.command(c.control);
    EXPECT_EQ(viewer.state.width, c.after);
    EXPECT_EQ(window.refreshes, c.refreshed ? 1 : 0);
    // The check marks are set again whether or not the guard held.
    ASSERT_FALSE(window.calls.empty());
    // The marks come last, after any refresh.
    EXPECT_EQ(window.calls.back(), "checkboxy");
    EXPECT_TRUE((*window.checkMarks)[12]);  // "4X"
}

// 1042 adds 1 below 1024, and 1139 adds 16 up to 1007, so 1007 becomes 1023 while 1008 stays. 1141
// takes 1 off above 1, and 1140 takes 16 off above 16, so 17 becomes 1 while 16 stays. A width of
// 0 therefore never wraps below zero, and 5000, beyond the range, can step down but not up.
INSTANTIATE_TEST_SUITE_P(Bounds, WidthStep,
                         ::testing::Values(StepCase{1023, 1042, 1024, true}, StepCase{1024, 1042, 1024, false},
                                           StepCase{1007, 1139, 1023, true}, StepCase{1008, 1139, 1008, false},
                                           StepCase{2, 1141, 1, true}, StepCase{1, 1141, 1, false},
                                           StepCase{17, 1140, 1, true}, StepCase{16, 1140, 16, false},
                                           StepCase{0, 1141, 0, false}, StepCase{0, 1140, 0, false},
                                           StepCase{0, 1042, 1, true}, StepCase{0, 1139, 16, true},
                                           StepCase{5000, 1042, 5000, false}, StepCase{5000, 1141, 4999, true}));

TEST_F(Commands, OffsetMovesAddTheirAmountWrappingAround)
{
    // Offsets count decoded bytes, three a pixel: 1, 8 and 16 pixels are 3, 24 and 48. At width
    // 320 a line is 960, 16 lines are 15,360 and a page of 240 lines is 230,400. Moves back wrap
    // modulo 2^32, so one pixel back from 0 is 4,294,967,293.
    const struct {
        std::uint16_t control;
        std::uint32_t skad;
    } moves[] = {
        {1034, 3},           {1033, 24},          {1021, 48},          {1004, 4294967248u},
        {1003, 4294967272u}, {1002, 4294967293u}, {1005, 4294966336u}, {1142, 4294951936u},
        {1012, 4294736896u}, {1014, 960},         {1143, 15360},       {1013, 230400},
    };
    for (const auto& move : moves) {
        // Starting over each time keeps the moves from adding up, and fixes the width that the
        // line and page moves depend on.
        viewer.state = ViewerState{};  // skad 0, width 320
        forgetCalls();
        viewer.command(move.control);
        EXPECT_EQ(viewer.state.skad, move.skad) << findViewCommand(move.control)->label;
        EXPECT_EQ(viewer.state.width, 320u);
        EXPECT_EQ(window.refreshes, 1);
    }
}

TEST_F(Commands, APageBackAndForthReturnsToTheStart)
{
    viewer.command(1012);  // "^ PAGE ^"
    // 230,400 is 38400 in hex, and 0 minus that wraps to FFFC7C00.
    EXPECT_EQ(window.offsetReadout, "FFFC7C00");
    viewer.command(1013);  // "v PAGE v"
    EXPECT_EQ(viewer.state.skad, 0u);
    EXPECT_EQ(window.offsetReadout, "0");
}

TEST_F(Commands, TheReadoutsShowTheOffsetInCapitalHexAndTheWidthInDecimal)
{
    // This is -9600 as an unsigned 32-bit number, ten lines of 320 pixels before the start.
    viewer.state.skad = 4'294'957'696u;
    viewer.ref();
    EXPECT_EQ(window.offsetReadout, "FFFFDA80");
    EXPECT_EQ(window.widthReadout, "320");
    EXPECT_EQ(window.widthSlider, 320u);
    // The order is part of the check: the Frame is shown first, then the offset, slider and width
    // are updated.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"showFrame", "offset FFFFDA80", "slider 320", "width 320"}));
}

TEST_F(Commands, AFormatButtonDecodesAgainAndKeepsTheOffset)
{
    const std::vector<std::uint8_t> rom = loadRandomRom();
    viewer.state.skad = 3000;
    viewer.command(1010);  // "RGB 8-8-8 68k"
    EXPECT_EQ(viewer.state.format, FMT_RGB_8_8_8_68K);
    EXPECT_EQ(viewer.state.skad, 3000u);
    // A pixel now takes four ROM bytes and still gives three decoded ones: 1,048,576 pixels make
    // 3,145,728 bytes.
    EXPECT_EQ(viewer.limit(), 3'145'728u);
    // Byte 3000 of the decoded data is now source pixel 1000, at ROM byte 4000.
    EXPECT_EQ(viewer.conv()[3000], rom[4003]);
    EXPECT_EQ(window.refreshes, 1);
}

TEST_F(Commands, TheFormatAlreadyShownIsDecodedAgain)
{
    loadRandomRom();
    viewer.state.format = FMT_PAL_8;  // changed behind the decoder's back
    viewer.command(1026);             // "PAL 8 BIT"
    // limit() follows the last decode, so this shows that the button decoded although `state`
    // already held its format.
    EXPECT_EQ(viewer.limit(), DECODED_CAPACITY);
    EXPECT_EQ(window.refreshes, 1);
}

TEST_F(Commands, ZoomButtonsSetTheZoomWithoutDecoding)
{
    const struct {
        std::uint16_t control;
        std::uint32_t zoom;
    } zooms[] = {{1030, 1}, {1031, 2}, {1032, 4}, {1036, 8}, {1037, 16}};
    for (const auto& z : zooms) {
        viewer.command(z.control);
        EXPECT_EQ(viewer.state.zoom, z.zoom);
        // Nothing has been decoded in this test, so a limit still at 0 shows that the zoom buttons
        // leave the data alone.
        EXPECT_EQ(viewer.limit(), 0u);
    }
}

TEST_F(Commands, LoadRefreshesAtTheOldOffsetThenReturnsToTheStart)
{
    // Sets the file the fake window will hand back when the viewer asks for one.
    window.romChoice = dir.write("new.rom", support::randomBytes(1000, 2));
    viewer.state.skad = 960;
    EXPECT_FALSE(viewer.command(control::LOAD));
    // The single refresh still uses offset 960, which is 3C0 in hex.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"chooseRomFile", "showFrame", "offset 3C0", "slider 320",
                                                      "width 320", "checkboxy"}));
    // The offset is reset after that refresh and no second one follows, so the readout keeps
    // showing 3C0 until something else refreshes.
    EXPECT_EQ(viewer.state.skad, 0u);
    // A file of 1000 bytes still gives the full limit, which depends on the format and not on the
    // file's length.
    EXPECT_EQ(viewer.limit(), 6'291'456u);
}

TEST_F(Commands, ACancelledLoadKeepsTheDataButStillReturnsToTheStart)
{
    const std::vector<std::uint8_t> rom = loadRandomRom();
    viewer.state.skad = 960;
    // An empty choice stands for a cancelled file dialog, and it is not reported as an error.
    window.romChoice.reset();
    EXPECT_FALSE(viewer.command(control::LOAD));
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), viewer.rom().begin()));
    EXPECT_EQ(viewer.state.skad, 0u);
}

TEST_F(Commands, AFailedLoadIsReportedAndKeepsTheData)
{
    const std::vector<std::uint8_t> rom = loadRandomRom();
    // The path is made but no file is written there, so opening it must fail.
    window.romChoice = dir.file("vanished.rom");
    const FileResult error = viewer.command(control::LOAD);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, dir.file("vanished.rom"));
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), viewer.rom().begin()));
}

TEST_F(Commands, TheWidthSliderGivesItsPosition)
{
    for (const std::uint32_t position : {1u, 320u, 1024u}) {
        forgetCalls();
        viewer.setWidthFromSlider(position);
        EXPECT_EQ(viewer.state.width, position);
        EXPECT_EQ(window.refreshes, 1);
    }
    // 0x10005 keeps 0x0005, which is 5.
    viewer.setWidthFromSlider(0x10005);  // only the low 16 bits count
    EXPECT_EQ(viewer.state.width, 5u);
}

TEST_F(Commands, TheOffsetSliderMapsItsRangeOntoTheDecodedData)
{
    // With nothing decoded limit() is 0, so every position maps to 0.
    for (const std::uint32_t position : {0u, 1u, 50u, 100u}) {
        viewer.setOffsetFromSlider(position);
        EXPECT_EQ(viewer.state.skad, 0u) << "nothing decoded, position " << position;
    }
    // Even an empty file is decoded over the full range, which gives the slider something to map
    // onto.
    ASSERT_FALSE(viewer.loadRom(dir.write("zero.rom", std::vector<std::uint8_t>{})));
    // The offset is position x limit / 100, rounded down: 1 x 6,291,456 / 100 = 62,914.56 gives
    // 62,914. It is not rounded to a pixel or line, and position 100 gives the limit itself, one
    // past the last decoded byte.
    const struct {
        std::uint32_t position, skad;
    } cases[] = {{0, 0}, {1, 62'914}, {50, 3'145'728}, {100, 6'291'456}};
    for (const auto& c : cases) {
        forgetCalls();
        viewer.setOffsetFromSlider(c.position);
        EXPECT_EQ(viewer.state.skad, c.skad) << "position " << c.position;
        EXPECT_EQ(window.refreshes, 1);
    }
    viewer.state.format = FMT_PAL_8;
    // The slider uses the limit of the last decode, so the new format counts only after this call.
    viewer.make_conv();
    viewer.setOffsetFromSlider(100);
    EXPECT_EQ(viewer.state.skad, DECODED_CAPACITY);
}

TEST_F(Commands, ARightButtonPickSetsTheWidthToTheFrameColumnUnderThePointer)
{
    // A pick counts for x from 1 to 640 and y from 1 to 239, and sets the width to x / zoom
    // rounded down: 100 / 16 is 6 and 639 / 2 is 319. Zoom 0 divides by 1. A result of 0, as for 5
    // / 8, is a valid pick and differs from a refused one, which leaves the width at 320 and
    // refreshes nothing.
    const struct {
        std::int32_t x, y;
        std::uint32_t zoom;
        std::optional<std::uint32_t> width;  // nothing: the pick is refused
    } picks[] = {
        {640, 100, 1, 640}, {0, 100, 1, {}},     {100, 0, 1, {}},     {100, 240, 1, {}},
        {641, 100, 1, {}},  {-5, 100, 1, {}},    {100, -1, 1, {}},    {100, 100, 16, 6u},
        {5, 100, 8, 0u},    {639, 239, 2, 319u}, {100, 100, 0, 100u}, {100, 100, 1000, 0u},
    };
    for (const auto& pick : picks) {
        viewer.state = ViewerState{};
        viewer.state.zoom = pick.zoom;
        forgetCalls();
        viewer.pickWidth(pick.x, pick.y);
        EXPECT_EQ(viewer.state.width, pick.width.value_or(320)) << pick.x << "," << pick.y << " zoom " << pick.zoom;
        EXPECT_EQ(window.refreshes, pick.width ? 1 : 0);
        EXPECT_FALSE(window.checkMarks.has_value());  // a pick sets no check marks
    }
}

TEST_F(Commands, APickOfColumnZeroShowsAWidthOfZero)
{
    viewer.state.zoom = 8;
    viewer.pickWidth(5, 100);
    EXPECT_EQ(window.widthReadout, "0");
}

TEST(CheckMarks, FollowTheFormatBitsAndTheZoom)
{
    using Marks = CheckMarks;
    // Marks 0 to 9 test single format bits, so a format with two bits set lights two of them.
    // Marks 10 to 14 stand for zoom 1, 2, 4, 8 and 16 and need an exact match, so zoom 3 or 0
    // lights none.
    const struct {
        std::uint16_t format;
        std::uint32_t zoom;
        Marks marks;
    } cases[] = {
        {FMT_RGB_5_5_6, 1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {FMT_PAL_8, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
        {FMT_CRY_8_8 | FMT_RGB_5_5_6, 16, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {FMT_PAL_1 | FMT_PAL_4, 8, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0}},
        {0, 3, {}},
        {0xFFFF, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkMarksFor(ViewerState{0, 320, c.format, c.zoom}), c.marks) << c.format << " " << c.zoom;
}

TEST_F(Commands, OneXWhileGreyLeavesBothChecked)
{
    viewer.command(1026);  // "PAL 8 BIT"
    viewer.command(1030);  // "1X"
    const CheckMarks& marks = *window.checkMarks;
    EXPECT_TRUE(marks[9]);
    EXPECT_TRUE(marks[10]);
    // Format and zoom marks are independent, so neither button clears the other's mark, and
    // nothing else is lit.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), true), 2);
}

TEST_F(Commands, ExitEndsTheWindowWithoutCheckMarks)
{
    viewer.command(control::EXIT);
    EXPECT_TRUE(window.ended);
    // EXIT returns before the step that sets the check marks, so the log stays empty.
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(Commands, OtherCommandsOnlySetTheCheckMarks)
{
    // A button acts only with notification 0, so EXIT with 5 does not end the window. 1018 would
    // set the width to 320, which it already is; there the log, with no refresh in it, shows that
    // the button did not run.
    for (const auto& [number, notification] : {std::pair<std::uint16_t, std::uint16_t>{1, 0},
                                               {2, 0},
                                               {control::OFFSET_READOUT, 0x300},
                                               {control::EXIT, 5},
                                               {1018, 0x200}}) {
        forgetCalls();
        const ViewerState before = viewer.state;
        viewer.command(number, notification);
        EXPECT_EQ(window.calls, std::vector<std::string>{"checkboxy"}) << number;
        EXPECT_EQ(viewer.state, before);
        EXPECT_FALSE(window.ended);
    }
}

TEST_F(Commands, AboutShowsTheAboutBox)
{
    viewer.command(control::ABOUT);
    EXPECT_EQ(window.aboutShown, 1);
    // The box is counted in its own field, so the log holds just the check marks.
    EXPECT_EQ(window.calls, std::vector<std::string>{"checkboxy"});
}

}  // namespace
}  // namespace cartscope
