// The image scanner with any small ROM image: ranking the widths of a view,
// and scanning the whole image for pictures.
//
// Input, little-endian, missing bytes read as zero:
//    0  format (2)    2  skad (4)    6  at most this many results (1)
//    7  the formats to scan, one bit for each of the ten codes (2)
//    9  ROM bytes
//
// Properties:
//  - a format without a decoder ranks nothing; any other ranks each width
//    from 1 to 1024 once, with finite scores, best first;
//  - a scan gives at most the results asked for, best first, each in a format
//    that was asked for and has a decoder, at a width the scan reports, with
//    rows inside the ROM's decoded pixels and a finite score;
//  - one worker thread or two find the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/decode.h"
#include "fuzz_check.h"
#include "plain_view.h"
#include "scan/image_scan.h"

namespace {

using namespace cartscope;

std::uint32_t le(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t>(at + i < size ? data[at + i] : 0) << (8 * i);
    return value;
}

void checkRanking(std::span<const std::uint8_t> rom, std::uint16_t format, std::uint32_t skad)
{
    const std::vector<WidthScore> ranked = rankWidths(rom, format, skad);
    if (plain::sourceBytes(format) == 0) {
        FUZZ_CHECK(ranked.empty(), "format %u without a decoder ranked %zu widths", format, ranked.size());
        return;
    }
    FUZZ_CHECK(ranked.size() == SCAN_MAX_WIDTH, "%zu widths ranked", ranked.size());
    std::vector<bool> seen(SCAN_MAX_WIDTH + 1, false);
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const WidthScore& w = ranked[i];
        FUZZ_CHECK(w.width >= 1 && w.width <= SCAN_MAX_WIDTH && !seen[w.width], "width %u ranked twice or out of range",
                   w.width);
        seen[w.width] = true;
        FUZZ_CHECK(std::isfinite(w.score), "width %u has score %f", w.width, w.score);
        if (i > 0)
            FUZZ_CHECK(ranked[i - 1].score >= w.score, "width %u (%f) ranked above width %u (%f)", ranked[i - 1].width,
                       ranked[i - 1].score, w.width, w.score);
    }
}

bool sameHits(const std::vector<ImageHit>& a, const std::vector<ImageHit>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].skad != b[i].skad || a[i].format != b[i].format || a[i].width != b[i].width ||
            a[i].rows != b[i].rows || a[i].score != b[i].score)
            return false;
    return true;
}

void checkScan(std::span<const std::uint8_t> rom, std::size_t top, std::uint16_t formatBits)
{
    ScanOptions options;
    for (unsigned bit = 0; bit < 10; ++bit)
        if (formatBits & (1u << bit))
            options.formats.push_back(static_cast<std::uint16_t>(1u << bit));
    options.top = top;
    options.threads = 1;
    const std::vector<ImageHit> hits = scanImages(rom, options);

    FUZZ_CHECK(hits.size() <= top, "%zu results where %zu were asked for", hits.size(), top);
    const std::size_t viewed = std::min<std::size_t>(rom.size(), romsize);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const ImageHit& hit = hits[i];
        const std::uint32_t each = plain::sourceBytes(hit.format);
        FUZZ_CHECK(each != 0, "a result in format %u, which has no decoder", hit.format);
        FUZZ_CHECK(options.formats.empty() || (formatBits & hit.format) != 0, "a result in format %u, not asked for",
                   hit.format);
        FUZZ_CHECK(hit.width >= SCAN_MIN_WIDTH && hit.width <= SCAN_MAX_WIDTH, "a result of width %u", hit.width);
        FUZZ_CHECK(hit.rows >= 1, "a result without rows");
        const std::uint64_t end = hit.skad + std::uint64_t{3} * hit.width * hit.rows;
        FUZZ_CHECK(end <= 3 * (viewed / each), "a result at %u, %u x %u, past the %zu decoded bytes", hit.skad,
                   hit.width, hit.rows, 3 * (viewed / each));
        FUZZ_CHECK(std::isfinite(hit.score), "a result with score %f", hit.score);
        if (i > 0)
            FUZZ_CHECK(hits[i - 1].score >= hit.score, "result %zu (%f) ranked above a better one (%f)", i - 1,
                       hits[i - 1].score, hit.score);
    }

    options.threads = 2;
    FUZZ_CHECK(sameHits(scanImages(rom, options), hits), "two threads found otherwise than one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto format = static_cast<std::uint16_t>(le(data, size, 0, 2));
    const std::uint32_t skad = le(data, size, 2, 4);
    const std::size_t top = le(data, size, 6, 1) % 32;
    const auto formatBits = static_cast<std::uint16_t>(le(data, size, 7, 2) & 0x3FF);
    const std::span<const std::uint8_t> rom =
        size > 9 ? std::span(data + 9, size - 9) : std::span<const std::uint8_t>{};

    checkRanking(rom, format, skad);
    checkScan(rom, top, formatBits);
    return 0;
}
