#pragma once

// Finding pictures in a ROM image without looking: which row width makes a
// view line up, and where in the whole ROM there is picture-like data.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace cartscope {

// Widths a view can have, and the narrowest a scan reports.
constexpr std::uint32_t SCAN_MAX_WIDTH = 1024;
constexpr std::uint32_t SCAN_MIN_WIDTH = 8;

// A ranked width. Scores run from about -1 to 1; 0 means the rows at this
// width are no more alike than unrelated rows (noise, flat fills), and
// from CONFIDENT_WIDTH_SCORE on the width is a convincing match.
struct WidthScore {
    std::uint32_t width = 0;
    double score = 0;
};
constexpr double CONFIDENT_WIDTH_SCORE = 0.05;

// Ranks every width 1..1024 for the view of `rom` in `format` whose first
// row starts at byte `skad` of the decoded data, best first, by how much
// each row resembles the next one compared with the same rows shifted a
// pixel or two. A width that a smaller divisor of it explains nearly as
// well ranks below the divisor. `rom` is read as the viewer reads it (at
// most its first 4 MiB). Empty for a format without a decoder.
std::vector<WidthScore> rankWidths(std::span<const std::uint8_t> rom, std::uint16_t format, std::uint32_t skad);

// A picture-like region: the view (format, width, skad of its first row)
// that shows it, how many rows it has, and how sure the scan is of it: how
// many standard errors the bits its rows save stand above chance, where each
// pixel is coded from the pixels before, above and above left, once with the
// row above at the width and once with unrelated pixels 0.382 of a row
// back in its place. Near 0 the rows are no more alike than unrelated pixels; the
// score grows with the saving a pixel and with the square root of the
// pixels, and compares results of any size and scan, each in the format
// that codes its bytes shortest. (The same bytes read in a format that is
// not theirs can score higher: 32-bit pixels read as grey bytes, whose byte
// before is another channel, gain more from the row above. The format is
// chosen by code length, never by this score.)
struct ImageHit {
    std::uint32_t skad = 0;
    std::uint16_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    double score = 0;
    // Another reading of the bytes of a result listed before it: in the
    // other of two formats they read about as well in, or at a width the
    // search found too. Listed after every first reading.
    bool secondReading = false;
};

// A result scoring this many standard errors or more is convincing: a
// saving that large comes by chance about once in a thousand. Chosen on the
// real tuning set, where `rankWidths`, which takes the scan's width at the
// view's start from this score on, ranked the width first at the first row
// that is not plain for 0.694, 0.694, 0.703, 0.712, 0.712 and 0.703 of the
// pictures at 0, 1, 2, 3, 5 and 10: the lowest of the best.
constexpr double CONFIDENT_SCAN_SCORE = 3;

struct ScanOptions {
    std::vector<std::uint16_t> formats;  // empty: every format that has a decoder
    std::size_t top = 20;                // at most this many results
    unsigned threads = 2;                // worker threads, 1 or more
    // When set, called now and then with the share of the work done, from
    // 0 to 1, rising from call to call: between the scan's steps and within
    // its longer loops, some hundreds of times a scan. Returning false stops
    // the scan at its next call, and scanImages returns no results. It is called from the scan's worker
    // threads, one call at a time but not always from the same thread, so
    // what it touches must be safe to use from any thread.
    std::function<bool(double share)> progress;
};

// Looks through all of `rom` (at most 4 MiB) in each format for rows that
// line up, and returns the regions found, best first, each once: in the
// format and at the width that explain it best, not also at multiples of
// its width or in overlapping pieces. Sound, whose notes line up at their
// periods, and further pieces of a region listed already (the same format
// and width near it, or another reading of most of its bytes) come after
// every picture. Where fewer regions are found than `top`, second readings
// of their bytes follow. Formats without a decoder are skipped; fills,
// padding and noise yield nothing.
std::vector<ImageHit> scanImages(std::span<const std::uint8_t> rom, const ScanOptions& options = {});

// The part of a ROM worth scanning: the zeros after the file's end hold no
// pictures, so the ROM up to its last byte that is not zero, rounded up to
// whole 32-bit pixels.
std::span<const std::uint8_t> scannedPart(std::span<const std::uint8_t> rom);

}  // namespace cartscope
