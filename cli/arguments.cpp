/*
 * Turns the words of the command line into one request for the program to carry out, or into a
 * usage error with its message; no file is opened here. The words are first split into options and
 * positional words, and the first positional word picks the command's parser. Each parser takes
 * the options it knows out of the shared `Words`, and whatever is left at the end is an error. A
 * parser must therefore take everything it accepts before it calls `unusedOption`. The help text
 * is built from the same format table and defaults that the program uses.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "core/pixel_format.h"
#include "core/viewer_state.h"
#include "scan/image_scan.h"

namespace cartscope::cli {
namespace {

// More results than a scan can find in 4 MiB.
constexpr std::uint32_t MOST_SCAN_RESULTS = 100000;

// The formats' command-line names, from the format table: all of them, or
// only those with a decoder; "cry88 cry87 ...".
std::string formatNames(bool decodableOnly)
{
    std::string names;
    for (const PixelFormatInfo& format : pixelFormats()) {
        if (decodableOnly && format.decode == nullptr)
            continue;
        names += names.empty() ? "" : " ";
        names += format.cliName;
    }
    return names;
}

// The codes of the formats with a decoder: "1 2 4 ...".
std::string decodableFormatCodes()
{
    std::string codes;
    for (const PixelFormatInfo& format : pixelFormats()) {
        if (format.decode != nullptr)
            codes += (codes.empty() ? "" : " ") + std::to_string(format.code);
    }
    return codes;
}

// Shared by render and widths, so both describe the forms that `parseOffset` accepts in the same
// words.
constexpr std::string_view OFFSET_CHOICES = "a byte position in decimal, in hexadecimal with 0x, or a negative decimal";

// Lists formats without a decoder too, since `parseFormat` accepts them; `parseDecodableFormat`
// has its own message for those.
std::string formatChoices()
{
    return "a format code from 0 to 65535 or one of " + formatNames(false);
}

// `text` broken into lines of at most 78 characters, each line after the
// first indented by `indent` spaces; the first starts at column `start`.
std::string wrapped(std::string_view text, std::size_t start, std::size_t indent)
{
    constexpr std::size_t WIDTH = 78;
    std::string out;
    std::size_t column = start;
    bool lineEmpty = true;
    std::size_t at = 0;
    while (at < text.size()) {
        // When no space is left, find returns npos and min turns it into the end of the text; `at`
        // then passes the end and the loop stops after this word.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, space - at);
        at = space + 1;
        // The 1 is the space before the word. With 70 characters on the line, a word of 7 still
        // fits (70 + 1 + 7 = 78) and one of 8 moves to the next line. A word too long for a whole
        // line is never split; it gets a line of its own and runs past the limit.
        if (!lineEmpty && column + 1 + word.size() > WIDTH) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out;
}

// A whole string of decimal (or hexadecimal) digits, at most `maximum`.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t maximum, int base = 10)
{
    // Twenty digits are enough for the largest 64-bit number, 18446744073709551615. Longer text is
    // refused even if it only has leading zeros.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that is not a digit, so the end must be checked as
    // well: "12x" would otherwise pass as 12. Signs and blanks are refused too, and a number too
    // large for 64 bits comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value > maximum)
        return std::nullopt;
    return value;
}

// Tries the name first, then a number. A number only has to fit 16 bits and need not be in the
// format table; callers that need a decoder go through `parseDecodableFormat`.
std::optional<std::uint16_t> parseFormat(std::string_view text)
{
    if (const PixelFormatInfo* format = findFormatByCliName(text))
        return format->code;
    if (const auto code = parseUnsigned(text, 65535))
        return static_cast<std::uint16_t>(*code);
    return std::nullopt;
}

// Decimal, hexadecimal with 0x, or a negative decimal that wraps modulo 2^32.
std::optional<std::uint32_t> parseOffset(std::string_view text)
{
    constexpr std::uint64_t MAX = 0xFFFFFFFF;
    // The prefix is cut off because from_chars does not accept it in base 16. A bare "0x" leaves
    // an empty string, which is refused.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        const auto value = parseUnsigned(text.substr(2), MAX, 16);
        return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
    }
    if (text.starts_with('-')) {
        const auto value = parseUnsigned(text.substr(1), MAX);
        // The subtraction is done in 64 bits and the cast keeps the low 32: "-3" becomes
        // 4294967293 (0xFFFFFFFD). The digits are read as decimal only, so "-0x10" is refused at
        // its x.
        return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(0 - *value)) : std::nullopt;
    }
    const auto value = parseUnsigned(text, MAX);
    return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

// A word of the command line as a usage message quotes it: control
// characters are written as escapes, so the message stays on one line.
std::string quoted(std::string_view word)
{
    std::string shown = "'";
    for (const char c : word) {
        // char may be signed, so without this cast the bytes from 0x80 up could be negative and
        // count as control characters. They pass through unchanged, which keeps UTF-8 names
        // readable.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            constexpr char HEX[] = "0123456789abcdef";
            shown += "\\x";
            // Two hexadecimal digits, high half first: byte 0x1B is shown as \x1b.
            shown += HEX[byte >> 4];
            shown += HEX[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown + "'";
}

// Gives every bad value the same form, for example: --width: expected a decimal number from 0 to
// 1024, got 'abc'.
UsageError invalidValue(std::string_view option, std::string_view value, std::string_view accepted)
{
    return {std::string(option) + ": expected " + std::string(accepted) + ", got " + quoted(value)};
}

// Options given as "--name value" or "--name=value", each with its values
// in the order given, and the other words in order.
struct Words {
    // std::less<> lets the map be searched with a string_view without building a string. An option
    // that was not given has no entry, so a present key has at least one value.
    std::map<std::string, std::vector<std::string>, std::less<>> options;
    // Views of the caller's words, the command itself first; the argument strings must outlive
    // this object. Option values are copied.
    std::vector<std::string_view> positional;
};

// An option must be listed here as well as taken by a command's parser, or it is refused as
// unknown before that parser runs.
constexpr std::string_view KNOWN_OPTIONS[] = {"--output",    "--format",     "--width", "--offset",
                                              "--bookmarks", "--output-dir", "--top",   "--report"};
// Options that take no value: present or not.
constexpr std::string_view KNOWN_FLAGS[] = {"--png", "--json"};

// Only "scan" takes an option more than once: a --format for each format to look in.
bool mayRepeat(std::string_view command, std::string_view option)
{
    return command == "scan" && option == "--format";
}

// Sorts the words without knowing yet which options the command accepts; it refuses unknown names,
// missing values, flags with a value and repeats. These errors come before any about the command,
// so a misspelt option is reported even when the command is wrong too.
std::variant<Words, UsageError> splitWords(std::span<const std::string_view> arguments)
{
    Words words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view word = arguments[i];
        // Words with a single dash, and "--" alone, count as positional.
        if (!word.starts_with("--") || word == "--") {
            words.positional.push_back(word);
            continue;
        }
        std::string_view name = word;
        std::optional<std::string_view> value;
        // Only the first equals sign splits, so --output=a=b has the value "a=b". --output= gives
        // an empty value, which is not the same as none: the next word is not used, and the
        // command's parser decides what to make of it.
        if (const auto equals = word.find('='); equals != std::string_view::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        if (std::find(std::begin(KNOWN_FLAGS), std::end(KNOWN_FLAGS), name) != std::end(KNOWN_FLAGS)) {
            if (value)
                return UsageError{std::string(name) + ": takes no value, got " + quoted(*value)};
            // The empty string stands for one appearance of the flag. `takeFlag` looks only at
            // whether there is one, and the repeat check below counts them.
            words.options[std::string(name)].emplace_back();
            continue;
        }
        if (std::find(std::begin(KNOWN_OPTIONS), std::end(KNOWN_OPTIONS), name) == std::end(KNOWN_OPTIONS))
            return UsageError{"unknown option " + quoted(name) + "; see cartscope-cli --help"};
        if (!value) {
            if (i + 1 >= arguments.size())
                return UsageError{std::string(name) + ": missing value"};
            // The next word is the value whatever it looks like, so "--offset -3" works. The
            // increment also keeps that word from being handled again as a word of its own.
            value = arguments[++i];
        }
        words.options[std::string(name)].emplace_back(*value);
    }
    // Repeats are checked only after all words are read, because options may come before the
    // command, as in "--format cry88 scan ROM", and whether one may repeat depends on the command.
    const std::string_view command = words.positional.empty() ? std::string_view() : words.positional.front();
    for (const auto& [name, values] : words.options)
        if (values.size() > 1 && !mayRepeat(command, name))
            return UsageError{name + ": given more than once"};
    return words;
}

// Every value of the option, in order, taken out of `words`.
std::vector<std::string> takeAll(Words& words, std::string_view name)
{
    const auto found = words.options.find(name);
    if (found == words.options.end())
        return {};
    // Moved out before the erase, which destroys the map's entry along with its vector.
    std::vector<std::string> values = std::move(found->second);
    words.options.erase(found);
    return values;
}

// For options that may be given once. `splitWords` has already refused repeats, so the first value
// is the only one; scan's --format needs `takeAll` instead.
std::optional<std::string> take(Words& words, std::string_view name)
{
    std::vector<std::string> values = takeAll(words, name);
    if (values.empty())
        return std::nullopt;
    return std::move(values.front());
}

// Whether the flag was given; it is taken out of `words`.
bool takeFlag(Words& words, std::string_view name)
{
    return !takeAll(words, name).empty();
}

// To be called last in a parser, when only options the command did not take remain. The map is
// sorted, so with several left over the alphabetically first is named.
std::optional<UsageError> unusedOption(const Words& words, std::string_view command)
{
    if (words.options.empty())
        return std::nullopt;
    return UsageError{words.options.begin()->first + ": not accepted by '" + std::string(command) + "' here"};
}

// The --bookmarks form of render. Options for a single view, such as --width or --output, are not
// taken here, so they are refused under the name 'render --bookmarks' instead of being silently
// ignored.
Command parseRenderBookmarks(Words& words, std::string rom, std::string bookmarks)
{
    const auto outputDir = take(words, "--output-dir");
    if (!outputDir || outputDir->empty())
        return UsageError{"--output-dir: missing; render --bookmarks needs a folder for the snapshots"};
    const bool png = takeFlag(words, "--png");
    if (auto unused = unusedOption(words, "render --bookmarks"))
        return *unused;
    return RenderBookmarks{std::move(rom), std::move(bookmarks), *outputDir, png};
}

Command parseRender(Words& words)
{
    // The command word counts as one, so two means exactly one file.
    if (words.positional.size() != 2)
        return UsageError{"render: expected one ROM file, as in: cartscope-cli render ROM --output FILE"};
    std::string rom(words.positional[1]);
    if (rom.empty())
        return UsageError{"render: the ROM file name is empty"};
    // Decided before --output is looked for, since that option is required for a single view but
    // not accepted with bookmarks.
    if (auto bookmarks = take(words, "--bookmarks"))
        return parseRenderBookmarks(words, std::move(rom), std::move(*bookmarks));

    // Starts from the struct's own defaults; an option that is absent leaves its field as it is.
    Render render;
    render.rom = std::move(rom);
    const auto output = take(words, "--output");
    if (!output || output->empty())
        return UsageError{"--output: missing; render needs the name of the BMP file to write"};
    render.output = *output;
    if (const auto format = take(words, "--format")) {
        const auto code = parseFormat(*format);
        if (!code)
            return invalidValue("--format", *format, formatChoices());
        render.format = *code;
    }
    if (const auto width = take(words, "--width")) {
        // Zero is a valid width here, unlike the counts read by `parseTop`.
        const auto value = parseUnsigned(*width, 1024);
        if (!value)
            return invalidValue("--width", *width, "a decimal number from 0 to 1024");
        render.width = static_cast<std::uint32_t>(*value);
    }
    if (const auto offset = take(words, "--offset")) {
        const auto value = parseOffset(*offset);
        if (!value)
            return invalidValue("--offset", *offset, OFFSET_CHOICES);
        render.offset = *value;
    }
    // --png is among the options refused here: it belongs to the bookmarks form only.
    if (auto unused = unusedOption(words, "render"))
        return *unused;
    return render;
}

// A format that has a decoder, by CLI name or code.
std::variant<std::uint16_t, UsageError> parseDecodableFormat(std::string_view text)
{
    const auto code = parseFormat(text);
    if (!code)
        return invalidValue("--format", text, formatChoices());
    // `parseFormat` lets any 16-bit number through, so the code may be missing from the table, or
    // be listed there without a decoder. Both end in the same message, which names the usable
    // formats and their codes.
    const PixelFormatInfo* info = findFormat(*code);
    if (info == nullptr || info->decode == nullptr)
        return UsageError{"--format: " + quoted(text) + " has no decoder to read pixels with; expected one of " +
                          formatNames(true) + " (codes " + decodableFormatCodes() + ")"};
    return *code;
}

// Returns `fallback` unchecked when --top is absent; callers pass the default already in their
// request. A given value must lie from 1 to `most`, so 0 is refused, not read as "no limit".
std::variant<std::uint32_t, UsageError> parseTop(Words& words, std::uint32_t fallback, std::uint32_t most)
{
    const auto top = take(words, "--top");
    if (!top)
        return fallback;
    const auto value = parseUnsigned(*top, most);
    if (!value || *value == 0) {
        const std::string accepted = "a decimal number from 1 to " + std::to_string(most);
        return invalidValue("--top", *top, accepted);
    }
    return static_cast<std::uint32_t>(*value);
}

// The one positional word after the command, when there is exactly one.
std::optional<std::string> onlyFile(const Words& words)
{
    // An empty file name counts as no file, so the caller gives the same message for both.
    if (words.positional.size() != 2 || words.positional[1].empty())
        return std::nullopt;
    return std::string(words.positional[1]);
}

Command parseWidths(Words& words)
{
    const auto rom = onlyFile(words);
    if (!rom)
        return UsageError{"widths: expected one ROM file, as in: cartscope-cli widths ROM --format F --offset N"};
    Widths widths;
    widths.rom = *rom;
    // Unlike in render and scan, the format has no default here, so its absence is an error.
    const auto format = take(words, "--format");
    if (!format)
        return UsageError{"--format: missing; widths needs the format to read the pixels in"};
    const auto code = parseDecodableFormat(*format);
    if (const auto* error = std::get_if<UsageError>(&code))
        return *error;
    widths.format = std::get<std::uint16_t>(code);
    if (const auto offset = take(words, "--offset")) {
        const auto value = parseOffset(*offset);
        if (!value)
            return invalidValue("--offset", *offset, OFFSET_CHOICES);
        widths.offset = *value;
    }
    // There are no more widths to rank than this, so a larger count is refused.
    const auto top = parseTop(words, widths.top, SCAN_MAX_WIDTH);
    if (const auto* error = std::get_if<UsageError>(&top))
        return *error;
    widths.top = std::get<std::uint32_t>(top);
    widths.json = takeFlag(words, "--json");
    if (auto unused = unusedOption(words, "widths"))
        return *unused;
    return widths;
}

// Without any --format the list of formats stays empty, which by the help text means every format
// with a decoder.
Command parseScan(Words& words)
{
    const auto rom = onlyFile(words);
    if (!rom)
        return UsageError{"scan: expected one ROM file, as in: cartscope-cli scan ROM [--format F]..."};
    Scan scan;
    scan.rom = *rom;
    for (const std::string& format : takeAll(words, "--format")) {
        const auto code = parseDecodableFormat(format);
        if (const auto* error = std::get_if<UsageError>(&code))
            return *error;
        const std::uint16_t value = std::get<std::uint16_t>(code);
        // Compares codes, not the words typed, so a format given once by name and once by number
        // is listed once. The order of first mention is kept.
        if (std::find(scan.formats.begin(), scan.formats.end(), value) == scan.formats.end())
            scan.formats.push_back(value);
    }
    const auto top = parseTop(words, scan.top, MOST_SCAN_RESULTS);
    if (const auto* error = std::get_if<UsageError>(&top))
        return *error;
    scan.top = std::get<std::uint32_t>(top);
    scan.json = takeFlag(words, "--json");
    if (const auto report = take(words, "--report")) {
        // Only --report= or an empty quoted word gets here; leaving the option out is fine and
        // means no report.
        if (report->empty())
            return UsageError{"--report: expected a folder, got ''"};
        scan.report = *report;
    }
    if (auto unused = unusedOption(words, "scan"))
        return *unused;
    return scan;
}

Command parseListBookmarks(Words& words)
{
    if (words.positional.size() != 2 || words.positional[1].empty())
        return UsageError{"bookmarks: expected one bookmark file, as in: cartscope-cli bookmarks FILE"};
    // The flag is taken before the check for leftovers; the other way round, --json would be
    // refused.
    const bool json = takeFlag(words, "--json");
    if (auto unused = unusedOption(words, "bookmarks"))
        return *unused;
    return ListBookmarks{std::string(words.positional[1]), json};
}

}  // namespace

std::string usageText()
{
    // A fresh state supplies the default format and width shown in the help, so the text follows
    // when those defaults change.
    const ViewerState start;
    // Relies on the default format being in the format table.
    const std::string defaultFormat(findFormat(start.format)->cliName);
    // Eleven spaces, the 8 characters of --format and two more spaces make 21. It serves as both
    // start and indent, so wrapped lines align under the first.
    constexpr std::size_t OPTION_TEXT = 21;  // the column where an option's text starts
    return "Usage:\n"
           "  cartscope-cli render ROM --output FILE [--format F] [--width N] [--offset N]\n"
           "  cartscope-cli render ROM --bookmarks FILE --output-dir DIR [--png]\n"
           "  cartscope-cli bookmarks FILE [--json]\n"
           "  cartscope-cli widths ROM --format F [--offset N] [--top K] [--json]\n"
           "  cartscope-cli scan ROM [--format F]... [--top K] [--json] [--report DIR]\n"
           "  cartscope-cli --help\n"
           "\n"
           "render     writes one view of ROM as a 640 x 240 BMP snapshot, or as PNG when\n"
           "           FILE ends in .png.\n"
           "           --format  " +
           wrapped("a format code (0 to 65535) or " + formatNames(false) + " (default " + defaultFormat + ")",
                   OPTION_TEXT, OPTION_TEXT) +
           "\n"
           "           --width   pixels per row, 0 to 1024 (default " +
           std::to_string(start.width) +
           ")\n"
           "           --offset  byte position of the top-left pixel in the decoded data:\n"
           "                     decimal, 0x hexadecimal, or negative (default 0)\n"
           "           With --bookmarks, writes the view of every bookmark of FILE into DIR\n"
           "           as NNN-LABEL.bmp (NNN-LABEL.png with --png).\n"
           "bookmarks  lists the records of a bookmark file: offset, width, format, zoom\n"
           "           and label, separated by tabs.\n"
           "           --json  one JSON object per record instead: offset, offset_hex,\n"
           "                   width, format, zoom, and label (or label_bytes, base64,\n"
           "                   when the label is not UTF-8)\n"
           "widths     ranks the row widths 1 to 1024 of the view of ROM at --offset in\n"
           "           " +
           wrapped("--format (required; " + formatNames(true) +
                       " or their codes), best first: one line per width, the width and its score, separated by "
                       "a tab. Scores from about 0.05 on are convincing; near 0 or below, the rows do not line up.",
                   11, 11) +
           "\n"
           "           --top  how many widths to print, 1 to 1024 (default 10)\n"
           "           --json  one JSON object per width instead: width, score\n"
           "scan       looks through all of ROM for picture-like regions, in every format\n"
           "           with a decoder or in each --format given (repeatable), best first:\n"
           "           one line per region, the offset of its first row as render takes\n"
           "           it (0x hexadecimal), the format, the width (8 to 1024), the rows\n"
           "           and the score, separated by tabs.\n"
           "           --top  how many regions to print at most (default 20)\n"
           "           --json  one JSON object per region instead: offset, offset_hex,\n"
           "                   format, width, rows, score\n"
           "           --report DIR  also writes DIR/index.html, a page that shows every\n"
           "                   region found, and one PNG picture per region\n";
}

// Expects the words without the program's name. Every failure comes back as a UsageError value, so
// the caller has one result to examine.
Command parseArguments(std::span<const std::string_view> arguments)
{
    if (arguments.empty())
        return UsageError{"missing command; see cartscope-cli --help"};
    // Help is recognised only when it is the sole word; "render --help" goes on to `splitWords`
    // and is refused as an unknown option.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
        return Help{};

    auto split = splitWords(arguments);
    if (auto* error = std::get_if<UsageError>(&split))
        return *error;
    // A reference, not a copy: the parsers below remove options from this one object as they go.
    Words& words = std::get<Words>(split);
    // Reached when only options were given, as in "cartscope-cli --json".
    if (words.positional.empty())
        return UsageError{"missing command (render, bookmarks, widths or scan); see cartscope-cli --help"};
    const std::string_view command = words.positional.front();
    if (command == "render")
        return parseRender(words);
    if (command == "bookmarks")
        return parseListBookmarks(words);
    if (command == "widths")
        return parseWidths(words);
    if (command == "scan")
        return parseScan(words);
    return UsageError{"unknown command " + quoted(command) + "; expected render, bookmarks, widths or scan"};
}

}  // namespace cartscope::cli
