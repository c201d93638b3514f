/*
 * Checks how bookmark records turn into text and back, first in memory and then in real files.
 * Tables of input and expected output go through readNumber, save, bookmarksText, parseBookmarks
 * and joinLabel. The round-trip tests chain writer and reader in both directions, so a change to
 * one side that the other does not follow shows up there. The file tests share a fixture with a
 * temporary folder per test and also compare the raw bytes on disk.
 */
#include "files/bookmarks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace cartscope {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay outside the
// unnamed namespace below. PrintToString escapes unprintable label bytes, which keeps failure
// messages readable.
void PrintTo(const book& b, std::ostream* out)
{
    *out << "{\"" << testing::PrintToString(b.label) << "\", " << b.skad << ", " << b.width << ", " << b.format << ", "
         << b.zoom << "}";
}

namespace {

namespace fs = std::filesystem;

std::string repeat(std::size_t count, char c)
{
    return std::string(count, c);
}

// ---- numbers ---------------------------------------------------------------

TEST(ReadNumber, ReadsLikeAtoiSaturatingToSigned32BitsThenUnsigned)
{
    // Leading white space and one sign are skipped, and reading stops at the first non-digit; no
    // digits give 0. The value saturates to signed 32 bits before it becomes unsigned: "-9600"
    // gives 4294967296 - 9600 = 4294957696, but the text "4294957696" stops at 2147483647. The
    // control character and the 5 are separate literals because the hex escape would otherwise
    // swallow the digit.
    const struct {
        std::string line;
        std::uint32_t expected;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"960", 960},
        {"  42", 42},
        {" \t\n\v\f\r7", 7},
        {"+5", 5},
        {"-1", 4294967295u},
        {"-9600", 4294957696u},
        {"12abc", 12},
        {"1 2", 1},
        {"0x10", 0},
        {"abc", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"--5", 0},
        {"x5", 0},
        {"\x01"
         "5",
         0},
        {"2147483647", 2147483647u},
        {"2147483648", 2147483647u},
        {"4294957696", 2147483647u},
        {"99999999999", 2147483647u},
        {"999999999999999999999999999999999999", 2147483647u},
        {"-2147483648", 2147483648u},
        {"-2147483649", 2147483648u},
        {"-99999999999", 2147483648u},
        {"-999999999999999999999999999999999999", 2147483648u},
        {"0000000000000000000000000000000000012", 12},
        {"-0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readNumber(c.line), c.expected) << '"' << c.line << '"';
}

// ---- writing ---------------------------------------------------------------

TEST(SaveBook, WritesFiveCrLfLinesWithSignedNumbers)
{
    // Numbers are written as signed 32-bit values, the form readNumber can take back: 4294957696
    // becomes -9600. Odd values such as 70000 are written without a range check.
    const struct {
        book record;
        std::string expected;
    } cases[] = {
        {{"intro - logo", 960, 320, 4, 2}, "intro - logo\r\n960\r\n320\r\n4\r\n2\r\n"},
        {{"", 0, 0, 0, 0}, "\r\n0\r\n0\r\n0\r\n0\r\n"},
        {{"wrap", 4294957696u, 4294967295u, 2147483648u, 2147483647u},
         "wrap\r\n-9600\r\n-1\r\n-2147483648\r\n2147483647\r\n"},
        {{"odd values", 1, 70000, 70000, 1000}, "odd values\r\n1\r\n70000\r\n70000\r\n1000\r\n"},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty string shows that save appends and leaves earlier text alone.
        std::string out = "kept";
        c.record.save(out);
        EXPECT_EQ(out, "kept" + c.expected);
    }
}

TEST(BookmarksText, ListsEveryRecordThenTheTerminator)
{
    EXPECT_EQ(bookmarksText({}), "#END\r\n");

    // The eight numbers all differ, so two swapped fields would change the text.
    const std::vector<book> books = {{"a", 1, 2, 3, 4}, {"b", 5, 6, 7, 8}};
    EXPECT_EQ(bookmarksText(books), "a\r\n1\r\n2\r\n3\r\n4\r\nb\r\n5\r\n6\r\n7\r\n8\r\n#END\r\n");
}

// ---- reading ---------------------------------------------------------------

struct ParseCase {
    // Becomes part of the test's name through the generator below, so it must be unique in the
    // list and hold only letters, digits and underscores.
    const char* name;
    std::string content;
    std::vector<book> expected;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c)
{
    return out << c.name;
}

class ParseBookmarks : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseBookmarks, ReadsTheRecordsBeforeTheTerminator)
{
    EXPECT_EQ(parseBookmarks(GetParam().content), GetParam().expected);
}

// The terminator counts only as an exact #END line where a label is due; in a number's place it
// reads as 0. A record needs all five lines, so a partial one at the end is dropped. Lines are cut
// at 255 bytes and the rest is discarded, not carried into the next line: 255 spaces and a 7 read
// as 0, but after 254 spaces the 7 is the 255th byte and survives.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseBookmarks,
    ::testing::Values(
        ParseCase{"crlf", "intro - logo\r\n960\r\n320\r\n4\r\n2\r\n#END\r\n", {{"intro - logo", 960, 320, 4, 2}}},
        ParseCase{"lf_only", "intro - logo\n960\n320\n4\n2\n#END\n", {{"intro - logo", 960, 320, 4, 2}}},
        ParseCase{
            "mixed_line_ends", "a\r\n1\n2\r\n3\n4\r\nb\n5\n6\n7\n8\r\n#END", {{"a", 1, 2, 3, 4}, {"b", 5, 6, 7, 8}}},
        ParseCase{"empty", "", {}}, ParseCase{"only_terminator", "#END\r\n", {}},
        ParseCase{"lines_after_terminator_unread", "a\n1\n2\n3\n4\n#END\nb\n5\n6\n7\n8\n#END\n", {{"a", 1, 2, 3, 4}}},
        ParseCase{"lowercase_terminator_is_a_label", "#end\n1\n2\n3\n4\n#END\n", {{"#end", 1, 2, 3, 4}}},
        ParseCase{"terminator_with_space_is_a_label", "#END \n1\n2\n3\n4\n#END\n", {{"#END ", 1, 2, 3, 4}}},
        ParseCase{"terminator_with_leading_space_is_a_label", " #END\n1\n2\n3\n4\n", {{" #END", 1, 2, 3, 4}}},
        ParseCase{"terminator_as_number_reads_zero",
                  "a\n#END\n2\n3\n4\nb\n5\n6\n7\n8\n#END\n",
                  {{"a", 0, 2, 3, 4}, {"b", 5, 6, 7, 8}}},
        ParseCase{"no_terminator_drops_partial_record", "a\n1\n2\n3\n4\nb\n5\n6\n", {{"a", 1, 2, 3, 4}}},
        ParseCase{"no_terminator_keeps_complete_records", "a\r\n1\r\n2\r\n3\r\n4\r\n", {{"a", 1, 2, 3, 4}}},
        ParseCase{"last_line_without_line_end", "a\n1\n2\n3\n4", {{"a", 1, 2, 3, 4}}},
        ParseCase{"empty_label", "\r\n1\r\n2\r\n3\r\n4\r\n#END\r\n", {{"", 1, 2, 3, 4}}},
        ParseCase{
            "label_bytes_kept", "  \xff\xfe x\t \r\n1\r\n2\r\n3\r\n4\r\n#END\r\n", {{"  \xff\xfe x\t ", 1, 2, 3, 4}}},
        ParseCase{"only_the_cr_before_lf_dropped", "a\rb\r\r\n1\n2\n3\n4\n", {{"a\rb\r", 1, 2, 3, 4}}},
        ParseCase{"long_label_keeps_255_bytes",
                  repeat(300, 'x') + "\r\n1\r\n2\r\n3\r\n4\r\n#END\r\n",
                  {{repeat(255, 'x'), 1, 2, 3, 4}}},
        ParseCase{"label_of_255_bytes_before_crlf",
                  repeat(255, 'y') + "\r\n1\r\n2\r\n3\r\n4\r\n#END\r\n",
                  {{repeat(255, 'y'), 1, 2, 3, 4}}},
        ParseCase{"long_number_line_cut_before_reading",
                  "a\n" + repeat(255, ' ') + "7\n" + repeat(254, ' ') + "7\n3\n4\n",
                  {{"a", 0, 7, 3, 4}}},
        ParseCase{
            "numbers_read_like_atoi", "a\n -1\n+20\n3x\n\t99999999999\n", {{"a", 4294967295u, 20, 3, 2147483647u}}},
        ParseCase{"values_not_validated", "a\n0\n0\n70000\n0\n", {{"a", 0, 0, 70000, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- round trips -----------------------------------------------------------

TEST(BookmarksRoundTrip, AWellFormedFileIsWrittenBackByteForByte)
{
    // Covers what a rewrite could lose: negative numbers, a byte that is not valid UTF-8, an empty
    // label and spaces around a label.
    const std::string files[] = {
        "#END\r\n",
        "intro - logo\r\n960\r\n320\r\n4\r\n2\r\n#END\r\n",
        "game.gb - tiles \xe9\r\n-9600\r\n-1\r\n-2147483648\r\n2147483647\r\n"
        "\r\n0\r\n8\r\n70000\r\n0\r\n"
        "  spaced  \r\n1\r\n2\r\n3\r\n4\r\n#END\r\n",
    };
    for (const auto& file : files)
        EXPECT_EQ(bookmarksText(parseBookmarks(file)), file);
}

TEST(BookmarksRoundTrip, WrittenBooksReadBackUnchanged)
{
    // Several labels sit next to a rule of the reader: one of exactly LABEL_CAPACITY bytes is not
    // cut, and "#end" and "#END " are not taken for the terminator.
    const std::vector<book> books = {
        {"", 0, 0, 0, 0},
        {"  spaced  ", 1, 2, 3, 4},
        {"\xff\xfe\x80 not utf-8", 4294957696u, 4294967295u, 2147483648u, 2147483647u},
        {repeat(LABEL_CAPACITY, 'z'), 123456, 7, 70000, 99},
        {"#end", 5, 6, 7, 8},
        {"#END ", 9, 10, 11, 12},
    };
    EXPECT_EQ(parseBookmarks(bookmarksText(books)), books);
}

// ---- labels ----------------------------------------------------------------

TEST(JoinLabel, JoinsWithADashAndDropsLineBreaks)
{
    // Line breaks are removed, not replaced by spaces, because one inside a label would shift the
    // lines of its record. Other spaces stay, which gives two on either side of the dash in the
    // last row.
    const struct {
        std::string romName;
        std::string comment;
        std::string expected;
    } cases[] = {
        {"", "", " - "},
        {"name", "", "name - "},
        {"", "c", " - c"},
        {"intro", "logo", "intro - logo"},
        {"a\r\nb", "c\nd\re", "ab - cde"},
        {"\r\n", "\n", " - "},
        {" x ", " y ", " x  -  y "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinLabel(c.romName, c.comment), c.expected);
}

TEST(JoinLabel, CutsTo255BytesWithoutSplittingAUtf8Character)
{
    // The label starts " - " (3 bytes) when the ROM name is empty, so a comment
    // of 251 filler bytes leaves the 255th byte at the comment's 252nd.
    const std::string fill = repeat(251, 'a');
    const std::string kept = " - " + fill;
    // A character that would cross byte 255 is dropped whole: after 253 bytes, two bytes of a
    // 3-byte character would fit, yet none is kept. After 251 bytes a 4-byte character ends
    // exactly at 255 and stays. Invalid UTF-8, such as the overlong E0 80 80, is cut by bytes
    // alone, so 253 + 2 remain.
    const struct {
        const char* what;
        std::string comment;
        std::string expected;
    } cases[] = {
        {"ascii", fill + "bcdef", kept + "b"},
        {"exactly 255", fill + "b", kept + "b"},
        {"2-byte char across the cut", fill + "\xc3\xa9", kept},
        {"2-byte char ending at the cut", repeat(250, 'a') + "\xc3\xa9" + "z", " - " + repeat(250, 'a') + "\xc3\xa9"},
        {"3-byte char across the cut", repeat(250, 'a') + "\xe2\x82\xac", " - " + repeat(250, 'a')},
        {"4-byte char across the cut", repeat(249, 'a') + "\xf0\x9f\x98\x80", " - " + repeat(249, 'a')},
        {"4-byte char ending at the cut", repeat(248, 'a') + "\xf0\x9f\x98\x80" + "z",
         " - " + repeat(248, 'a') + "\xf0\x9f\x98\x80"},
        {"stray continuation bytes", fill + "\x80\x80", kept + "\x80"},
        {"lead byte without continuation", fill + "\xc3(", kept + "\xc3"},
        {"overlong form", repeat(250, 'a') + "\xe0\x80\x80", " - " + repeat(250, 'a') + "\xe0\x80"},
        {"surrogate", repeat(250, 'a') + "\xed\xa0\x80", " - " + repeat(250, 'a') + "\xed\xa0"},
        {"beyond U+10FFFF", repeat(249, 'a') + "\xf4\x90\x80\x80", " - " + repeat(249, 'a') + "\xf4\x90\x80"},
        {"line breaks removed before cutting", "\r\n" + fill + "\nb\rc", kept + "b"},
    };
    for (const auto& c : cases) {
        const std::string label = joinLabel("", c.comment);
        EXPECT_EQ(label, c.expected) << c.what;
        EXPECT_LE(label.size(), LABEL_CAPACITY) << c.what;
    }
}

// ---- files -----------------------------------------------------------------

class BookmarkFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string. If it
        // fails, the fatal assertion keeps the test body from running.
        std::string pattern = (fs::temp_directory_path() / "cartscope-books-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // The error_code overload does not throw when the folder cannot be removed.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    std::string at(std::string_view name) const { return (folder / name).string(); }

    static std::string contentOf(const std::string& path)
    {
        // Binary mode keeps CR LF intact on platforms that translate line ends. A file that cannot
        // be opened also gives an empty string, so the tests compare against non-empty content.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
};

TEST_F(BookmarkFileTest, WritesTheExactBytes)
{
    const std::string path = at(BOOKMARK_FILE_NAME);
    const std::vector<book> one = {{"intro - logo", 960, 320, 4, 2}};

    ASSERT_EQ(writeBookmarksFile(path, one), std::nullopt);
    EXPECT_EQ(contentOf(path), "intro - logo\r\n960\r\n320\r\n4\r\n2\r\n#END\r\n");

    // This write is shorter than the one before, so leftover bytes would show if the old content
    // were not truncated.
    ASSERT_EQ(writeBookmarksFile(path, {}), std::nullopt);
    EXPECT_EQ(contentOf(path), "#END\r\n");
}

TEST_F(BookmarkFileTest, ReadsBackWhatWasWritten)
{
    const std::string path = at(BOOKMARK_FILE_NAME);
    const std::vector<book> books = {{"a - b", 1, 2, 3, 4}, {"\xff", 4294967295u, 0, 70000, 9}};

    ASSERT_EQ(writeBookmarksFile(path, books), std::nullopt);
    EXPECT_EQ(readBookmarksFile(path), books);
}

TEST_F(BookmarkFileTest, AMissingOrUnreadableFileHasNoRecords)
{
    // A folder in place of the file gives an empty list, just like a missing file, and no error.
    fs::create_directory(folder / "a folder");
    EXPECT_TRUE(readBookmarksFile(at("missing.txt")).empty());
    EXPECT_TRUE(readBookmarksFile(at("a folder")).empty());
}

TEST_F(BookmarkFileTest, AFailedSaveNamesTheFileAndTheReason)
{
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the save. A plain file used as a parent folder makes the save fail for root too, which a
        // permission bit would not.
        std::ofstream(at("plain")) << "a file, not a folder";
    }
    const std::string path = at("plain/bookmarks.txt");

    const FileResult result = writeBookmarksFile(path, std::vector<book>{{"a", 1, 2, 3, 4}});

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->action, "Cannot save the bookmarks to");
    EXPECT_EQ(result->path, path);
    EXPECT_EQ(result->reason, "Not a directory");
    EXPECT_EQ(contentOf(at("plain")), "a file, not a folder");
}

}  // namespace
}  // namespace cartscope
