/*
 * Table-driven checks of JSON string quoting, base64 encoding and UTF-8 recognition, with the
 * failing input printed beside the result.
 */
#include <gtest/gtest.h>

#include "cli/json.h"
#include "files/utf8.h"

namespace cartscope::cli {
namespace {

TEST(Json, StringsEscapeQuotesBackslashesAndControlCharacters)
{
    // UTF-8 bytes pass through unchanged, and so does 7F, since JSON requires escapes only below
    // 20 and for the quote and backslash.
    const struct {
        std::string_view text;
        std::string_view json;
    } cases[] = {
        {"", "\"\""},
        {"plain - text", "\"plain - text\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\roms", "\"C:\\\\roms\""},
        {"tab\there\nline\rend", "\"tab\\there\\nline\\rend\""},
        {std::string_view("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(Json, Base64PadsToWholeGroups)
{
    // The row with a zero byte needs its explicit length, because a view made from a plain literal
    // would end before that byte.
    const struct {
        std::string_view bytes;
        std::string_view encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"caf\xe9", "Y2Fm6Q=="},
        {std::string_view("\0\xff", 2), "AP8="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64(c.bytes), c.encoded) << c.bytes;
}

TEST(Utf8, TellsWellFormedTextFromOtherBytes)
{
    for (const char* text : {"", "ascii", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"})
        EXPECT_TRUE(isUtf8(text)) << text;
    // Among these are cut-off sequences, an overlong slash, a surrogate half and a value above
    // U+10FFFF.
    for (const char* text : {"caf\xe9", "\xc3", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf5\x80\x80\x80", "\x80"})
        EXPECT_FALSE(isUtf8(text)) << text;
}

}  // namespace
}  // namespace cartscope::cli
