/*
 * Writes a folder that shows scan results: a numbered PNG picture for each and an HTML page that
 * lists them and marks their places on a map of the ROM. The caller's ROM buffer supplies the
 * pictures, while the file is read again for its hash and size. A result's position, counted from
 * 1, ties its parts together: the picture's file name, the list item's id and the map link. The
 * page goes out last, after every picture it names.
 */
#include "cli/report.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "cli/json.h"
#include "core/decode.h"
#include "core/pixel_format.h"
#include "files/png.h"
#include "platform/atomic_write.h"
#include "platform/read_file.h"

namespace cartscope::cli {
namespace {

// The most of the ROM file that is hashed: far past any cartridge.
constexpr std::size_t HASHED_BYTES = std::size_t{1} << 30;

// Both kinds of quote are replaced too, so the result fits in a quoted attribute as well as in
// text. Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string htmlEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A word as a POSIX shell reads it back: in single quotes where needed.
std::string shellQuoted(std::string_view word)
{
    // An empty word counts as not plain, since without quotes it would vanish from the command
    // line. A character outside this list, such as a space or a non-ASCII byte, gets the whole
    // word quoted.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-' || c == '+' || c == ',' || c == ':';
    });
    if (plain)
        return std::string(word);
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string sha256Hex(std::string_view bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string hex;
    char pair[3];
    for (const std::uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Both the code that writes a picture and the page that links to it take the name from here, so
// the two agree. Position 7 gives 007.png; from 1000 on the name just grows longer.
std::string pictureName(std::size_t position)
{
    char name[24];
    std::snprintf(name, sizeof name, "%03zu.png", position);
    return name;
}

// Takes a fraction, not a percentage: 0.25 gives "25.0000%". The four decimals matter for the map,
// where the last one stands for about 4 bytes of 4 MiB.
std::string percent(double part)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f%%", 100.0 * part);
    return text;
}

// The ROM decoded in each format a result is in, decoded once.
class DecodedFormats {
public:
    // Keeps a view of the ROM, not a copy, so the bytes must outlive this object.
    explicit DecodedFormats(std::span<const std::uint8_t> rom) : rom_(rom) { }

    // The first request for a format decodes the whole ROM into a buffer of its own; later hits in
    // that format just cut their region from it, in whatever order the formats come.
    BgrPicture region(const ImageHit& hit)
    {
        auto found = decoded_.find(hit.format);
        if (found == decoded_.end()) {
            Decoded decoded{std::make_unique<std::uint8_t[]>(DECODED_CAPACITY), 0};
            // When decodeRom gives no value the limit is 0, and the entry is stored all the same,
            // so the decode is not tried again.
            decoded.limit = decodeRom(hit.format, rom_, {decoded.conv.get(), DECODED_CAPACITY}).value_or(0);
            found = decoded_.emplace(hit.format, std::move(decoded)).first;
        }
        const Decoded& decoded = found->second;
        return decodedRegion({decoded.conv.get(), DECODED_CAPACITY}, decoded.limit, hit.skad, hit.width, hit.rows);
    }

private:
    struct Decoded {
        std::unique_ptr<std::uint8_t[]> conv;
        std::uint32_t limit;
    };
    std::span<const std::uint8_t> rom_;
    // Keyed by format. Each entry holds a full DECODED_CAPACITY buffer until this object is
    // destroyed, so memory grows with the number of different formats among the hits.
    std::map<std::uint16_t, Decoded> decoded_;
};

// Embedded in the page, so the report needs no separate style file. The map is positioned so that
// the marks' percentages count from its own box, and min-width keeps a mark visible when its share
// of the map is under a pixel. The pixelated rendering keeps the 2x pictures from being smoothed.
constexpr std::string_view STYLE = R"(
body { font: 14px/1.4 sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
code, pre { font: 13px monospace; }
.facts { margin: 0 0 1em; }
.map { position: relative; height: 24px; background: #dde; border: 1px solid #99a; margin: .5em 0 1.5em; }
.map a { position: absolute; top: 0; bottom: 0; min-width: 2px; background: #c33; }
.map-scale { display: flex; justify-content: space-between; font-size: 12px; color: #666; margin-top: -1.3em; }
ol { padding: 0; list-style: none; }
li { background: #fff; border: 1px solid #ccd; margin: 0 0 1em; padding: .8em; }
.pictures { overflow-x: auto; display: flex; gap: 12px; align-items: flex-start; }
.pictures img { image-rendering: pixelated; image-rendering: crisp-edges; background: #000; flex: none; }
dl { display: grid; grid-template-columns: max-content auto; gap: 0 1em; margin: .6em 0; }
dt { color: #666; }
dd { margin: 0; }
pre { background: #f0f0f4; padding: .4em; overflow-x: auto; }
)";

std::string resultItem(std::size_t position, const ImageHit& hit, const std::string& romPath)
{
    // The result is dereferenced directly, so hit.format must be one that findFormat knows.
    const PixelFormatInfo& format = *findFormat(hit.format);
    const std::string picture = pictureName(position);
    const std::string size = std::to_string(hit.width) + " × " + std::to_string(hit.rows);
    // The output is a bare file name, so the command writes its picture into the folder it is run
    // from.
    std::string command = "cartscope-cli render " + shellQuoted(romPath) + " --format " + std::string(format.cliName) +
                          " --width " + std::to_string(hit.width) + " --offset " + hexOffset(hit.skad) + " --output " +
                          picture;
    std::string item = "<li id=\"r" + std::to_string(position) + "\">\n<div class=\"pictures\">";
    item += "<img src=\"" + picture + "\" width=\"" + std::to_string(hit.width) + "\" height=\"" +
            std::to_string(hit.rows) + "\" alt=\"region " + std::to_string(position) + " at 1x\">";
    // The same file again, enlarged by the browser: a region 128 wide and 64 high is shown as 256
    // by 128.
    item += "<img src=\"" + picture + "\" width=\"" + std::to_string(2 * hit.width) + "\" height=\"" +
            std::to_string(2 * hit.rows) + "\" alt=\"region " + std::to_string(position) + " at 2x\">";
    item += "</div>\n<dl>";
    item += "<dt>result</dt><dd>" + std::to_string(position) + "</dd>";
    item += "<dt>offset</dt><dd><code>" + hexOffset(hit.skad) + "</code></dd>";
    item +=
        "<dt>format</dt><dd>" + htmlEscaped(format.name) + " (<code>" + std::string(format.cliName) + "</code>)</dd>";
    item += "<dt>width × rows</dt><dd>" + size + "</dd>";
    char score[32];
    std::snprintf(score, sizeof score, "%.4f", hit.score);
    item += "<dt>score</dt><dd>" + std::string(score) + "</dd>";
    // HTML escaping comes after the shell quoting because the browser undoes it first; text copied
    // from the page is then what the shell must read.
    item += "</dl>\n<pre>" + htmlEscaped(command) + "</pre>\n</li>\n";
    return item;
}

// Turns an offset into the decoded bytes, three to a pixel, into a place in the ROM. With 2 source
// bytes a pixel, offset 3145728 is pixel 1048576 and ROM byte 2097152, so the mark starts at 50%
// of 4 MiB; a region of 128 × 64 covers 16384 bytes, a width of 0.3906%.
std::string mapMark(std::size_t position, const ImageHit& hit)
{
    const std::uint32_t sourceBytes = findFormat(hit.format)->sourceBytes;
    // The region's first ROM byte: its first pixel's, whatever byte of it the offset names.
    const std::uint64_t firstByte = std::uint64_t{hit.skad} / 3 * sourceBytes;
    const double first = static_cast<double>(firstByte);
    // The cast comes first so that the whole product is computed in double and cannot wrap around
    // as an integer.
    const double length = static_cast<double>(hit.width) * hit.rows * sourceBytes;
    return "<a href=\"#r" + std::to_string(position) + "\" style=\"left:" + percent(first / romsize) +
           ";width:" + percent(length / romsize) + "\" title=\"" + std::to_string(position) + ": " +
           hexOffset(hit.skad) + "\"></a>";
}

std::string page(const std::string& romPath, std::uintmax_t romBytes, const std::string& hash, bool hashCut,
                 const std::vector<ImageHit>& hits)
{
    const std::string name = std::filesystem::path(romPath).filename().string();
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Scan of " +
                       htmlEscaped(name) + "</title>\n<style>" + std::string(STYLE) + "</style>\n</head>\n<body>\n";
    // The size is that of the file, while the hash may cover just its start; hashCut adds the
    // words that say so. The hash goes in unescaped because it consists of hexadecimal digits.
    html += "<h1>Scan of " + htmlEscaped(name) + "</h1>\n<p class=\"facts\">" + htmlEscaped(romPath) + "<br>" +
            std::to_string(romBytes) + " bytes · SHA-256" + (hashCut ? " of its first GiB " : " ") + "<code>" + hash +
            "</code><br>" + std::to_string(hits.size()) + (hits.size() == 1 ? " region" : " regions") +
            ", best first</p>\n";
    html += "<div class=\"map\" title=\"where each region lies in the 4 MiB that were scanned\">";
    for (std::size_t i = 0; i < hits.size(); ++i)
        html += mapMark(i + 1, hits[i]);
    html += "</div>\n<div class=\"map-scale\"><span>0</span><span>2 MiB</span><span>4 MiB</span></div>\n<ol>\n";
    // Numbered exactly as the marks above, so that each link #rN leads to its own item.
    for (std::size_t i = 0; i < hits.size(); ++i)
        html += resultItem(i + 1, hits[i], romPath);
    html += "</ol>\n</body>\n</html>\n";
    return html;
}

}  // namespace

// Stops at the first failure and returns it; pictures written before that stay in the folder. With
// no hits it still writes a page, with an empty map and list.
FileResult writeScanReport(const std::string& folder, const std::string& romPath, std::span<const std::uint8_t> rom,
                           const std::vector<ImageHit>& hits)
{
    std::error_code created;
    std::filesystem::create_directories(folder, created);
    // The error code is tested, not the returned bool, which is also false when the folder already
    // exists.
    if (created)
        return FileError{"Cannot create the folder", folder, created.message()};

    std::string whole;
    bool cut = false;
    // The hash must come from the file itself, because rom has a fixed size and is filled with
    // zeros after a shorter file's end.
    if (FileResult error = readWholeFile(romPath, HASHED_BYTES, whole, cut, "Cannot read the ROM image"))
        return error;
    std::error_code sized;
    std::uintmax_t romBytes = std::filesystem::file_size(romPath, sized);
    // After a failure file_size returns the largest possible value, so the count of bytes read
    // takes its place.
    if (sized)
        romBytes = whole.size();

    // One object serves the whole loop; made anew for each hit, it would decode the ROM every
    // time.
    DecodedFormats decoded(rom);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::string path = (std::filesystem::path(folder) / pictureName(i + 1)).string();
        if (FileResult error = writePng(path, decoded.region(hits[i])))
            return error;
    }
    const std::string html = page(romPath, romBytes, sha256Hex(whole), cut, hits);
    const std::string index = (std::filesystem::path(folder) / "index.html").string();
    return writeFileAtomically(index, {std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size())},
                               "Cannot write the report", WriteTarget::RegularFile);
}

}  // namespace cartscope::cli
