#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/view_commands.h"

namespace cartscope {

// What the user typed into the add-bookmark dialog.
struct BookmarkTexts {
    std::string romName;
    std::string comment;
};

// What the core asks of the main window. The desktop program implements it
// with widgets; the tests with a recording fake.
class ViewerWindow {
public:
    virtual ~ViewerWindow() = default;

    // Present the Frame, magnified by the zoom, in the view area.
    virtual void showFrame() = 0;
    virtual void setOffsetReadout(const std::string& text) = 0;
    // Move the width slider without that move counting as the user's.
    virtual void setWidthSlider(std::uint32_t position) = 0;
    virtual void setWidthReadout(const std::string& text) = 0;
    virtual void setCheckMarks(const CheckMarks& marks) = 0;

    virtual void addBookmarkItem(const std::string& label) = 0;
    // The text of the selected bookmark item; nothing when none is selected.
    virtual std::optional<std::string> selectedBookmarkLabel() = 0;

    // Modal dialogs. A file chooser gives nothing when the user cancelled.
    virtual std::optional<std::string> chooseRomFile() = 0;
    virtual std::optional<std::string> chooseSnapshotFile() = 0;
    // Asked when the snapshot's name gained ".bmp" and a file of that name exists.
    virtual bool confirmReplace(const std::string& path) = 0;
    virtual BookmarkTexts askBookmarkTexts() = 0;
    virtual void showAbout() = 0;

    // "EXIT": end the main window.
    virtual void endMainWindow() = 0;
};

// A window that shows nothing and answers every dialog with "cancelled"; the
// command-line renderer uses it.
class NoWindow : public ViewerWindow {
public:
    void showFrame() override { }
    void setOffsetReadout(const std::string&) override { }
    void setWidthSlider(std::uint32_t) override { }
    void setWidthReadout(const std::string&) override { }
    void setCheckMarks(const CheckMarks&) override { }
    void addBookmarkItem(const std::string&) override { }
    std::optional<std::string> selectedBookmarkLabel() override { return std::nullopt; }
    std::optional<std::string> chooseRomFile() override { return std::nullopt; }
    std::optional<std::string> chooseSnapshotFile() override { return std::nullopt; }
    bool confirmReplace(const std::string&) override { return false; }
    BookmarkTexts askBookmarkTexts() override { return {}; }
    void showAbout() override { }
    void endMainWindow() override { }
};

}  // namespace cartscope
