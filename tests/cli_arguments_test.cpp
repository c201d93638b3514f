/*
 * Checks how a list of command-line words becomes one typed command. parseArguments returns a
 * variant, and the tests first ask which alternative it holds, then look at its fields. Good input
 * is compared field by field, defaults included, while bad input must give a UsageError whose
 * one-line message mentions the argument at fault. The tests open no files, so names such as "r"
 * and "o" need not exist.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cli/arguments.h"

namespace cartscope::cli {
namespace {

// Takes a vector so that tests can pass a braced list. The words are views of string literals,
// which live for the whole run, so they stay valid after the vector is gone.
Command parse(std::vector<std::string_view> words)
{
    return parseArguments(words);
}

TEST(CliArguments, RenderTakesDefaultsForWhatIsNotGiven)
{
    const auto command = parse({"render", "game.jag", "--output", "out.bmp"});
    // get_if points into command, so command has to be a named variable that outlives the pointer.
    // Another alternative gives null, which is why the next check is fatal.
    const Render* render = std::get_if<Render>(&command);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->rom, "game.jag");
    EXPECT_EQ(render->output, "out.bmp");
    EXPECT_EQ(render->format, 4);
    EXPECT_EQ(render->width, 320u);
    EXPECT_EQ(render->offset, 0u);
}

TEST(CliArguments, RenderReadsEveryOptionInEitherSpelling)
{
    // A value may be the next word or follow an equals sign, and the ROM may stand before or after
    // options. A format may be a name or a number, and the number needs no known name: 65535
    // passes. Negative offsets wrap at 32 bits, so -3 becomes 4294967296 - 3 = 4294967293 and
    // -4294967295 becomes 1.
    const struct {
        std::vector<std::string_view> words;
        std::uint16_t format;
        std::uint32_t width, offset;
    } cases[] = {
        {{"render", "r", "--output=o", "--format", "pal8", "--width", "640", "--offset", "960"}, 512, 640, 960},
        {{"render", "--format=cry87", "r", "--width=0", "--offset=0x1F", "--output", "o"}, 2, 0, 31},
        {{"render", "r", "--output", "o", "--format", "64", "--width", "1024", "--offset", "-3"},
         64,
         1024,
         4294967293u},
        {{"render", "r", "--output", "o", "--format", "65535", "--offset", "0xFFFFFFFF"}, 65535, 320, 4294967295u},
        {{"render", "r", "--output", "o", "--format", "rgb888-gd", "--offset", "-4294967295"}, 32, 320, 1},
        {{"render", "r", "--output", "o", "--format", "0", "--offset", "4294967295"}, 0, 320, 4294967295u},
    };
    for (const auto& c : cases) {
        const auto command = parse(c.words);
        const Render* render = std::get_if<Render>(&command);
        // The streamed text is evaluated only when the assertion fails, so std::get does not throw
        // for a good row.
        ASSERT_NE(render, nullptr) << std::get<UsageError>(command).message;
        EXPECT_EQ(render->rom, "r");
        EXPECT_EQ(render->output, "o");
        EXPECT_EQ(render->format, c.format);
        EXPECT_EQ(render->width, c.width);
        EXPECT_EQ(render->offset, c.offset);
    }
}

TEST(CliArguments, BadOrMissingArgumentsNameTheArgument)
{
    // Some rows sit just past a limit: width 1025, format 65536, and offset 4294967296, which is
    // 2^32. A number must fill the whole word, so 12px, 0x and a lone minus are refused, as is a
    // leading plus. An option that belongs to another command or mode is an error too, such as
    // --json with render or --width with --bookmarks.
    const struct {
        std::vector<std::string_view> words;
        std::string_view mentions;
    } cases[] = {
        {{}, "missing command"},
        {{"draw", "r"}, "unknown command 'draw'"},
        {{"render", "r"}, "--output"},
        {{"render", "--output", "o"}, "ROM"},
        {{"render", "r", "s", "--output", "o"}, "ROM"},
        {{"render", "r", "--output"}, "--output: missing value"},
        {{"render", "r", "--output", ""}, "--output"},
        {{"render", "r", "--output", "o", "--width", "1025"}, "--width"},
        {{"render", "r", "--output", "o", "--width", "-1"}, "--width"},
        {{"render", "r", "--output", "o", "--width", "12px"}, "--width"},
        {{"render", "r", "--output", "o", "--format", "65536"}, "--format"},
        {{"render", "r", "--output", "o", "--format", "RGB556"}, "--format"},
        {{"render", "r", "--output", "o", "--offset", "4294967296"}, "--offset"},
        {{"render", "r", "--output", "o", "--offset", "0x100000000"}, "--offset"},
        {{"render", "r", "--output", "o", "--offset", "0x"}, "--offset"},
        {{"render", "r", "--output", "o", "--offset", "+5"}, "--offset"},
        {{"render", "r", "--output", "o", "--offset", "-"}, "--offset"},
        {{"render", "r", "--output", "o", "--output", "p"}, "more than once"},
        {{"render", "r", "--output", "o", "--zoom", "2"}, "--zoom"},
        {{"render", "r", "--bookmarks", "b"}, "--output-dir"},
        {{"render", "r", "--bookmarks", "b", "--output-dir", "d", "--width", "8"}, "--width"},
        {{"bookmarks"}, "bookmark file"},
        {{"bookmarks", "a", "b"}, "bookmark file"},
        {{"bookmarks", "a", "--output", "o"}, "--output"},
        {{"bookmarks", "a", "--json=yes"}, "--json: takes no value"},
        {{"render", "r", "--output", "o", "--png"}, "--png"},
        {{"render", "r", "--output", "o", "--json"}, "--json"},
        {{"scan", "r", "--report"}, "--report: missing value"},
        {{"scan", "r", "--report="}, "--report"},
        {{"widths", "r", "--format", "rgb556", "--report", "d"}, "--report"},
    };
    for (const auto& c : cases) {
        const auto command = parse(c.words);
        const UsageError* error = std::get_if<UsageError>(&command);
        // One row has no words at all, so the first word is read only when there is one.
        ASSERT_NE(error, nullptr) << "accepted: " << (c.words.empty() ? "" : c.words[0]);
        // Looks for a fragment, which leaves the rest of the wording free to change.
        EXPECT_NE(error->message.find(c.mentions), std::string::npos) << error->message;
        EXPECT_EQ(error->message.find('\n'), std::string::npos) << error->message;
    }
}

TEST(CliArguments, BookmarkCommandsTakeTheirFiles)
{
    const auto list = parse({"bookmarks", "bookmarks.txt"});
    ASSERT_TRUE(std::holds_alternative<ListBookmarks>(list));
    EXPECT_EQ(std::get<ListBookmarks>(list).file, "bookmarks.txt");

    // --bookmarks turns the same render word into a different alternative, which carries an output
    // folder in place of an output file.
    const auto render = parse({"render", "g.rom", "--bookmarks", "b.txt", "--output-dir", "shots"});
    const RenderBookmarks* each = std::get_if<RenderBookmarks>(&render);
    ASSERT_NE(each, nullptr);
    EXPECT_EQ(each->rom, "g.rom");
    EXPECT_EQ(each->bookmarks, "b.txt");
    EXPECT_EQ(each->outputDir, "shots");
}

TEST(CliArguments, FlagsAndTheReportFolderAreReadWhereTheyBelong)
{
    const auto png = parse({"render", "g.rom", "--png", "--bookmarks", "b.txt", "--output-dir", "shots"});
    ASSERT_TRUE(std::holds_alternative<RenderBookmarks>(png));
    EXPECT_TRUE(std::get<RenderBookmarks>(png).png);
    EXPECT_FALSE(std::get<RenderBookmarks>(parse({"render", "g", "--bookmarks", "b", "--output-dir", "s"})).png);

    // --json stands before the file name to show that it does not take the next word as its value.
    const auto list = parse({"bookmarks", "--json", "b.txt"});
    ASSERT_TRUE(std::holds_alternative<ListBookmarks>(list));
    EXPECT_TRUE(std::get<ListBookmarks>(list).json);

    const auto widths = parse({"widths", "g", "--format", "rgb556", "--json"});
    ASSERT_TRUE(std::holds_alternative<Widths>(widths));
    EXPECT_TRUE(std::get<Widths>(widths).json);

    const auto scan = parse({"scan", "g", "--report", "out", "--json"});
    ASSERT_TRUE(std::holds_alternative<Scan>(scan));
    EXPECT_EQ(std::get<Scan>(scan).report, "out");
    EXPECT_TRUE(std::get<Scan>(scan).json);
    // An empty report means that the option was not given. It cannot come from --report= because
    // that spelling is refused above.
    EXPECT_TRUE(std::get<Scan>(parse({"scan", "g"})).report.empty());
}

TEST(CliArguments, WidthsTakesAFormatWithADecoderAnOffsetAndATop)
{
    // Without --top the count is 10, and 1024 is the highest value accepted. Offsets follow the
    // same rules as for render: 0x3E8 is 1000.
    const struct {
        std::vector<std::string_view> words;
        std::uint16_t format;
        std::uint32_t offset, top;
    } cases[] = {
        {{"widths", "r", "--format", "rgb556"}, 4, 0, 10},
        {{"widths", "--format=512", "r", "--offset", "0x3E8", "--top", "3"}, 512, 1000, 3},
        {{"widths", "r", "--format", "cry87", "--offset", "-3", "--top=1024"}, 2, 4294967293u, 1024},
    };
    for (const auto& c : cases) {
        const auto command = parse(c.words);
        const Widths* widths = std::get_if<Widths>(&command);
        ASSERT_NE(widths, nullptr) << std::get<UsageError>(command).message;
        EXPECT_EQ(widths->rom, "r");
        EXPECT_EQ(widths->format, c.format);
        EXPECT_EQ(widths->offset, c.offset);
        EXPECT_EQ(widths->top, c.top);
    }
}

TEST(CliArguments, ScanTakesEveryFormatGivenOnceEach)
{
    // No --format leaves the list empty instead of filling in the formats. pal8 and 512 are one
    // format in two spellings and leave one entry, so duplicates are judged by number, not by
    // text.
    const struct {
        std::vector<std::string_view> words;
        std::vector<std::uint16_t> formats;
        std::uint32_t top;
    } cases[] = {
        {{"scan", "r"}, {}, 20},
        {{"scan", "r", "--format", "pal8", "--top", "5"}, {512}, 5},
        {{"scan", "--format", "cry88", "r", "--format=4", "--format", "rgb888-gd"}, {1, 4, 32}, 20},
        {{"scan", "r", "--format", "pal8", "--format", "512"}, {512}, 20},
    };
    for (const auto& c : cases) {
        const auto command = parse(c.words);
        const Scan* scan = std::get_if<Scan>(&command);
        ASSERT_NE(scan, nullptr) << std::get<UsageError>(command).message;
        EXPECT_EQ(scan->rom, "r");
        EXPECT_EQ(scan->formats, c.formats);
        EXPECT_EQ(scan->top, c.top);
    }
}

TEST(CliArguments, BadWidthsOrScanArgumentsNameTheArgument)
{
    // widths and scan need a format with a decoder, so 64, which render accepts, is refused here.
    // widths and render take a single format, and a second is an error even when it repeats the
    // first; scan is the command that takes several. The top values 0 and 1025 lie just outside
    // the range for widths.
    const struct {
        std::vector<std::string_view> words;
        std::string_view mentions;
    } cases[] = {
        {{"widths", "r"}, "--format: missing"},
        {{"widths", "r", "--format", "pal4"}, "no decoder"},
        {{"widths", "r", "--format", "64"}, "no decoder"},
        {{"widths", "r", "--format", "3"}, "no decoder"},
        {{"widths", "r", "--format", "grey"}, "--format"},
        {{"widths", "r", "--format", "pal8", "--format", "cry88"}, "more than once"},
        {{"widths", "r", "--format", "pal8", "--offset", "0x"}, "--offset"},
        {{"widths", "r", "--format", "pal8", "--top", "0"}, "--top"},
        {{"widths", "r", "--format", "pal8", "--top", "1025"}, "--top"},
        {{"widths", "r", "--format", "pal8", "--width", "8"}, "--width"},
        {{"widths", "--format", "pal8"}, "ROM"},
        {{"scan"}, "ROM"},
        {{"scan", "a", "b"}, "ROM"},
        {{"scan", "r", "--format", "pal2"}, "no decoder"},
        {{"scan", "r", "--top", "-1"}, "--top"},
        {{"scan", "r", "--top", "1", "--top", "2"}, "more than once"},
        {{"scan", "r", "--offset", "5"}, "--offset"},
        {{"render", "r", "--output", "o", "--format", "pal8", "--format", "pal8"}, "more than once"},
        {{"render", "r", "--output", "o", "--top", "3"}, "--top"},
    };
    for (const auto& c : cases) {
        const auto command = parse(c.words);
        const UsageError* error = std::get_if<UsageError>(&command);
        ASSERT_NE(error, nullptr) << "accepted: " << c.words[0] << " ... " << c.mentions;
        EXPECT_NE(error->message.find(c.mentions), std::string::npos) << error->message;
        EXPECT_EQ(error->message.find('\n'), std::string::npos) << error->message;
    }
}

TEST(CliArguments, HelpIsAskedForAlone)
{
    EXPECT_TRUE(std::holds_alternative<Help>(parse({"--help"})));
    EXPECT_TRUE(std::holds_alternative<Help>(parse({"-h"})));
    // Help beside another word is a usage error, even when that word is a command.
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--help", "render"})));
}

}  // namespace
}  // namespace cartscope::cli
