// The order of a scan's results, from the hits its stages kept.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/pixel_format.h"
#include "scan/families.h"
#include "scan/rank.h"

namespace cartscope {
namespace {

scan::Hit hitAt(std::uint32_t romBegin, std::uint32_t width, std::uint32_t rows, double score)
{
    scan::Hit hit;
    hit.view = {romBegin * 3, FMT_PAL_8, width, rows, score, false};
    hit.romBegin = romBegin;
    hit.romEnd = romBegin + width * rows;
    return hit;
}

std::vector<ImageHit> ranked(const std::vector<scan::Hit>& kept, std::size_t top)
{
    // Plain bytes of one value: nothing in them reads as sound.
    static const std::vector<std::uint8_t> rom(65536, 0x40);
    const std::function<bool(double)> noHook;
    scan::Progress progress(noHook, 1);
    return scan::rankedHits(rom, kept, {}, scan::familyTasks({FMT_PAL_8}), top, 1, progress);
}

struct Listed {
    std::uint32_t skad, width;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed(const std::vector<ImageHit>& results)
{
    std::vector<Listed> out;
    out.reserve(results.size());
    for (const ImageHit& r : results)
        out.push_back({r.skad / 3, r.width});
    return out;
}

TEST(RankedHits, FurtherPiecesOfARegionComeAfterEveryOtherPicture)
{
    // A region read at 11 pixels a row that lines up in two pieces 600 bytes
    // apart, and two pictures elsewhere that score less than either piece.
    const std::vector<scan::Hit> kept = {hitAt(1000, 11, 40, 0.5), hitAt(2040, 11, 60, 0.4), hitAt(20000, 64, 32, 0.2),
                                         hitAt(40000, 11, 40, 0.1)};
    const std::vector<ImageHit> results = ranked(kept, 20);
    const std::vector<Listed> expected = {{1000, 11}, {20000, 64}, {40000, 11}, {2040, 11}};
    EXPECT_EQ(listed(results), expected);
    // Still best first: the piece scores no more than the picture before it.
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_LE(results[i].score, results[i - 1].score) << i;
}

TEST(RankedHits, PiecesAreNotPiecesInAnotherWidthOrFarAway)
{
    const std::vector<scan::Hit> kept = {hitAt(1000, 11, 40, 0.5), hitAt(1500, 12, 40, 0.4),
                                         hitAt(1000 + 440 + 441, 11, 40, 0.3)};
    const std::vector<Listed> expected = {{1000, 11}, {1500, 12}, {1881, 11}};
    EXPECT_EQ(listed(ranked(kept, 20)), expected);
}

TEST(RankedHits, AReadingMostlyInsideAListedRegionComesAfterEveryOtherPicture)
{
    // Bytes 1000-5000 read as 8-bit pixels at 40 a row, and 1500-3100 of them
    // again at 16 a row, which scores less; half of 4000-5920 lie in them too.
    const std::vector<scan::Hit> kept = {hitAt(1000, 40, 100, 0.5), hitAt(1500, 16, 100, 0.4), hitAt(4000, 24, 80, 0.3),
                                         hitAt(20000, 64, 32, 0.2)};
    const std::vector<Listed> expected = {{1000, 40}, {20000, 64}, {1500, 16}, {4000, 24}};
    EXPECT_EQ(listed(ranked(kept, 20)), expected);
}

TEST(RankedHits, APieceTakesARoomLeftOnlyWhenNoOtherPictureDoes)
{
    const std::vector<scan::Hit> kept = {hitAt(1000, 11, 40, 0.5), hitAt(1440, 11, 40, 0.4), hitAt(20000, 64, 32, 0.2),
                                         hitAt(40000, 32, 32, 0.1)};
    const std::vector<Listed> expected = {{1000, 11}, {20000, 64}};
    EXPECT_EQ(listed(ranked(kept, 2)), expected);
}

}  // namespace
}  // namespace cartscope
