// cartscope-cli: renders views of a ROM image to BMP files, as the viewer's
// "SAVE" writes them, lists bookmark files, and finds where pictures are.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/report.h"
#include "core/pixel_format.h"
#include "files/bookmarks.h"
#include "files/png.h"
#include "files/snapshot.h"
#include "files/utf8.h"
#include "scan/image_scan.h"
#include "viewer/rom_file.h"
#include "viewer/viewer.h"

namespace {

using namespace cartscope;

constexpr int EXIT_FILE_ERROR = 1;
constexpr int EXIT_USAGE = 2;

int fail(const FileError& error)
{
    std::cerr << "cartscope-cli: " << error.message() << '\n';
    return EXIT_FILE_ERROR;
}

// "NNN-LABEL.bmp": the record's position, at least three digits, and the
// label with every byte but A-Z, a-z, 0-9, '.', '_' and '-' made '-'.
std::string snapshotName(std::size_t position, const std::string& label, std::string_view extension)
{
    std::string safe;
    for (const char c : label.substr(0, 64)) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        safe += kept ? c : '-';
    }
    char number[24];
    std::snprintf(number, sizeof number, "%03zu-", position);
    return number + safe + std::string(extension);
}

// The Frame as a BMP snapshot, or as a PNG picture of the same pixels.
FileResult writeView(const std::string& path, const Viewer& viewer, bool png)
{
    if (png)
        return writePng(path, framePicture(viewer.frame().bytes()));
    return writeSnapshot(path, viewer.frame().bytes());
}

int render(const cli::Render& args)
{
    Viewer viewer;
    viewer.state.format = args.format;  // so that the load decodes once, in this format
    if (FileResult error = viewer.loadRom(args.rom))
        return fail(*error);
    viewer.state.width = args.width;
    viewer.state.skad = args.offset;
    viewer.kopiuj();
    if (FileResult error = writeView(args.output, viewer, isPngName(args.output)))
        return fail(*error);
    return EXIT_SUCCESS;
}

int renderBookmarks(const cli::RenderBookmarks& args)
{
    // Of a bookmark file too large to read whole, the records read are
    // rendered, and the run then fails with the reason.
    std::vector<book> books;
    const FileResult readError = loadBookmarksFile(args.bookmarks, books);
    if (readError && books.empty())
        return fail(*readError);

    Viewer viewer;
    if (FileResult error = viewer.loadRom(args.rom))
        return fail(*error);
    std::error_code created;
    std::filesystem::create_directories(args.outputDir, created);
    if (created)
        return fail({"Cannot create the folder", args.outputDir, created.message()});

    for (std::size_t i = 0; i < books.size(); ++i) {
        viewer.applyBook(books[i]);
        const std::string name = snapshotName(i + 1, books[i].label, args.png ? ".png" : ".bmp");
        const std::string path = (std::filesystem::path(args.outputDir) / name).string();
        if (FileResult error = writeView(path, viewer, args.png))
            return fail(*error);
    }
    return readError ? fail(*readError) : EXIT_SUCCESS;
}

// A bookmark as a JSON line: its label as a string when it is UTF-8, as
// base64 bytes otherwise.
std::string bookmarkJson(const book& b)
{
    std::string line = "{\"offset\": " + std::to_string(b.skad) +
                       ", \"offset_hex\": " + cli::jsonString(cli::hexOffset(b.skad)) +
                       ", \"width\": " + std::to_string(b.width) + ", \"format\": " + std::to_string(b.format) +
                       ", \"zoom\": " + std::to_string(b.zoom);
    if (isUtf8(b.label))
        line += ", \"label\": " + cli::jsonString(b.label);
    else
        line += ", \"label_bytes\": " + cli::jsonString(cli::base64(b.label));
    return line + "}";
}

// Of a bookmark file too large to read whole, the records read are listed,
// and the run then fails with the reason.
int listBookmarks(const cli::ListBookmarks& args)
{
    std::vector<book> books;
    const FileResult readError = loadBookmarksFile(args.file, books);
    for (const book& b : books) {
        if (args.json) {
            std::cout << bookmarkJson(b) << '\n';
            continue;
        }
        std::cout << b.skad << '\t' << b.width << '\t' << b.format << '\t' << b.zoom << '\t';
        std::cout.write(b.label.data(), static_cast<std::streamsize>(b.label.size()));
        std::cout << '\n';
    }
    std::cout.flush();
    if (readError)
        return fail(*readError);
    return std::cout ? EXIT_SUCCESS : EXIT_FILE_ERROR;
}

// The ROM as the viewer holds it: its first 4 MiB, zeros after its end.
FileResult readRom(const std::string& path, std::vector<std::uint8_t>& rom)
{
    rom.assign(romsize, 0);
    return readRomFile(path, rom);
}

// Writes the lines, and reports whether standard output took them.
int printLines(const std::string& text)
{
    std::cout << text;
    std::cout.flush();
    return std::cout ? EXIT_SUCCESS : EXIT_FILE_ERROR;
}

int rankWidths(const cli::Widths& args)
{
    std::vector<std::uint8_t> rom;
    if (FileResult error = readRom(args.rom, rom))
        return fail(*error);
    const std::vector<WidthScore> ranked = cartscope::rankWidths(rom, args.format, args.offset);
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < ranked.size() && i < args.top; ++i) {
        const char* const pattern = args.json ? "{\"width\": %u, \"score\": %.4f}\n" : "%u\t%.4f\n";
        std::snprintf(line, sizeof line, pattern, ranked[i].width, ranked[i].score);
        text += line;
    }
    return printLines(text);
}

int scan(const cli::Scan& args)
{
    std::vector<std::uint8_t> rom;
    if (FileResult error = readRom(args.rom, rom))
        return fail(*error);
    ScanOptions options;
    options.formats = args.formats;
    options.top = args.top;
    const std::vector<ImageHit> hits = scanImages(scannedPart(rom), options);
    if (!args.report.empty()) {
        if (FileResult error = cli::writeScanReport(args.report, args.rom, rom, hits))
            return fail(*error);
    }
    std::string text;
    char line[192];
    for (const ImageHit& hit : hits) {
        const std::string_view name = findFormat(hit.format)->cliName;
        if (args.json) {
            std::snprintf(line, sizeof line,
                          "{\"offset\": %u, \"offset_hex\": \"0x%X\", \"format\": \"%.*s\", \"width\": %u, "
                          "\"rows\": %u, \"score\": %.4f}\n",
                          hit.skad, hit.skad, static_cast<int>(name.size()), name.data(), hit.width, hit.rows,
                          hit.score);
        } else {
            std::snprintf(line, sizeof line, "0x%X\t%.*s\t%u\t%u\t%.4f\n", hit.skad, static_cast<int>(name.size()),
                          name.data(), hit.width, hit.rows, hit.score);
        }
        text += line;
    }
    return printLines(text);
}

struct Run {
    int operator()(const cli::Help&) const
    {
        std::cout << cli::usageText();
        return EXIT_SUCCESS;
    }
    int operator()(const cli::UsageError& error) const
    {
        std::cerr << "cartscope-cli: " << error.message << '\n';
        return EXIT_USAGE;
    }
    int operator()(const cli::Render& args) const { return render(args); }
    int operator()(const cli::RenderBookmarks& args) const { return renderBookmarks(args); }
    int operator()(const cli::ListBookmarks& args) const { return listBookmarks(args); }
    int operator()(const cli::Widths& args) const { return rankWidths(args); }
    int operator()(const cli::Scan& args) const { return scan(args); }
};

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return std::visit(Run{}, cli::parseArguments(arguments));
}
