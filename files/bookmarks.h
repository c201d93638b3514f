#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace cartscope {

// The longest label a bookmark keeps, in bytes.
constexpr std::size_t LABEL_CAPACITY = 255;
constexpr std::string_view BOOKMARK_FILE_NAME = "bookmarks.txt";

// One remembered view. The label is bytes, kept exactly as typed or read
// (not necessarily UTF-8); it never holds CR or LF.
struct book {
    std::string label;
    std::uint32_t skad = 0;
    std::uint32_t width = 0;
    std::uint32_t format = 0;
    std::uint32_t zoom = 0;

    // Appends the record's five lines to `out`, each ending in CR LF, the
    // numbers as signed 32-bit decimals.
    void save(std::string& out) const;

    friend bool operator==(const book&, const book&) = default;
};

// Reads the records of a bookmark file's content, up to the line "#END".
std::vector<book> parseBookmarks(std::string_view content);
// The whole content of a bookmark file: every record, then "#END".
std::string bookmarksText(std::span<const book> books);

// The most of a bookmark file that is read: a record takes a few dozen
// bytes, so no file written by hand or by the viewer comes near it, while a
// device or a runaway file is stopped long before memory runs short.
constexpr std::size_t BOOKMARK_FILE_LIMIT = std::size_t{64} << 20;

// Reads a bookmark file into `books`; the error says why it could not be
// read. Of a file longer than BOOKMARK_FILE_LIMIT, the records before the
// limit are read, and the error says that the rest was not.
FileResult loadBookmarksFile(const std::string& path, std::vector<book>& books);
// Reads a bookmark file as the viewer does at its start: a missing or
// unreadable file gives no records and no error; only a file cut at the
// limit gives its first records and the error.
FileResult readBookmarksFile(const std::string& path, std::vector<book>& books);
// The same, for callers that need only the records.
std::vector<book> readBookmarksFile(const std::string& path);
// Replaces the bookmark file; on failure the previous file stays whole.
FileResult writeBookmarksFile(const std::string& path, std::span<const book> books);

// The label the add-bookmark dialog makes: ROM name, " - ", comment; line
// breaks dropped, cut to LABEL_CAPACITY bytes without splitting a UTF-8 character.
std::string joinLabel(std::string_view romName, std::string_view comment);

// A number read as the C library's atoi reads it, saturating at the ends of
// the signed 32-bit range, then taken as unsigned 32-bit.
std::uint32_t readNumber(std::string_view line);

}  // namespace cartscope
