/*
 * Follows bookmarks from the file to the view and back. initbook() reads bookmarks.txt from the
 * start-up directory into the viewer's list and hands the labels to the window, so the file must
 * be in place before that call. Adding a bookmark changes the list only, choosing a label copies a
 * record into `state`, and saving writes the whole list. A record takes five lines: label, offset,
 * width, format and zoom, with #END after the last one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "files/bookmarks.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"

namespace cartscope {
namespace {

// The first and third records share a label, the second has a negative offset and a format too
// large for 16 bits.
constexpr std::string_view STORED = "zeta - end\r\n960\r\n320\r\n4\r\n2\r\n"
                                    "Alpha - start\r\n-9600\r\n64\r\n70000\r\n16\r\n"
                                    "zeta - end\r\n3\r\n8\r\n512\r\n1\r\n"
                                    "#END\r\n";

class ViewerBookmarks : public ::testing::Test {
protected:
    ViewerBookmarks() { viewer.setWindow(window); }

    std::string storedPath() const { return dir.file("bookmarks.txt"); }
    // The viewer is already built at this point; it reads the file in initbook(), not in its
    // constructor.
    void startWith(std::string_view content)
    {
        dir.write("bookmarks.txt", content);
        viewer.initbook();
    }
    // Takes the raw bytes, so line endings are compared too.
    std::string savedText() const
    {
        const auto bytes = support::readFile(storedPath());
        return {bytes.begin(), bytes.end()};
    }

    support::TempDir dir;
    Viewer viewer{dir.path().string()};
    support::FakeWindow window;
};

TEST_F(ViewerBookmarks, StartUpReadsTheFileIntoTheListWithoutApplyingAnything)
{
    startWith(STORED);
    EXPECT_EQ(window.bookmarkItems, (std::vector<std::string>{"zeta - end", "Alpha - start", "zeta - end"}));
    ASSERT_EQ(viewer.bookmarki().size(), 3u);
    // The stored -9600 is held as 2^32 - 9600, and the format keeps its full value in the record.
    EXPECT_EQ(viewer.bookmarki()[1], (book{"Alpha - start", 4'294'957'696u, 64, 70000, 16}));
    EXPECT_EQ(viewer.state, ViewerState{});
    EXPECT_EQ(window.refreshes, 0);
}

TEST_F(ViewerBookmarks, AMissingFileGivesAnEmptyList)
{
    viewer.initbook();
    EXPECT_TRUE(viewer.bookmarki().empty());
    EXPECT_TRUE(window.bookmarkItems.empty());
}

TEST_F(ViewerBookmarks, SavingRightAfterStartUpWritesTheSameBytes)
{
    startWith(STORED);
    ASSERT_FALSE(viewer.command(control::SAVE_BOOKMARKS));
    // The offset must go out signed again, as -9600, for the bytes to match.
    EXPECT_EQ(savedText(), STORED);
}

TEST_F(ViewerBookmarks, AddingJoinsTheTextsAndKeepsTheCurrentView)
{
    startWith(STORED);
    viewer.state = ViewerState{123, 640, FMT_PAL_8, 4};
    window.bookmarkTexts = {"Cart", "title logo"};
    viewer.command(control::ADD_BOOKMARK);
    EXPECT_EQ(window.bookmarkItems.back(), "Cart - title logo");
    EXPECT_EQ(viewer.bookmarki().back(), (book{"Cart - title logo", 123, 640, FMT_PAL_8, 4}));
    EXPECT_EQ(savedText(), STORED);  // nothing is written until the user saves

    ASSERT_FALSE(viewer.command(control::SAVE_BOOKMARKS));
    // STORED ends in the six bytes of "#END\r\n", so the new record has to begin exactly where
    // that marker stood.
    EXPECT_EQ(savedText().substr(STORED.size() - 6), "Cart - title logo\r\n123\r\n640\r\n512\r\n4\r\n#END\r\n");
}

TEST_F(ViewerBookmarks, ABookmarkAddedToAnEmptyListIsSavedAlone)
{
    viewer.initbook();
    window.bookmarkTexts = {"", ""};
    viewer.command(control::ADD_BOOKMARK);
    ASSERT_FALSE(viewer.command(control::SAVE_BOOKMARKS));
    // Two empty texts leave just the separator as label; the numbers are those of a fresh view
    // state.
    EXPECT_EQ(savedText(), " - \r\n0\r\n320\r\n4\r\n1\r\n#END\r\n");
}

TEST_F(ViewerBookmarks, ChoosingALabelAppliesTheFirstRecordWithThoseBytes)
{
    startWith(STORED);
    ASSERT_FALSE(viewer.loadRom(dir.write("rom.bin", support::randomBytes(5000, 4))));
    // Two records match; the first, at offset 960, is applied and not the one at offset 3.
    window.selectedLabel = "zeta - end";
    viewer.command(control::BOOKMARK_LIST, control::SELECTION_CHANGED);
    EXPECT_EQ(viewer.state, (ViewerState{960, 320, FMT_RGB_5_5_6, 2}));
    EXPECT_EQ(window.refreshes, 1);
    EXPECT_EQ(window.offsetReadout, "3C0");
    EXPECT_EQ(window.calls.back(), "checkboxy");
    EXPECT_TRUE((*window.checkMarks)[11]);  // "2X"
}

TEST_F(ViewerBookmarks, AFormatAbove65535IsAppliedByItsLow16BitsAndSavedWhole)
{
    startWith(STORED);
    window.selectedLabel = "Alpha - start";
    viewer.command(control::BOOKMARK_LIST, control::SELECTION_CHANGED);
    // 70000 - 65536 = 4464 is what the view gets.
    EXPECT_EQ(viewer.state.format, 70000 & 0xFFFF);
    ASSERT_FALSE(viewer.saveBookmarks());
    // The record itself was not cut down by being applied, so 70000 is written back.
    EXPECT_EQ(savedText(), STORED);
}

TEST_F(ViewerBookmarks, ChoosingTheCurrentFormatDecodesAgain)
{
    startWith(STORED);
    ASSERT_FALSE(viewer.loadRom(dir.write("rom.bin", support::randomBytes(5000, 4))));
    viewer.state.format = FMT_PAL_8;  // as if changed without decoding
    window.selectedLabel = "zeta - end";
    viewer.command(control::BOOKMARK_LIST, control::SELECTION_CHANGED);
    EXPECT_EQ(viewer.limit(), 6'291'456u);
}

TEST_F(ViewerBookmarks, NoSelectionOrAnUnknownLabelChangesNothing)
{
    startWith(STORED);
    // Labels are compared byte for byte, so a difference in case alone is no match.
    for (const std::optional<std::string>& label :
         {std::optional<std::string>{}, std::optional<std::string>{"ZETA - END"}}) {
        window.selectedLabel = label;
        viewer.command(control::BOOKMARK_LIST, control::SELECTION_CHANGED);
        EXPECT_EQ(viewer.state, ViewerState{});
        EXPECT_EQ(window.refreshes, 0);
    }
}

TEST_F(ViewerBookmarks, StrangeStoredViewsApplyWithoutHarm)
{
    // These lines end in a bare line feed, which is read as well. The fields of "huge" become the
    // largest unsigned values, and "zero zoom" would divide by zero if a zoom of 0 were used as it
    // is.
    startWith("zero zoom\n0\n1024\n512\n0\n"
              "huge\n-1\n-1\n-1\n-1\n"
              "wide\n0\n2147483647\n4\n2147483647\n#END\n");
    ASSERT_FALSE(viewer.loadRom(dir.write("rom.bin", support::randomBytes(5000, 4))));
    for (const char* label : {"zero zoom", "huge", "wide"}) {
        window.selectedLabel = label;
        viewer.command(control::BOOKMARK_LIST, control::SELECTION_CHANGED);
        // A pick divides by the zoom and changes the width in `state`; the saved text below shows
        // that the records are not touched by it.
        viewer.pickWidth(100, 100);
        viewer.kopiuj();
    }
    ASSERT_FALSE(viewer.saveBookmarks());
    // Saving uses carriage return and line feed whatever the file had before, and writes the
    // largest unsigned values as -1 again.
    EXPECT_EQ(savedText(), "zero zoom\r\n0\r\n1024\r\n512\r\n0\r\n"
                           "huge\r\n-1\r\n-1\r\n-1\r\n-1\r\n"
                           "wide\r\n0\r\n2147483647\r\n4\r\n2147483647\r\n#END\r\n");
}

TEST_F(ViewerBookmarks, AFailedSaveReportsWhyAndLosesNothing)
{
    // A start-up directory that has become a regular file: even root cannot write there.
    support::TempDir other;
    // The path names a file, so nothing can be opened beneath it.
    const std::string notAFolder = other.write("katalog", "x");
    Viewer stranded(notAFolder);
    stranded.setWindow(window);
    window.bookmarkTexts = {"a", "b"};
    stranded.command(control::ADD_BOOKMARK);
    const FileResult error = stranded.command(control::SAVE_BOOKMARKS);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, notAFolder + "/bookmarks.txt");
    // This is the system's own text for the error.
    EXPECT_EQ(error->reason, "Not a directory");
    // The bookmark stays in memory, so the user can try to save again.
    EXPECT_EQ(stranded.bookmarki().size(), 1u);
    EXPECT_EQ(support::readFile(notAFolder), std::vector<std::uint8_t>{'x'});
}

TEST_F(ViewerBookmarks, ALongStartUpDirectoryIsStillWhereTheBookmarksGo)
{
    std::filesystem::path deep = dir.path();
    // Six names of 60 characters with their separators add 366 characters to the path.
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    Viewer viewerInDeepFolder(deep.string());
    ASSERT_FALSE(viewerInDeepFolder.saveBookmarks());
    // Six bytes are "#END\r\n" alone: an empty list still writes its end marker.
    EXPECT_EQ(support::readFile((deep / "bookmarks.txt").string()).size(), 6u);
}

}  // namespace
}  // namespace cartscope
