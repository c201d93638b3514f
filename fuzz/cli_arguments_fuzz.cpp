// The argument parser of cartscope-cli with any words: the input split at NUL
// bytes, as a command line arrives.
//
// Properties:
//  - a usage error is one non-empty line;
//  - what is accepted has the values the usage promises (non-empty file
//    names, a width up to 1024, formats with a decoder where pixels are read,
//    at least one result);
//  - "--name value" and "--name=value" mean the same;
//  - an accepted command written back as words is read as the same command.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/arguments.h"
#include "fuzz_check.h"
#include "plain_view.h"

namespace {

using namespace cartscope::cli;

// The options that take a value; the flags (--png, --json) take none.
constexpr std::string_view KNOWN_OPTIONS[] = {"--output",    "--format",     "--width", "--offset",
                                              "--bookmarks", "--output-dir", "--top",   "--report"};

// Two commands are equal when they hold the same alternative and its fields match. A field left
// out here could be lost in parsing without any check noticing.
bool sameCommand(const Command& a, const Command& b)
{
    // Must come first: the std::get calls below throw std::bad_variant_access when `b` holds
    // another alternative than `a`.
    if (a.index() != b.index())
        return false;
    if (const auto* x = std::get_if<Render>(&a)) {
        const auto& y = std::get<Render>(b);
        return x->rom == y.rom && x->output == y.output && x->format == y.format && x->width == y.width &&
               x->offset == y.offset;
    }
    if (const auto* x = std::get_if<RenderBookmarks>(&a)) {
        const auto& y = std::get<RenderBookmarks>(b);
        return x->rom == y.rom && x->bookmarks == y.bookmarks && x->outputDir == y.outputDir && x->png == y.png;
    }
    if (const auto* x = std::get_if<ListBookmarks>(&a))
        return x->file == std::get<ListBookmarks>(b).file && x->json == std::get<ListBookmarks>(b).json;
    if (const auto* x = std::get_if<Widths>(&a)) {
        const auto& y = std::get<Widths>(b);
        return x->rom == y.rom && x->format == y.format && x->offset == y.offset && x->top == y.top &&
               x->json == y.json;
    }
    if (const auto* x = std::get_if<Scan>(&a)) {
        const auto& y = std::get<Scan>(b);
        return x->rom == y.rom && x->formats == y.formats && x->top == y.top && x->json == y.json &&
               x->report == y.report;
    }
    // The text counts too, so a rejected command line has to give the same message in both
    // spellings.
    if (const auto* x = std::get_if<UsageError>(&a))
        return x->message == std::get<UsageError>(b).message;
    return true;  // Help
}

Command parse(const std::vector<std::string>& words)
{
    // The views borrow the strings in `words`, which must outlive the parse. A temporary argument
    // does, since it lives to the end of the caller's full expression.
    const std::vector<std::string_view> views(words.begin(), words.end());
    return parseArguments(views);
}

bool isKnownOption(std::string_view word)
{
    // Matches whole words only, so a word already spelled "--width=8" is not found here and passes
    // through joinedSpelling unchanged.
    for (const std::string_view option : KNOWN_OPTIONS)
        if (word == option)
            return true;
    return false;
}

// The same words with every "--name value" pair of a known option joined into "--name=value".
std::vector<std::string> joinedSpelling(const std::vector<std::string>& words)
{
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A known option in last place has no value to join and stays as it is. Otherwise the next
        // word is its value whatever it looks like: "--output", "--top", "5" becomes
        // "--output=--top", "5".
        if (isKnownOption(words[i]) && i + 1 < words.size()) {
            joined.push_back(words[i] + "=" + words[i + 1]);
            ++i;
        } else {
            joined.push_back(words[i]);
        }
    }
    return joined;
}

// An accepted command as the words that ask for it.
std::vector<std::string> wordsFor(const Command& command)
{
    // Values are joined to their option with "=", so one that is empty or begins with a dash still
    // belongs to it. Numbers are written in decimal, even when zero: a width of 320 gives
    // "--width=320".
    if (const auto* render = std::get_if<Render>(&command))
        return {"render",
                render->rom,
                "--output=" + render->output,
                "--format=" + std::to_string(render->format),
                "--width=" + std::to_string(render->width),
                "--offset=" + std::to_string(render->offset)};
    if (const auto* render = std::get_if<RenderBookmarks>(&command)) {
        std::vector<std::string> words = {"render", render->rom, "--bookmarks=" + render->bookmarks,
                                          "--output-dir=" + render->outputDir};
        if (render->png)
            words.emplace_back("--png");
        return words;
    }
    if (const auto* list = std::get_if<ListBookmarks>(&command)) {
        std::vector<std::string> words = {"bookmarks", list->file};
        if (list->json)
            words.emplace_back("--json");
        return words;
    }
    if (const auto* widths = std::get_if<Widths>(&command)) {
        std::vector<std::string> words = {"widths", widths->rom, "--format=" + std::to_string(widths->format),
                                          "--offset=" + std::to_string(widths->offset),
                                          "--top=" + std::to_string(widths->top)};
        if (widths->json)
            words.emplace_back("--json");
        return words;
    }
    if (const auto* scan = std::get_if<Scan>(&command)) {
        std::vector<std::string> words = {"scan", scan->rom, "--top=" + std::to_string(scan->top)};
        // One word for each format, in stored order: 1 and 16 give "--format=1" and "--format=16".
        // An empty list adds no word and must read back as empty.
        for (const std::uint16_t format : scan->formats)
            words.push_back("--format=" + std::to_string(format));
        if (scan->json)
            words.emplace_back("--json");
        if (!scan->report.empty())
            words.push_back("--report=" + scan->report);
        return words;
    }
    // Reached for help. A usage error would land here too, so the caller must rule it out first.
    return {"--help"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    // Without this test an empty input would give one empty word; it stands for a command line
    // with no words at all.
    if (!bytes.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t nul = bytes.find('\0', start);
            // For the last word `nul` is npos, and substr clamps the huge count to the rest of the
            // text. Neighbouring NULs give empty words: a, NUL, NUL, b becomes "a", "" and "b". A
            // trailing NUL adds an empty last word.
            words.emplace_back(bytes.substr(start, nul - start));
            if (nul == std::string_view::npos)
                break;
            start = nul + 1;
        }
    }

    const Command command = parse(words);

    if (const auto* error = std::get_if<UsageError>(&command)) {
        FUZZ_CHECK(!error->message.empty(), "an empty usage message");
        FUZZ_CHECK(error->message.find_first_of("\r\n") == std::string::npos, "a usage message of several lines: %s",
                   error->message.c_str());
    } else if (const auto* render = std::get_if<Render>(&command)) {
        FUZZ_CHECK(!render->rom.empty() && !render->output.empty(), "render without a ROM or an output");
        FUZZ_CHECK(render->width <= 1024, "render width %u", render->width);
    } else if (const auto* render = std::get_if<RenderBookmarks>(&command)) {
        FUZZ_CHECK(!render->rom.empty() && !render->outputDir.empty(), "render --bookmarks without a ROM or a folder");
    } else if (const auto* list = std::get_if<ListBookmarks>(&command)) {
        FUZZ_CHECK(!list->file.empty(), "bookmarks without a file");
    } else if (const auto* widths = std::get_if<Widths>(&command)) {
        FUZZ_CHECK(!widths->rom.empty(), "widths without a ROM");
        // sourceBytes gives 0 for a code without a decoder: 512 gives 1 and passes, while 3 falls
        // to its default case and fails.
        FUZZ_CHECK(cartscope::plain::sourceBytes(widths->format) != 0, "widths in format %u, which has no decoder",
                   widths->format);
        FUZZ_CHECK(widths->top >= 1 && widths->top <= 1024, "widths --top %u", widths->top);
    } else if (const auto* scan = std::get_if<Scan>(&command)) {
        FUZZ_CHECK(!scan->rom.empty(), "scan without a ROM");
        FUZZ_CHECK(scan->top >= 1, "scan --top 0");
        // Each format is compared with those before it, so every pair is met once: 1, 4, 1 fails
        // at i = 2, j = 0. An empty list passes.
        for (std::size_t i = 0; i < scan->formats.size(); ++i) {
            FUZZ_CHECK(cartscope::plain::sourceBytes(scan->formats[i]) != 0, "scan in format %u, which has no decoder",
                       scan->formats[i]);
            for (std::size_t j = 0; j < i; ++j)
                FUZZ_CHECK(scan->formats[j] != scan->formats[i], "scan lists format %u twice", scan->formats[i]);
        }
    } else {
        // Only help is left here. It takes exactly one word, so neither an empty command line nor
        // "--help" with further words may be read as help. The size test also guards words[0].
        FUZZ_CHECK(words.size() == 1 && (words[0] == "--help" || words[0] == "-h"), "help asked for otherwise");
    }

    FUZZ_CHECK(sameCommand(parse(joinedSpelling(words)), command), "the two spellings of an option differ");

    // A usage error holds only a message, with no command to write back, so it is left out.
    if (!std::holds_alternative<UsageError>(command))
        FUZZ_CHECK(sameCommand(parse(wordsFor(command)), command), "an accepted command did not read back");
    return 0;
}
