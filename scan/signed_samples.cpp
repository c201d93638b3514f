#include "scan/signed_samples.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

#include "scan/ground.h"
#include "scan/scan_code_length.h"

namespace cartscope::scan {
namespace {

// Reading as signed must save at least this many bits a pixel, coded
// without rows, for the bytes to be taken for sound. Chosen on the real
// tuning set: signed sound there saves from about 0.15 to 5 bits a pixel,
// most of the pictures found less than 0.1. At 0.3 the tuning set's recall
// was 0.38, at 0.12 it was 0.36 (more sound set aside, but more pictures
// with it); the generator's evaluation set was 0.90 at both.
constexpr double SIGNED_SAVING = 0.3;

// Bytes whose every channel (of those that vary) takes at most this many
// values are a picture of a few levels (a dither, line art), whose edges
// between the darkest and brightest values also code shorter read as
// signed; sound takes many values in at least one channel, as the low bits
// of its samples do. The generator's dithers take 2 to 32 levels; quiet
// 8-bit sound on the real tuning set takes about 70 values.
constexpr std::size_t FEW_LEVELS = 16;

// Sound that crosses zero seldom (a low note: twice a period) saves less
// than SIGNED_SAVING, but nearly every big jump of it, one across more than
// half the range, is a wrap: it is at most an eighth of the range read as
// signed. Bytes where at least this share of the big jumps wrap, and big
// jumps are at least this frequent (a wave of a period of at most 400
// samples crosses zero that often), are sound too. Chosen on the real
// tuning set: the sound that SIGNED_SAVING missed had a share of 1 in 27 of
// 34 results and a rate of 0.01 to 0.02; of 57 pictures listed, one had a
// share above 0.89, with 0.0003 big jumps a pixel.
constexpr double WRAPPING_SHARE = 0.95;
constexpr double LEAST_BIG_JUMPS = 0.005;

// Bytes of one a pixel swing around zero as sound does when most of them
// (zeros left out) are small, less than SMALL_SAMPLE read as signed (an
// eighth of the range either way, where bytes spread evenly put a quarter),
// as notes fading away are, and at each size, in steps of SIZE_STEP, about
// as many lie above zero as below: at most UNMATCHED_SHARE of them have no
// counterpart on the other side. A picture's brightness has no zero to
// swing around; a grey ramp is as even, but not small. Chosen on the real
// tuning set: of the results lying on 8-bit sound read as grey, the least
// share of small samples was 0.68 and the most unmatched 0.34 (0.18 for
// nine in ten); of those on pictures, the least unmatched was 0.36. Recall
// was 0.568 with shares of 0.4 to 0.6 and 0.15 to 0.35 alike. Read in other
// formats, the bytes of 16-bit pictures may swing as evenly.
constexpr int SMALL_SAMPLE = 32, SIZE_STEP = 8;
constexpr double SMALL_SAMPLES_SHARE = 0.5;
constexpr double UNMATCHED_SHARE = 0.25;

// A pixel of two or four bytes that one value takes this share of, other
// than silence, is a sprite's key colour: sound holds one value that often
// only where it rests, at a sample of 0 or -1. Chosen on the sound of the
// real tuning ROMs and of the tuning packages' second seed, whose
// commonest pixel, where it was not silence, took at most 0.016 of any
// 4 KiB read as 2-byte pixels and 0.011 as 4-byte ones, where the magenta
// key of the three sprites set aside as sound there took 0.14 to 0.30
// (second seed 144 to 147 of 218 found, tuning set unchanged). Bytes read one
// to a pixel are left to the swing around zero: 16-bit sound's high bytes
// take one value (0xFF) a quarter of the time.
constexpr double KEY_SHARE = 0.1;

// Whether a pixel of `sourceBytes` bytes is silence: all zeros or all
// ones, as samples of 0 and -1 are stored.
bool silence(std::uint32_t value, std::uint32_t sourceBytes)
{
    const std::uint32_t ones = sourceBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * sourceBytes)) - 1;
    return value == 0 || value == ones;
}

// An error of e costs 2 * (bits of |e|) + 1, as the scan's code length
// counts it.
int errorBits(int error)
{
    return 2 * std::bit_width(static_cast<unsigned>(std::abs(error))) + 1;
}

// The error taken around a range of `range` values: the shorter way.
int aroundTheRange(int error, int range)
{
    error = ((error % range) + range) % range;
    return error > range / 2 ? error - range : error;
}

struct Costs {
    std::int64_t asStored = 0, asSigned = 0;
    std::int64_t bigJumps = 0, wraps = 0;  // from the pixel before
};

// The bits to code one channel's values from the value before them, as
// stored and read as signed; each way takes the better of the pixel before
// and the line through the two before, as a coder of sound would.
Costs channelCosts(const std::vector<int>& v, int range)
{
    std::array<std::int64_t, 2> stored{}, asSigned{};
    std::int64_t bigJumps = 0, wraps = 0;
    for (std::size_t i = 2; i < v.size(); ++i) {
        const int fromLeft = v[i] - v[i - 1];
        if (std::abs(fromLeft) > range / 2) {
            ++bigJumps;
            wraps += std::abs(aroundTheRange(fromLeft, range)) <= range / 8;
        }
        const int line = 2 * v[i - 1] - v[i - 2];
        stored[0] += errorBits(fromLeft);
        stored[1] += errorBits(v[i] - std::clamp(line, 0, range - 1));
        asSigned[0] += errorBits(aroundTheRange(fromLeft, range));
        asSigned[1] += errorBits(aroundTheRange(v[i] - line, range));
    }
    return {std::min(stored[0], stored[1]), std::min(asSigned[0], asSigned[1]), bigJumps, wraps};
}

std::size_t valuesTaken(const std::vector<int>& v, int range)
{
    std::vector<bool> seen(static_cast<std::size_t>(range), false);
    std::size_t taken = 0;
    for (const int value : v)
        if (!seen[static_cast<std::size_t>(value)]) {
            seen[static_cast<std::size_t>(value)] = true;
            ++taken;
        }
    return taken;
}

// Whether bytes swing around zero as sound does: most of them small, as
// many at each size above zero as below it. Read as 8-bit samples, -v is
// 256 - v; as the high bytes of 16-bit samples, 255 - v (and small samples
// of either sign, 0 and 255, are left out with zero itself, which rests
// take up).
bool swingsAroundZero(std::span<const std::uint8_t> bytes, int mirror)
{
    std::array<std::size_t, 128 / SIZE_STEP> above{}, below{};
    std::size_t counted = 0, small = 0;
    for (const std::uint8_t b : bytes) {
        if (b == 0 || (mirror == 255 && b == 255))
            continue;
        const int size = std::min(127, b < 128 ? int{b} : mirror - b);
        ++(b < 128 ? above : below)[static_cast<std::size_t>(size / SIZE_STEP)];
        ++counted;
        small += size < SMALL_SAMPLE;
    }
    if (counted == 0 || double(small) < SMALL_SAMPLES_SHARE * double(counted))
        return false;
    std::size_t unmatched = 0;
    for (std::size_t step = 0; step < above.size(); ++step)
        unmatched += above[step] > below[step] ? above[step] - below[step] : below[step] - above[step];
    return double(unmatched) <= UNMATCHED_SHARE * double(counted);
}

// Whether one byte of every four of `bytes` keeps one value throughout, and
// that value is all zeros or all ones: the byte a 32-bit pixel leaves
// unused. Sound fills every byte with its samples; only silence leaves one
// blank for a whole region, and silence is a fill the scan does not report.
bool oneByteInFourBlank(std::span<const std::uint8_t> bytes)
{
    for (std::size_t lane = 0; lane < 4 && lane < bytes.size(); ++lane) {
        const std::uint8_t value = bytes[lane];
        bool kept = value == 0x00 || value == 0xFF;
        for (std::size_t i = lane + 4; kept && i < bytes.size(); i += 4)
            kept = bytes[i] == value;
        if (kept)
            return true;
    }
    return false;
}

}  // namespace

bool looksLikeSignedSamples(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    const FieldLayout layout = fieldLayout(format);
    if (layout.sourceBytes == 0)
        return false;
    const std::size_t pixels = std::min<std::size_t>(bytes.size() / layout.sourceBytes, SIGNED_SAMPLES_READ);
    const auto read = bytes.first(pixels * layout.sourceBytes);
    if (layout.sourceBytes == 1 && pixels >= 3 && (swingsAroundZero(read, 256) || swingsAroundZero(read, 255)))
        return true;
    // Bytes on a ground of one colour are a picture: such a ground steps to
    // and from the darkest values, which read as signed are small steps
    // around 0 too.
    if (pixels < 3)
        return false;
    const Ground ground = commonestPixel(read, layout.sourceBytes);
    if (ground.share >= GROUND_SHARE ||
        (layout.sourceBytes > 1 && ground.share >= KEY_SHARE && !silence(ground.value, layout.sourceBytes)))
        return false;
    // Bytes of 32-bit pixels, whatever format reads them, are a picture: a
    // black outline beside bright colours steps from the bottom of a
    // channel to its top, and reads as signed as sound does.
    if (oneByteInFourBlank(read))
        return false;
    Costs total;
    std::size_t mostValuesTaken = 0;  // by a channel
    std::vector<int> values(pixels);
    // Each field is read whole, as a sample or a sample's high or low byte
    // is stored, not in the parts the code length takes apart (CrY's colour
    // byte as a column and a row of its grid): a colour column stepping
    // between 15 and 0 is the byte stepping by one into the next row (a
    // green sprite on CrY magenta, 0x6F beside 0x70), where a sample's high
    // byte wraps only around zero, 0x00 beside 0xFF.
    for (std::uint32_t f = 0; f < layout.count; ++f) {
        const Field field{layout.fields[f].shift, layout.fields[f].bits};
        partValues(bytes, layout, field, 0, values);
        const Costs costs = channelCosts(values, 1 << field.bits);
        total.asStored += costs.asStored;
        total.asSigned += costs.asSigned;
        total.bigJumps += costs.bigJumps;
        total.wraps += costs.wraps;
        mostValuesTaken = std::max(mostValuesTaken, valuesTaken(values, 1 << field.bits));
    }
    const double savedAPixel = static_cast<double>(total.asStored - total.asSigned) / static_cast<double>(pixels);
    const bool jumpsWrap = total.wraps >= WRAPPING_SHARE * static_cast<double>(total.bigJumps) &&
                           static_cast<double>(total.bigJumps) >= LEAST_BIG_JUMPS * static_cast<double>(pixels);
    return (savedAPixel >= SIGNED_SAVING || jumpsWrap) && mostValuesTaken > FEW_LEVELS;
}

}  // namespace cartscope::scan
