#include "files/bookmarks.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "files/utf8.h"
#include "platform/atomic_write.h"
#include "platform/read_file.h"

namespace cartscope {

namespace {

constexpr std::string_view END_LINE = "#END";
constexpr std::string_view LINE_END = "\r\n";

// Splits bookmark file content into lines the way the original reader saw
// them: a line ends at LF, a CR right before the LF is not part of it, only
// the first LABEL_CAPACITY bytes are kept, and a last line without a line end
// still counts.
class LineReader {
public:
    explicit LineReader(std::string_view content) : rest_(content) { }

    std::optional<std::string_view> next()
    {
        if (rest_.empty())
            return std::nullopt;
        const std::size_t lf = rest_.find('\n');
        std::string_view line = rest_.substr(0, lf);
        rest_ = lf == std::string_view::npos ? std::string_view{} : rest_.substr(lf + 1);
        if (lf != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        return line.substr(0, LABEL_CAPACITY);
    }

private:
    std::string_view rest_;
};

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the four numbers after a label; false when the content ends first.
bool readNumbers(LineReader& lines, book& record)
{
    for (std::uint32_t* value : {&record.skad, &record.width, &record.format, &record.zoom}) {
        const auto line = lines.next();
        if (!line)
            return false;
        *value = readNumber(*line);
    }
    return true;
}

void appendNumber(std::string& out, std::uint32_t value)
{
    out += std::to_string(static_cast<std::int32_t>(value));
    out += LINE_END;
}

std::string withoutLineBreaks(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            kept += c;
    }
    return kept;
}

const char* const READ_FAILED = "Cannot read the bookmark file";

// The records of a file that was cut short: those whose lines all lie
// before the last line end that was read.
std::vector<book> parseCutBookmarks(std::string_view content)
{
    const std::size_t lastLineEnd = content.rfind('\n');
    return parseBookmarks(lastLineEnd == std::string_view::npos ? std::string_view{}
                                                                : content.substr(0, lastLineEnd + 1));
}

FileError tooLarge(const std::string& path)
{
    const std::string limit = std::to_string(BOOKMARK_FILE_LIMIT >> 20) + " MiB";
    return {"Cannot read all of the bookmark file", path,
            "it is larger than " + limit + "; only the bookmarks in its first " + limit + " were read"};
}

// Reads the records of a bookmark file, up to the limit; `cut` tells whether
// the file went on past it. The error is that of the read.
FileResult readRecords(const std::string& path, std::vector<book>& books, bool& cut)
{
    std::string content;
    books.clear();
    if (FileResult error = readWholeFile(path, BOOKMARK_FILE_LIMIT, content, cut, READ_FAILED))
        return error;
    books = cut ? parseCutBookmarks(content) : parseBookmarks(content);
    return std::nullopt;
}

}  // namespace

void book::save(std::string& out) const
{
    out += label;
    out += LINE_END;
    appendNumber(out, skad);
    appendNumber(out, width);
    appendNumber(out, format);
    appendNumber(out, zoom);
}

std::vector<book> parseBookmarks(std::string_view content)
{
    std::vector<book> books;
    LineReader lines(content);
    while (const auto label = lines.next()) {
        if (*label == END_LINE)
            break;
        book record;
        record.label = std::string(*label);
        if (!readNumbers(lines, record))
            break;
        books.push_back(std::move(record));
    }
    return books;
}

std::string bookmarksText(std::span<const book> books)
{
    std::string text;
    for (const book& record : books)
        record.save(text);
    text += END_LINE;
    text += LINE_END;
    return text;
}

FileResult loadBookmarksFile(const std::string& path, std::vector<book>& books)
{
    bool cut = false;
    if (FileResult error = readRecords(path, books, cut))
        return error;
    return cut ? FileResult(tooLarge(path)) : std::nullopt;
}

FileResult readBookmarksFile(const std::string& path, std::vector<book>& books)
{
    bool cut = false;
    (void)readRecords(path, books, cut);  // a file that cannot be read holds no bookmarks
    return cut ? FileResult(tooLarge(path)) : std::nullopt;
}

std::vector<book> readBookmarksFile(const std::string& path)
{
    std::vector<book> books;
    (void)readBookmarksFile(path, books);
    return books;
}

FileResult writeBookmarksFile(const std::string& path, std::span<const book> books)
{
    const std::string text = bookmarksText(books);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return writeFileAtomically(path, {bytes}, "Cannot save the bookmarks to");
}

std::string joinLabel(std::string_view romName, std::string_view comment)
{
    std::string label = withoutLineBreaks(romName);
    label.append(" - ").append(withoutLineBreaks(comment));
    label.resize(utf8CutPoint(label, LABEL_CAPACITY));
    return label;
}

std::uint32_t readNumber(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size() && isCSpace(line[at]))
        ++at;
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
        negative = line[at] == '-';
        ++at;
    }
    // Past this magnitude the result is pinned at the end of the range anyway.
    constexpr std::int64_t CEILING = std::int64_t{INT32_MAX} + 1;
    std::int64_t magnitude = 0;
    for (; at < line.size() && isDigit(line[at]); ++at) {
        magnitude = magnitude * 10 + (line[at] - '0');
        if (magnitude > CEILING)
            magnitude = CEILING;
    }
    const std::int64_t value = negative ? -magnitude : std::min<std::int64_t>(magnitude, INT32_MAX);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

}  // namespace cartscope
