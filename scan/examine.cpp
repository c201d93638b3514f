#include "scan/examine.h"

#include <algorithm>

#include "scan/extent.h"

namespace cartscope::scan {

namespace {

// A narrow width must keep this share of its notch with a box of 16.
constexpr double WIDE_BOX_SHARE = 0.25;

// The width among `width` and those one and two away whose rows line up best.
std::uint32_t bestNearbyWidth(Samples samples, std::uint32_t width)
{
    std::uint32_t best = width;
    double bestScore = scan::meanRowNotch(samples, width, samples.count / width);
    for (const std::uint32_t other : {width - 2, width - 1, width + 1, width + 2}) {
        if (other < SCAN_MIN_WIDTH || other > SCAN_MAX_WIDTH)
            continue;
        const double score = scan::meanRowNotch(samples, other, samples.count / other);
        if (score > bestScore) {
            bestScore = score;
            best = other;
        }
    }
    return best;
}

}  // namespace

std::uint32_t smallestExplainingWidth(Samples samples, std::uint32_t width, double* scratch)
{
    const std::span<double> scores(scratch, width + 1);
    std::fill(scores.begin(), scores.end(), 0.0);
    scores[width] = scan::meanRowNotch(samples, width, samples.count / width);
    for (std::uint32_t divisor = 4; divisor * 2 <= width; ++divisor)
        if (width % divisor == 0)
            scores[divisor] = scan::meanRowNotch(samples, divisor, samples.count / divisor);
    scan::preferSmallestWidth(scores, 4);
    // Rows that do not line up at the width itself are not a picture at it.
    if (scores[width] <= 0)
        return 0;
    std::uint32_t best = width;
    for (std::uint32_t w = 4; w < width; ++w)
        if (width % w == 0 && scores[w] > scores[best])
            best = w;
    return best;
}

namespace {

// Whether rows of `width` still line up once every run of 16 samples is
// averaged: a narrow width at which a dither pattern (or the bytes of wider
// pixels) merely repeats along the row does not survive that, while a
// picture's rows do.
bool survivesWideBox(Samples all, Samples wide, const Region& region, std::uint32_t width, double notch)
{
    if (all.x == wide.x)
        return true;
    const Samples proposed = around(wide, region.begin, region.end, 0).second;
    const double wideNotch = scan::meanRowNotch(proposed, width, proposed.count / width);
    return wideNotch > WIDE_BOX_SHARE * notch;
}

}  // namespace

std::optional<Found> examineRegion(Samples all, Samples wide, const ByteFill& fill, const Region& region,
                                   Workspace& work)
{
    const Samples proposed = around(all, region.begin, region.end, 0).second;
    const std::uint32_t width =
        smallestExplainingWidth(proposed, bestNearbyWidth(proposed, region.width), work.widthScores.get());
    if (width < SCAN_MIN_WIDTH)
        return std::nullopt;
    if (!survivesWideBox(all, wide, region, width, scan::meanRowNotch(proposed, width, proposed.count / width)))
        return std::nullopt;
    return pictureAtWidth(all, fill, region, width, work.rows.get());
}

}  // namespace cartscope::scan
