/*
 * Carries out the main window's operations on the ROM image, the view state and the bookmarks. A
 * change usually takes one path: the state is set, the image is decoded again if it or the format
 * changed, and ref() composes the Frame from the decoded pixels and updates the window. Writing to
 * the state alone therefore shows nothing. Questions to the user go through the window too, and an
 * empty answer to a file question ends the operation without an error.
 */
#include "viewer/viewer.h"

#include <cstdio>
#include <filesystem>

#include "core/compose.h"
#include "files/snapshot.h"
#include "scan/image_scan.h"
#include "viewer/rom_file.h"

namespace cartscope {
namespace {

// The offset readout shows "%x" of `skad` in capitals.
std::string offsetText(std::uint32_t skad)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(skad));
    return text;
}

std::string widthText(std::uint32_t width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", static_cast<int>(width));
    return text;
}

bool fileExists(const std::string& path)
{
    // With an error code given, exists() returns false instead of throwing when the path cannot be
    // checked.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

Viewer::Viewer(std::string katalog) : katalog_(std::move(katalog))
{
    moja_.init_bitmap();
}

FileResult Viewer::loadRom(const std::string& path)
{
    // Read into the spare buffer, so that a failed read leaves `rom` whole;
    // a spare still held by a reader of an earlier image is left to it.
    if (romScratch_.use_count() > 1)
        romScratch_ = std::make_shared<ZeroedBuffer>(romsize);
    if (FileResult error = readRomFile(path, {romScratch_->data(), romsize}))
        return error;
    // The old image becomes the spare. If a reader still holds it, the use count makes the next
    // load allocate another buffer instead of writing over it.
    std::swap(rom_, romScratch_);
    ++romGeneration_;
    make_conv();
    return std::nullopt;
}

void Viewer::make_conv()
{
    // Without a decoded result limit_ keeps its old value, while the mark for the zero part of
    // `conv` goes back to 0.
    const auto decoded = decodeRom(state.format, rom(), {conv_.data(), DECODED_CAPACITY}, convZeroFrom_, &helper_);
    convZeroFrom_ = decoded.value_or(0);
    if (decoded)
        limit_ = *decoded;
}

std::uint8_t Viewer::czyt(std::uint32_t position) const
{
    return cartscope::czyt(conv(), limit_, position);
}

void Viewer::kopiuj()
{
    cartscope::kopiuj(conv(), limit_, state.skad, state.width, moja_.bytes());
}

void Viewer::ref()
{
    // Must come before showFrame(), so that the window is given the picture of the current state.
    kopiuj();
    window_->showFrame();
    window_->setOffsetReadout(offsetText(state.skad));
    window_->setWidthSlider(state.width);
    window_->setWidthReadout(widthText(state.width));
}

FileResult Viewer::command(std::uint16_t number, std::uint16_t notification)
{
    FileResult result;
    // A selection change is taken whatever the control number. A notification of neither kind only
    // sets the check marks again.
    if (notification == control::SELECTION_CHANGED) {
        applyBookmark();
    } else if (notification == control::CLICKED) {
        switch (number) {
        case control::EXIT:
            window_->endMainWindow();
            return std::nullopt;
        case control::ABOUT:
            window_->showAbout();
            break;
        case control::SAVE:
            result = zapisz();
            break;
        case control::SAVE_BOOKMARKS:
            result = saveBookmarks();
            break;
        case control::ADD_BOOKMARK:
            addBookmark();
            break;
        default:
            result = applyViewCommand(number);
            break;
        }
    }
    checkboxy();
    return result;
}

FileResult Viewer::applyViewCommand(std::uint16_t number)
{
    const ViewCommand* command = findViewCommand(number);
    if (command == nullptr)
        return std::nullopt;

    const auto amount = static_cast<std::uint32_t>(command->amount);  // negative amounts wrap
    switch (command->kind) {
    case CommandKind::WidthPreset:
        state.width = amount;
        break;
    case CommandKind::WidthStep: {
        // The guard is tested before the step and keeps the width in range: ">>" takes 1007 to
        // 1023 but does nothing at 1008, and "<<" takes 17 to 1 but does nothing at 16.
        const bool allowed = command->amount > 0 ? state.width < command->guard : state.width > command->guard;
        if (!allowed)
            return std::nullopt;
        state.width += amount;
        break;
    }
    case CommandKind::OffsetMove:
        state.skad += command->perRow ? amount * state.width : amount;
        // Unsigned wrapping does the subtraction. "^ PAGE ^" at width 320 adds -720 * 320 =
        // -230400 modulo 2^32, which moves back 240 rows of 960 bytes.
        break;
    case CommandKind::Format:
        state.format = static_cast<std::uint16_t>(amount);
        make_conv();
        break;
    case CommandKind::Zoom:
        state.zoom = amount;
        break;
    case CommandKind::Load: {
        // The view shows the new data at the old offset; the next refresh starts at 0.
        FileResult result = laduj();
        ref();
        state.skad = 0;
        return result;
    }
    }
    ref();
    return std::nullopt;
}

void Viewer::setWidthFromSlider(std::uint32_t position)
{
    state.width = position & 0xFFFF;
    ref();
}

void Viewer::setOffsetFromSlider(std::uint32_t position)
{
    state.skad = position * limit_ / 100;
    ref();
}

void Viewer::pickWidth(std::int32_t x, std::int32_t y)
{
    // Accepts x from 1 to 640 and y from 1 to 239; a press elsewhere leaves the width alone.
    if (x <= 0 || x > control::VIEW_WIDTH || y <= 0 || y >= control::VIEW_HEIGHT)
        return;
    // Turns screen pixels into picture pixels: x = 320 at a scale of 2 gives a width of 160.
    state.width = static_cast<std::uint32_t>(x) / blitSource(state.zoom).scale;
    ref();
}

CheckMarks Viewer::checkboxy()
{
    const CheckMarks marks = checkMarksFor(state);
    window_->setCheckMarks(marks);
    return marks;
}

FileResult Viewer::laduj()
{
    const std::optional<std::string> path = window_->chooseRomFile();
    // A cancelled choice is no failure, so it returns the same empty result as a successful load.
    if (!path)
        return std::nullopt;
    return loadRom(*path);
}

FileResult Viewer::openRom(const std::string& path)
{
    FileResult result = loadRom(path);
    if (!result) {
        // Cleared before the refresh, so that the first picture of the new image is already its
        // start.
        state.skad = 0;
        ref();
    }
    checkboxy();
    return result;
}

void Viewer::applyFoundView(std::uint16_t format, std::uint32_t width, std::uint32_t skad)
{
    // The label stays empty because applyBook() does not read it; passing the current zoom is what
    // keeps it.
    applyBook(book{std::string(), skad, width, format, state.zoom});
    checkboxy();
}

void Viewer::applySuggestedWidth(std::span<const WidthScore> ranked)
{
    if (!ranked.empty())
        applyWidth(ranked.front().width);
    else
        checkboxy();
}

void Viewer::applyWidth(std::uint32_t width)
{
    state.width = width;
    ref();
    checkboxy();
}

FileResult Viewer::zapisz()
{
    if (moja_.empty())
        return std::nullopt;
    const std::optional<std::string> chosen = window_->chooseSnapshotFile();
    if (!chosen || chosen->empty())
        return std::nullopt;
    const std::string path = withSnapshotExtension(*chosen);
    // The file dialog asked about the name it gave back, not about the longer one.
    if (path != *chosen && fileExists(path) && !window_->confirmReplace(path))
        return std::nullopt;
    return writeSnapshot(path, moja_.bytes());
}

std::string Viewer::bookmarkFilePath() const
{
    // Without a directory the bare name is used, which the system resolves against the current
    // working directory.
    if (katalog_.empty())
        return std::string(BOOKMARK_FILE_NAME);
    return (std::filesystem::path(katalog_) / BOOKMARK_FILE_NAME).string();
}

FileResult Viewer::initbook()
{
    FileResult result = readBookmarksFile(bookmarkFilePath(), bookmarki_);
    // Runs whatever the result, since a reading that reports an error can still have given
    // bookmarks.
    for (const book& b : bookmarki_)
        window_->addBookmarkItem(b.label);
    return result;
}

FileResult Viewer::saveBookmarks()
{
    return writeBookmarksFile(bookmarkFilePath(), bookmarki_);
}

void Viewer::addBookmark()
{
    const BookmarkTexts texts = window_->askBookmarkTexts();
    book added{joinLabel(texts.romName, texts.comment), state.skad, state.width, state.format, state.zoom};
    // Kept in memory only; the file changes when saveBookmarks() runs.
    bookmarki_.push_back(added);
    window_->addBookmarkItem(added.label);
}

void Viewer::applyBookmark()
{
    const std::optional<std::string> label = window_->selectedBookmarkLabel();
    if (!label)
        return;
    for (const book& b : bookmarki_) {
        // The label is the only key: of two bookmarks with the same label, the earlier one is
        // applied.
        if (b.label == *label) {
            applyBook(b);
            return;
        }
    }
}

void Viewer::applyBook(const book& b)
{
    state.width = b.width;
    state.skad = b.skad;
    state.format = static_cast<std::uint16_t>(b.format);
    state.zoom = b.zoom;
    checkboxy();
    // Needs the format set above, and must precede ref(), which composes from the decoded pixels.
    make_conv();
    ref();
}

}  // namespace cartscope
