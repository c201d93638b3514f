/*
 * Stands in for the real window when the core model is tested. Setters keep the latest value in a
 * field, and the frame, readout, slider and check mark calls also go into one shared log, so a
 * test can check either the final state or the order. Questions are answered at once from fields
 * the test fills in beforehand. Bookmark items, the snapshot choice, the replace question, the
 * About box and the end of the window are not logged.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/viewer_window.h"

namespace cartscope::support {

// Records what the core asks of the window and answers dialogs with what the
// test prepared.
class FakeWindow : public ViewerWindow {
public:
    // Every call, in order: "showFrame", "offset FFFFDA80", "width 320", ...
    std::vector<std::string> calls;
    std::string offsetReadout;
    std::string widthReadout;
    // Empty until the first call, so a test can tell a slider that was not set from one set to 0.
    std::optional<std::uint32_t> widthSlider;
    std::optional<CheckMarks> checkMarks;
    std::vector<std::string> bookmarkItems;
    int refreshes = 0;  // presentations of the Frame

    // An answer stays in place after it is given, so a second question gets the same one until the
    // test changes it.
    std::optional<std::string> selectedLabel;
    std::optional<std::string> romChoice;
    std::optional<std::string> snapshotChoice;
    bool replaceAnswer = true;
    std::vector<std::string> replaceQuestions;
    BookmarkTexts bookmarkTexts;
    int aboutShown = 0;
    bool ended = false;

    void showFrame() override
    {
        ++refreshes;
        calls.push_back("showFrame");
    }
    void setOffsetReadout(const std::string& text) override
    {
        offsetReadout = text;
        calls.push_back("offset " + text);
    }
    void setWidthSlider(std::uint32_t position) override
    {
        widthSlider = position;
        calls.push_back("slider " + std::to_string(position));
    }
    void setWidthReadout(const std::string& text) override
    {
        widthReadout = text;
        calls.push_back("width " + text);
    }
    void setCheckMarks(const CheckMarks& marks) override
    {
        checkMarks = marks;
        // The entry does not say which marks were set; checkMarks has them, for the latest call.
        calls.push_back("checkboxy");
    }
    void addBookmarkItem(const std::string& label) override { bookmarkItems.push_back(label); }
    std::optional<std::string> selectedBookmarkLabel() override { return selectedLabel; }
    std::optional<std::string> chooseRomFile() override
    {
        calls.push_back("chooseRomFile");
        return romChoice;
    }
    std::optional<std::string> chooseSnapshotFile() override { return snapshotChoice; }
    bool confirmReplace(const std::string& path) override
    {
        replaceQuestions.push_back(path);
        return replaceAnswer;
    }
    BookmarkTexts askBookmarkTexts() override { return bookmarkTexts; }
    void showAbout() override { ++aboutShown; }
    void endMainWindow() override { ended = true; }
};

}  // namespace cartscope::support
