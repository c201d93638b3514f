#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/frame.h"
#include "core/viewer_state.h"
#include "files/bookmarks.h"
#include "platform/file_error.h"
#include "platform/second_thread.h"
#include "platform/zeroed_buffer.h"
#include "scan/image_scan.h"
#include "viewer/controls.h"
#include "viewer/view_commands.h"
#include "viewer/viewer_window.h"

namespace cartscope {

// The one object of a run: the ROM image, its decoded pixels, the view state,
// the Frame and the bookmarks, and every operation on them. All buffers are
// allocated here, once; nothing is allocated when the view changes.
class Viewer {
public:
    // `katalog` is the start-up directory, where "bookmarks.txt" lives.
    explicit Viewer(std::string katalog = {});
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // The window the core reports to; until one is set, nothing is shown.
    void setWindow(ViewerWindow& window) { window_ = &window; }
    // Called when that window goes away; nothing is shown after it.
    void detachWindow() { window_ = &noWindow_; }

    ViewerState state;

    std::span<const std::uint8_t> rom() const { return {rom_->data(), romsize}; }
    // The ROM image as it stands, to be read on another thread: its bytes
    // stay as they are for as long as it is held, since a later load reads
    // into other memory.
    using RomImage = std::shared_ptr<const ZeroedBuffer>;
    RomImage romImage() const { return rom_; }
    std::span<const std::uint8_t> conv() const { return {conv_.data(), DECODED_CAPACITY}; }
    std::uint32_t limit() const { return limit_; }
    Frame& frame() { return moja_; }
    const Frame& frame() const { return moja_; }
    const std::string& katalog() const { return katalog_; }
    const std::vector<book>& bookmarki() const { return bookmarki_; }

    // Loading: reads the first 4 MiB of `path` into `rom` (the rest zero) and
    // decodes it. On failure `rom`, `conv` and `limit` stay as they were.
    FileResult loadRom(const std::string& path);

    // Decoding and composing.
    void make_conv();
    std::uint8_t readbyte(std::uint32_t position) const { return rom_->data()[position]; }
    std::uint8_t czyt(std::uint32_t position) const;
    void kopiuj();
    // Composes the Frame, presents it and brings the readouts up to date.
    void ref();

    // The main window's commands: a button (notification CLICKED) or the
    // bookmark list (SELECTION_CHANGED). Everything but "EXIT" ends by
    // setting the check marks. Returns the failure of a load or a save.
    FileResult command(std::uint16_t number, std::uint16_t notification = control::CLICKED);

    // The forty view commands; any other number does nothing.
    FileResult applyViewCommand(std::uint16_t number);
    void setWidthFromSlider(std::uint32_t position);
    void setOffsetFromSlider(std::uint32_t position);
    // A right-button press at (x, y) in the view area's own pixels.
    void pickWidth(std::int32_t x, std::int32_t y);
    // Sets the fifteen check marks in the window from the state, and returns them.
    CheckMarks checkboxy();

    // "LOAD": asks the window for a file and loads it.
    FileResult laduj();
    // Loads `path` as "LOAD" does, without asking for it (a file named at
    // start or dropped on the window): the view starts again at offset 0.
    // A file that cannot be read changes nothing. Ends with the check marks.
    FileResult openRom(const std::string& path);
    // "W": sets the width to the first of `ranked` (rankWidths of the current
    // view, in its format from its offset), as a width button does; nothing
    // changes where none is ranked (no decoder, no data).
    void applySuggestedWidth(std::span<const WidthScore> ranked);
    // Sets the width as a width button does.
    void applyWidth(std::uint32_t width);
    // "SAVE": asks the window for a name and writes the Frame as a BMP file.
    FileResult zapisz();

    // Bookmarks. The start reads "bookmarks.txt": a missing or unreadable
    // file gives no bookmarks and no error; a file too large to be a
    // bookmark file gives the bookmarks of its start and says so.
    FileResult initbook();
    FileResult saveBookmarks();
    void addBookmark();
    void applyBookmark();
    // Restores the view of `b` and decodes and refreshes, as choosing it does.
    void applyBook(const book& b);
    // Shows a region the scan found as a bookmark of it would: its format,
    // width and offset, the zoom kept. Ends with the check marks.
    void applyFoundView(std::uint16_t format, std::uint32_t width, std::uint32_t skad);
    // Counts the ROM images loaded; what was found in an older one is stale.
    std::uint64_t romGeneration() const { return romGeneration_; }

private:
    std::string bookmarkFilePath() const;

    std::string katalog_;
    std::shared_ptr<ZeroedBuffer> rom_ = std::make_shared<ZeroedBuffer>(romsize);
    std::shared_ptr<ZeroedBuffer> romScratch_ = std::make_shared<ZeroedBuffer>(romsize);  // a load reads here first
    ZeroedBuffer conv_{DECODED_CAPACITY};
    std::uint32_t limit_ = 0;
    std::uint64_t romGeneration_ = 0;
    std::size_t convZeroFrom_ = 0;  // `conv` is all zero from here on
    Frame moja_;
    SecondThread helper_;  // decoding runs on both processor cores
    std::vector<book> bookmarki_;
    NoWindow noWindow_;
    ViewerWindow* window_ = &noWindow_;
};

}  // namespace cartscope
