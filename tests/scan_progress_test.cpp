// The image scan's progress hook: the shares it is told, and stopping the
// scan from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

#include "picture_generator.h"
#include "scan/image_scan.h"

namespace cartscope {
namespace {

// A generated ROM small enough for the sanitizer build, with pictures the
// scan finds in several formats.
constexpr std::uint64_t PROGRESS_SEED = 0x9A06E55;
constexpr std::uint32_t PROGRESS_ROM_BYTES = 512 * 1024;
constexpr std::uint32_t PROGRESS_PICTURES = 4;

std::vector<std::uint8_t> progressRom()
{
    picgen::RomRecipe recipe;
    recipe.romBytes = PROGRESS_ROM_BYTES;
    recipe.pictures = PROGRESS_PICTURES;
    return picgen::generateRom(PROGRESS_SEED, recipe).bytes;
}

bool sameHits(const std::vector<ImageHit>& a, const std::vector<ImageHit>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ImageHit& x, const ImageHit& y) {
        return x.skad == y.skad && x.format == y.format && x.width == y.width && x.rows == y.rows &&
               x.score == y.score && x.secondReading == y.secondReading;
    });
}

// The shares a hook was told, from whichever thread called it.
class Recorder {
public:
    // Returns false from the first share at or above `stopAt` on.
    explicit Recorder(double stopAt) : stopAt_(stopAt) { }

    bool operator()(double share)
    {
        const std::lock_guard lock(mutex_);
        shares_.push_back(share);
        if (share >= stopAt_)
            stopped_ = true;
        return !stopped_;
    }
    std::vector<double> shares() const
    {
        const std::lock_guard lock(mutex_);
        return shares_;
    }

private:
    double stopAt_;
    mutable std::mutex mutex_;
    std::vector<double> shares_;
    bool stopped_ = false;
};

// A stop nothing reaches.
constexpr double NEVER = 2;

ScanOptions withHook(Recorder& recorder, unsigned threads)
{
    ScanOptions options;
    options.threads = threads;
    options.progress = [&recorder](double share) { return recorder(share); };
    return options;
}

class ScanProgress : public ::testing::TestWithParam<unsigned> { };

TEST_P(ScanProgress, SharesRiseFromNothingToAllAndTheResultsStayTheSame)
{
    const std::vector<std::uint8_t> rom = progressRom();
    ScanOptions plain;
    plain.threads = GetParam();
    const std::vector<ImageHit> unhooked = scanImages(rom, plain);
    ASSERT_FALSE(unhooked.empty());

    Recorder recorder(NEVER);
    const std::vector<ImageHit> hooked = scanImages(rom, withHook(recorder, GetParam()));

    EXPECT_TRUE(sameHits(hooked, unhooked));
    const std::vector<double> shares = recorder.shares();
    // Enough calls to stop a scan between any two of its steps.
    ASSERT_GE(shares.size(), 100u);
    EXPECT_EQ(shares.front(), 0.0);
    EXPECT_EQ(shares.back(), 1.0);
    for (std::size_t i = 1; i < shares.size(); ++i)
        ASSERT_LT(shares[i - 1], shares[i]) << "call " << i;
    // No step takes a large share at once: the bar moves evenly.
    for (std::size_t i = 1; i < shares.size(); ++i)
        EXPECT_LT(shares[i] - shares[i - 1], 0.1) << "call " << i;
}

// Where the hook stops the scan: at its first call, half way, and at its
// last call, after every result is known.
class ScanStop : public ::testing::TestWithParam<std::tuple<unsigned, double>> { };

TEST_P(ScanStop, StoppingGivesNoResultsAndNoFurtherCalls)
{
    const unsigned threads = std::get<0>(GetParam());
    const double stopAt = std::get<1>(GetParam());
    Recorder recorder(stopAt);
    EXPECT_TRUE(scanImages(progressRom(), withHook(recorder, threads)).empty());
    const std::vector<double> shares = recorder.shares();
    ASSERT_FALSE(shares.empty());
    EXPECT_GE(shares.back(), stopAt);
    // The call that said stop was the last one.
    EXPECT_EQ(std::count_if(shares.begin(), shares.end(), [&](double s) { return s >= stopAt; }), 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, ScanProgress, ::testing::Values(1u, 2u));
INSTANTIATE_TEST_SUITE_P(StopAt, ScanStop,
                         ::testing::Combine(::testing::Values(1u, 2u), ::testing::Values(0.0, 0.5, 1.0)));

TEST(ScanProgressHook, AnEmptyRomStillEndsAtAll)
{
    Recorder recorder(NEVER);
    EXPECT_TRUE(scanImages({}, withHook(recorder, 1)).empty());
    const std::vector<double> shares = recorder.shares();
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);
}

}  // namespace
}  // namespace cartscope
