// A long random session on the core model: view commands, loads of small ROM
// files (and failing ones), slider moves, picks, bookmarks added, chosen and
// saved. After every step the Frame must be the plain composition of what the
// viewer holds, the decoded data the plain decoding of the ROM last loaded,
// and after every save the file must read back as the list in memory.
// The sequence comes from a fixed seed and has a fixed number of steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/bookmarks.h"
#include "fuzz/plain_view.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"

namespace cartscope {
namespace {

constexpr int STEPS = 3000;
constexpr std::uint32_t SEED = 20'261'216;

// Records with views no button makes, for the bookmark list to start with.
constexpr std::string_view STARTING_BOOKMARKS = "zero zoom\r\n0\r\n1024\r\n512\r\n0\r\n"
                                                "everything wraps\r\n-1\r\n-1\r\n-1\r\n-1\r\n"
                                                "no decoder\r\n12\r\n100\r\n64\r\n3\r\n"
                                                "high format bits\r\n7\r\n33\r\n65540\r\n16\r\n"
                                                "#END\r\n";

class Soak : public ::testing::Test {
protected:
    Soak() : random_(SEED) { viewer.setWindow(window); }

    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }
    std::uint32_t any() { return static_cast<std::uint32_t>(random_()); }

    // A text as a user might type it: letters, spaces, accented letters,
    // line breaks, the terminator word, sometimes very long.
    std::string someText()
    {
        static const char* const pieces[] = {"a",  "Z",  " ",    "7",   "-", "\xc3\xa9", "\xe2\x82\xac",
                                             "\r", "\n", "#END", "\xff"};
        const std::uint32_t count = below(10) == 0 ? 150 : below(8);
        std::string text;
        for (std::uint32_t i = 0; i < count; ++i)
            text += pieces[below(std::size(pieces))];
        return text;
    }

    support::TempDir dir;
    Viewer viewer{dir.path().string()};
    support::FakeWindow window;

private:
    std::mt19937 random_;
};

// What the viewer must hold: the ROM last loaded and, after each decoding, its
// plain decoding in the format of the state.
struct Model {
    std::vector<std::uint8_t> rom;  // the first bytes; the rest of the 4 MiB are zero
    std::vector<std::uint8_t> decoded;
    std::uint16_t decodedFormat = 0;
    std::uint32_t limit = 0;

    void decode(std::uint16_t format)
    {
        decoded = plain::decodePrefix(format, rom);
        decodedFormat = format;
        if (const std::uint32_t each = plain::sourceBytes(format))
            limit = 3 * (romsize / each);  // a format without a decoder keeps the limit it had
    }
};

bool decodedDataMatch(const Viewer& viewer, const Model& model)
{
    static const std::vector<std::uint8_t> zeros(DECODED_CAPACITY, 0);
    const auto conv = viewer.conv();
    const std::size_t known = model.decoded.size();
    return (known == 0 || std::memcmp(conv.data(), model.decoded.data(), known) == 0) &&
           std::memcmp(conv.data() + known, zeros.data(), conv.size() - known) == 0;
}

TEST_F(Soak, ARandomSessionAlwaysShowsThePlainCompositionOfItsState)
{
    // Small ROM files, one longer than what is read, and paths that fail.
    std::vector<std::string> roms;
    std::vector<std::vector<std::uint8_t>> romBytes;
    for (std::uint32_t i = 0; i < 6; ++i) {
        romBytes.push_back(support::randomBytes(below(6000), 100 + i));
        roms.push_back(dir.write("rom" + std::to_string(i) + ".bin", romBytes.back()));
    }
    const std::vector<std::string> failing = {dir.file("missing.rom"), dir.path().string()};
    dir.write("bookmarks.txt", STARTING_BOOKMARKS);
    viewer.initbook();
    ASSERT_EQ(viewer.bookmarki().size(), 4u);

    Model model;
    window.romChoice = roms[0];
    ASSERT_FALSE(viewer.command(control::LOAD));
    model.rom = romBytes[0];
    model.decode(viewer.state.format);

    std::vector<std::uint8_t> picture(std::size_t{plain::COLUMNS} * plain::ROWS * 3);
    std::uint32_t shownSkad = 0;  // the Frame's offset: a load shows the old one
    const auto commands = viewCommands();
    int saves = 0;

    for (int step = 0; step < STEPS; ++step) {
        const ViewerState before = viewer.state;
        const int refreshesBefore = window.refreshes;
        std::string action;
        bool load = false;
        bool mayDecode = true;  // whether the step can have decoded the ROM again
        const std::uint32_t kind = below(100);

        if (kind < 50) {
            const ViewCommand& command = commands[below(static_cast<std::uint32_t>(commands.size()))];
            action = std::string("button ") + std::string(command.label);
            if (command.kind == CommandKind::Load) {
                load = true;
                const std::uint32_t choice = below(10);
                window.romChoice.reset();
                if (choice < 6)
                    window.romChoice = roms[choice];
                else if (choice < 8)
                    window.romChoice = failing[choice - 6];
                const FileResult result = viewer.command(command.control);
                ASSERT_EQ(result.has_value(), choice >= 6 && choice < 8) << "step " << step;
                if (choice < 6) {
                    model.rom = romBytes[choice];
                    model.decode(viewer.state.format);
                }
            } else {
                mayDecode = command.kind == CommandKind::Format;
                viewer.command(command.control);
            }
        } else if (kind < 58) {
            const std::uint32_t position = below(4) == 0 ? any() : 1 + below(1024);
            action = "width slider " + std::to_string(position);
            mayDecode = false;
            viewer.setWidthFromSlider(position);
        } else if (kind < 66) {
            const std::uint32_t position = below(101);
            action = "offset slider " + std::to_string(position);
            mayDecode = false;
            viewer.setOffsetFromSlider(position);
        } else if (kind < 76) {
            const auto x = static_cast<std::int32_t>(below(670)) - 10;
            const auto y = static_cast<std::int32_t>(below(260)) - 10;
            action = "pick " + std::to_string(x) + "," + std::to_string(y);
            mayDecode = false;
            viewer.pickWidth(x, y);
        } else if (kind < 82) {
            action = "add bookmark";
            mayDecode = false;
            window.bookmarkTexts = {someText(), someText()};
            viewer.command(control::ADD_BOOKMARK);
            EXPECT_EQ(window.bookmarkItems.back(), viewer.bookmarki().back().label);
        } else if (kind < 92) {
            const auto& books = viewer.bookmarki();
            window.selectedLabel.reset();
            if (below(8) != 0)
                window.selectedLabel = books[below(static_cast<std::uint32_t>(books.size()))].label;
            else if (below(2) == 0)
                window.selectedLabel = "no such label";
            action = "choose bookmark " + window.selectedLabel.value_or("(none)");
            viewer.command(control::BOOKMARK_LIST, control::SELECTION_CHANGED);
            if (window.selectedLabel) {
                const auto first = std::find_if(books.begin(), books.end(),
                                                [&](const book& b) { return b.label == *window.selectedLabel; });
                if (first != books.end()) {
                    ASSERT_EQ(viewer.state, (ViewerState{first->skad, first->width,
                                                         static_cast<std::uint16_t>(first->format), first->zoom}))
                        << "step " << step << ": " << action;
                    model.decode(viewer.state.format);
                }
            }
        } else if (kind < 97) {
            action = "save bookmarks";
            mayDecode = false;
            ASSERT_FALSE(viewer.command(control::SAVE_BOOKMARKS)) << "step " << step;
            ASSERT_EQ(readBookmarksFile(dir.file("bookmarks.txt")), viewer.bookmarki()) << "step " << step;
            ++saves;
        } else {
            const std::uint16_t number = below(2) == 0 ? control::ABOUT : static_cast<std::uint16_t>(below(3000));
            action = "command " + std::to_string(number);
            if (number == control::LOAD || number == control::SAVE || number == control::EXIT)
                continue;  // dialogs and the end of the session are not part of the soak
            viewer.command(number);
        }

        if (viewer.state.format != model.decodedFormat)
            model.decode(viewer.state.format);  // a format button was pressed
        const bool refreshed = window.refreshes != refreshesBefore;
        if (!refreshed) {
            ASSERT_EQ(viewer.state.skad, before.skad) << "step " << step << ": " << action << " moved without showing";
            ASSERT_EQ(viewer.state.width, before.width) << "step " << step << ": " << action;
        } else {
            shownSkad = load ? before.skad : viewer.state.skad;
        }

        ASSERT_EQ(viewer.limit(), model.limit) << "step " << step << ": " << action;
        if (mayDecode) {
            ASSERT_TRUE(decodedDataMatch(viewer, model)) << "step " << step << ": " << action;
        }
        const auto byteAt = [data = model.decoded.data(), size = model.decoded.size()](std::uint32_t position) {
            return position < size ? data[position] : std::uint8_t{0};
        };
        plain::composeViewInto(byteAt, model.limit, shownSkad, viewer.state.width, picture);
        const auto difference = plain::firstDifference(picture, viewer.frame().bytes());
        ASSERT_FALSE(difference.has_value()) << "step " << step << ": " << action << ", skad " << shownSkad << " width "
                                             << viewer.state.width << ": " << *difference;
    }
    EXPECT_GT(saves, 0);
}

}  // namespace
}  // namespace cartscope
