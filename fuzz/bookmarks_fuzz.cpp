// The bookmark file reader with any bytes, and the label the add-bookmark
// dialog makes from any two texts.
//
// Properties:
//  - every record read has a label of at most LABEL_CAPACITY bytes, without LF,
//    and never the terminator line itself;
//  - writing the records read and reading that again gives the same records,
//    and writing those gives the same bytes;
//  - a joined label has no line break, fits LABEL_CAPACITY, is the start of
//    the full join, is cut only when the next character no longer fits, keeps
//    well-formed UTF-8 well-formed, and survives a save and a read unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/bookmarks.h"
#include "fuzz_check.h"

namespace {

using namespace cartscope;

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool wellFormedUtf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char b = byte(at + i);
            const unsigned char from = i == 1 ? low : 0x80;
            const unsigned char to = i == 1 ? high : 0xBF;
            if (b < from || b > to)
                return false;
        }
        at += length;
    }
    return true;
}

std::string withoutLineBreaks(std::string_view text)
{
    std::string kept;
    for (const char c : text)
        if (c != '\r' && c != '\n')
            kept += c;
    return kept;
}

std::uint32_t numberAt(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0)
                 << (8 * i);
    return value;
}

void checkFileContent(std::string_view content)
{
    const std::vector<book> books = parseBookmarks(content);
    for (const book& b : books) {
        FUZZ_CHECK(b.label.size() <= LABEL_CAPACITY, "label of %zu bytes", b.label.size());
        FUZZ_CHECK(b.label.find('\n') == std::string::npos, "a label holds LF");
        FUZZ_CHECK(b.label != "#END", "the terminator was read as a label");
    }

    const std::string written = bookmarksText(books);
    const std::vector<book> again = parseBookmarks(written);
    FUZZ_CHECK(again == books, "%zu records read, %zu after writing and reading them", books.size(), again.size());
    FUZZ_CHECK(bookmarksText(again) == written, "a second save wrote other bytes");
    FUZZ_CHECK(written.ends_with("#END\r\n"), "the saved text does not end with the terminator");
}

void checkJoinedLabel(std::string_view romName, std::string_view comment, std::string_view numbers)
{
    const std::string label = joinLabel(romName, comment);
    const std::string full = withoutLineBreaks(romName) + " - " + withoutLineBreaks(comment);

    FUZZ_CHECK(label.size() <= LABEL_CAPACITY, "label of %zu bytes", label.size());
    FUZZ_CHECK(label.find_first_of("\r\n") == std::string::npos, "the label holds a line break");
    FUZZ_CHECK(full.starts_with(label), "the label is not the start of the join");
    if (full.size() <= LABEL_CAPACITY)
        FUZZ_CHECK(label == full, "a join that fits was cut to %zu of %zu bytes", label.size(), full.size());
    else
        FUZZ_CHECK(label.size() + 4 > LABEL_CAPACITY, "cut at %zu bytes, where a character still fits", label.size());
    if (wellFormedUtf8(full))
        FUZZ_CHECK(wellFormedUtf8(label), "the cut split a character");

    const std::vector<book> one = {
        {label, numberAt(numbers, 0), numberAt(numbers, 4), numberAt(numbers, 8), numberAt(numbers, 12)}};
    FUZZ_CHECK(parseBookmarks(bookmarksText(one)) == one, "an added bookmark did not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkFileContent(bytes);

    // The same bytes as the two texts of the add-bookmark dialog, split at the
    // first NUL, and as the numbers of the view.
    const std::size_t nul = bytes.find('\0');
    const std::string_view romName = bytes.substr(0, nul);
    const std::string_view comment = nul == std::string_view::npos ? std::string_view{} : bytes.substr(nul + 1);
    checkJoinedLabel(romName, comment, bytes);
    return 0;
}
