#include "scan/format_choice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <optional>

#include "core/cry_tables.h"
#include "core/pixel_format.h"
#include "core/pixel_rules.h"
#include "scan/ground.h"
#include "scan/scan_code_length.h"
#include "scan/scan_dither.h"
#include "scan/scan_profile.h"

namespace cartscope::scan {

namespace {

// At most this many bytes are coded to compare two views.
constexpr std::uint32_t MOST_CODED_BYTES = 262144;
// A CrY and an RGB 5-5-x view of the same bytes that code within this share
// of each other are told apart by their colours instead.
constexpr double CLOSE_CODING_SHARE = 0.05;
// A dither's CrY intensities and its RGB channels are told apart by how
// many values they take when these counts differ by this many or more.
constexpr std::size_t LEVELS_APART = 2;
// Of a CrY and an RGB 5-5-x view that code alike, the one with more small
// steps is the picture's when it has this many more, and this share more.
constexpr std::uint32_t LEAST_MORE_STEPS = 2;
constexpr double MORE_STEPS_SHARE = 1.2;
// Pixels of this many of the eight pure colours, and no others, are RGB.
constexpr int PURE_COLOURS = 3;
// A grey's channels lie within GREY_CHANNEL_SLACK of each other: one step of
// a 5-bit channel (8), as a grey kept in 5 and 6 bits rounds apart by less.
constexpr int GREY_CHANNEL_SLACK = 8;
// Colours that are all greys or key colours in one family, and not in the
// other, tell the family where at least this many of them are greys other
// than black: two unrelated values both falling on greys by chance happens
// for about one pair in a million (a grey is about one RGB 5-5-x value in a
// thousand), and one grey alone is a plain ground, which tells nothing.
constexpr std::size_t LEAST_GREYS = 2;

// Of two formats that differ only in bits the first one ignores, the first
// fits when those bits are zero throughout.
bool ignoredBitsClear(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes, std::uint32_t index,
                      std::uint8_t mask)
{
    for (std::size_t i = index; i < bytes.size(); i += sourceBytes)
        if (bytes[i] & mask)
            return false;
    return true;
}

double byteContrast(std::span<const std::uint8_t> bytes, std::uint32_t index)
{
    scan::Histogram histogram;
    if (bytes.size() > index)
        histogram.addStrided(bytes.data() + index, std::uint32_t((bytes.size() - index + 3) / 4), 4);
    return histogram.meanPairDifference();
}

}  // namespace

std::uint16_t chooseMember(const FamilyTask& task, std::span<const std::uint8_t> bytes)
{
    if (task.alternative == 0)
        return task.searched;
    switch (task.searched) {
    case FMT_CRY_8_8:
        return ignoredBitsClear(bytes, 2, 1, 0x01) ? FMT_CRY_8_7 : FMT_CRY_8_8;
    case FMT_RGB_5_5_6:
        return ignoredBitsClear(bytes, 2, 1, 0x01) ? FMT_RGB_5_5_5 : FMT_RGB_5_5_6;
    case FMT_RGB_8_8_8_68K:
        // 68k leaves byte 2 of each pixel unused, GPU/DSP byte 0.
        return byteContrast(bytes, 2) <= byteContrast(bytes, 0) ? FMT_RGB_8_8_8_68K : FMT_RGB_8_8_8_GD;
    default:
        return task.searched;
    }
}

double bitsPerByte(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t begin, std::uint32_t end)
{
    const scan::FieldLayout layout = scan::fieldLayout(hit.view.format);
    const std::uint32_t size = layout.sourceBytes;
    begin = (begin + size - 1) / size * size;
    const std::uint32_t rowBytes = hit.view.width * size;
    if (end <= begin || end - begin < 2 * rowBytes)
        return -1;
    const std::uint32_t coded = std::min((end - begin) / rowBytes, MOST_CODED_BYTES / rowBytes + 2) * rowBytes;
    return scan::codeLength(rom.subspan(begin, coded), hit.view.width, layout) / coded;
}

namespace {

// Whether the byte at `lane` of every four of `bytes` keeps one value.
bool laneKeepsOneValue(std::span<const std::uint8_t> bytes, std::size_t lane)
{
    for (std::size_t i = lane + 4; i < bytes.size(); i += 4)
        if (bytes[i] != bytes[lane])
            return false;
    return true;
}

// Whether a byte is all zeros or all ones, as an unused byte is left.
bool blankValue(std::uint8_t value)
{
    return value == 0x00 || value == 0xFF;
}

}  // namespace

bool blankUnusedByte(std::span<const std::uint8_t> bytes)
{
    const auto blank = [&](std::size_t lane) {
        return lane < bytes.size() && blankValue(bytes[lane]) && laneKeepsOneValue(bytes, lane);
    };
    return blank(0) || blank(2);
}

namespace {

// Whether neither byte that a 32-bit format may leave unused, the first or
// the third of each pixel of `bytes`, mostly keeps one value: the bytes are
// not 32-bit pixels.
bool noUnusedByte(std::span<const std::uint8_t> bytes)
{
    const std::size_t pixels = bytes.size() / 4;
    for (const std::size_t lane : {0u, 2u}) {
        std::array<std::uint32_t, 256> counts{};
        for (std::size_t i = 0; i < pixels; ++i)
            ++counts[bytes[i * 4 + lane]];
        if (*std::max_element(counts.begin(), counts.end()) >= UNUSED_KEPT_SHARE * double(pixels))
            return false;
    }
    return pixels > 0;
}

}  // namespace

std::span<const std::uint8_t> innerRows(std::span<const std::uint8_t> rom, std::uint32_t first, std::uint32_t end,
                                        std::uint32_t rowBytes)
{
    const std::size_t begin = (std::size_t{first} + rowBytes + 3) / 4 * 4;
    if (end < rowBytes || begin + 4 > end - rowBytes)
        return rom.subspan(first, end - first);
    return rom.subspan(begin, end - rowBytes - begin);
}

std::span<const std::uint8_t> innerRows(std::span<const std::uint8_t> rom, const Hit& hit, std::uint32_t rowBytes)
{
    return innerRows(rom, hit.romBegin, hit.romEnd, rowBytes);
}

namespace {

// Whether one of two formats is CrY and the other RGB 5-5-x: 16-bit pixels
// that flat colours and dithers show alike in either.
bool cryAgainstRgb(std::uint16_t a, std::uint16_t b)
{
    return (CRY.has(a) && RGB_5_5_X.has(b)) || (RGB_5_5_X.has(a) && CRY.has(b));
}

// How likely each CrY colour byte is for a colour spread evenly over the RGB
// cube: the share of the cube (in cells of 8 x 8 x 8 values) whose colour,
// brought to full intensity, lies nearest to that byte's. Every byte keeps
// at least one cell's share, so that none is ruled out.
const std::array<double, 256>& colourByteShares()
{
    static const std::array<double, 256> shares = [] {
        std::array<double, 256> cells{};
        cells.fill(1.0);
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b) {
                    const int brightest = std::max({r, g, b}) * 8 + 4;
                    const int full[3] = {(r * 8 + 4) * 255 / brightest, (g * 8 + 4) * 255 / brightest,
                                         (b * 8 + 4) * 255 / brightest};
                    int nearest = 0, least = 1 << 30;
                    for (int c = 0; c < 256; ++c) {
                        const int dr = redcry[c] - full[0], dg = greencry[c] - full[1], db = bluecry[c] - full[2];
                        if (const int distance = dr * dr + dg * dg + db * db; distance < least) {
                            least = distance;
                            nearest = c;
                        }
                    }
                    cells[nearest] += 1;
                }
        const double total = 32 * 32 * 32 + 256;
        for (double& share : cells)
            share /= total;
        return cells;
    }();
    return shares;
}

// The distinct values of the 16-bit pixels among the first MOST_CODED_BYTES
// of `bytes`, in order.
std::vector<std::uint16_t> distinctPixelValues(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint16_t> values;
    values.reserve(std::min<std::size_t>(bytes.size(), MOST_CODED_BYTES) / 2);
    for (std::size_t i = 0; i + 1 < bytes.size() && i < MOST_CODED_BYTES; i += 2)
        values.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Whether the 16-bit pixels of `bytes` are likelier CrY than RGB 5-5-x by
// their colours; nothing when the colours do not tell. Read as RGB, any value
// is as likely as any other. Read as CrY, the colours of a picture spread
// over the RGB cube give some colour bytes far more often than others (see
// colourByteShares), and an intensity, the brightest of three channels, is
// far more often high than low. Each distinct value weighs in once, so that
// a picture's ground counts no more than a shape on it; black reads alike in
// both and weighs nothing.
std::optional<bool> likelierCry(std::span<const std::uint8_t> bytes)
{
    const std::vector<std::uint16_t> values = distinctPixelValues(bytes);
    const auto intensityShare = [](int y) {
        const double below = y / 256.0, upTo = (y + 1) / 256.0;
        return upTo * upTo * upTo - below * below * below;
    };
    const std::array<double, 256>& colours = colourByteShares();
    double odds = 0;
    for (const std::uint16_t value : values)
        if (value != 0)
            odds += std::log(256 * colours[value >> 8]) + std::log(256 * intensityShare(value & 0xFF));
    if (odds == 0)
        return std::nullopt;
    return odds > 0;
}

// Whether every channel of every pixel of `bytes`, read as RGB 5-5-x, is
// fully off or fully on, and the pixels take at least PURE_COLOURS values:
// a picture dithered to two levels in RGB, which CrY bytes hardly ever
// resemble.
bool pureRgbColours(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint16_t CHANNELS[] = {0xF800, 0x07C0, 0x003E};
    std::uint32_t seen = 0;  // the channels on, as a set of eight
    for (std::size_t i = 0; i + 1 < bytes.size() && i < MOST_CODED_BYTES; i += 2) {
        const auto value = static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        std::uint32_t on = 0;
        for (std::size_t c = 0; c < std::size(CHANNELS); ++c) {
            const std::uint16_t bits = value & CHANNELS[c];
            if (bits != 0 && bits != CHANNELS[c])
                return false;
            on |= std::uint32_t{bits != 0} << c;
        }
        seen |= 1u << on;
    }
    return std::popcount(seen) >= PURE_COLOURS;
}

// Of a CrY and an RGB 5-5-x view of the 16-bit pixels `bytes`, whether
// `format` is the one in which their ground (a value that takes
// GROUND_SHARE of them or more) is a key colour; nothing when it is one in
// both or in neither, or there is no ground. A sprite's key is a colour no
// artwork uses, and games pick one with every channel off or full (magenta,
// cyan); read in the other family, the same value is seldom one. On the
// real tuning set this told the family of 11 of the 24 16-bit pictures on
// a ground, all of them right; the colours' odds (likelierCry) were right
// for about two thirds of all 16-bit pictures. Black and greys were tried
// as plain grounds too: a CrY intensity near 0 reads as black whatever its
// colour byte, and the generator's development figures fell.
std::optional<bool> groundChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    const Ground ground = commonestPixel(bytes.first(std::min(bytes.size(), std::size_t{MOST_CODED_BYTES})), 2);
    if (ground.share < GROUND_SHARE)
        return std::nullopt;
    const std::uint8_t value[2] = {static_cast<std::uint8_t>(ground.value >> 8),
                                   static_cast<std::uint8_t>(ground.value & 0xFF)};
    const bool cry = keyColour(rules::cry88Rule(value)), rgb = keyColour(rules::rgb556Rule(value));
    if (cry == rgb)
        return std::nullopt;
    return cry == CRY.has(format);
}

// Whether a decoded colour is a grey: its channels all alike.
bool greyColour(rules::Bgr colour)
{
    const int channels[] = {colour.blue, colour.green, colour.red};
    const auto [least, most] = std::minmax_element(std::begin(channels), std::end(channels));
    return *most - *least <= GREY_CHANNEL_SLACK;
}

// Whether a decoded colour is nearly black, which says nothing of its family.
bool nearlyBlack(rules::Bgr colour)
{
    return std::max({colour.blue, colour.green, colour.red}) <= KEY_CHANNEL_SLACK;
}

// Of a CrY and an RGB 5-5-x view of the 16-bit pixels `bytes`, whether
// `format` is the one in which every colour is a grey or a key colour, with
// LEAST_GREYS greys at least; nothing when that holds in both or in neither.
// Interface art and shading are often kept in greys (a button's grey face,
// its white and light grey marks, a cyan key); read in the other family,
// the same values are seldom greys. Colours nearly black in either family
// are left out, as a CrY intensity near 0 is black whatever its colour byte.
std::optional<bool> greyChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    const std::vector<std::uint16_t> values = distinctPixelValues(bytes);
    std::size_t cryGreys = 0, rgbGreys = 0;
    bool cryPlain = true, rgbPlain = true;  // every colour a grey or a key colour
    for (const std::uint16_t value : values) {
        const std::uint8_t pixel[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
        const rules::Bgr cry = rules::cry88Rule(pixel), rgb = rules::rgb556Rule(pixel);
        if (nearlyBlack(cry) || nearlyBlack(rgb))
            continue;
        cryGreys += greyColour(cry);
        rgbGreys += greyColour(rgb);
        cryPlain = cryPlain && (greyColour(cry) || keyColour(cry));
        rgbPlain = rgbPlain && (greyColour(rgb) || keyColour(rgb));
    }
    cryPlain = cryPlain && cryGreys >= LEAST_GREYS;
    rgbPlain = rgbPlain && rgbGreys >= LEAST_GREYS;
    if (cryPlain == rgbPlain)
        return std::nullopt;
    return cryPlain == CRY.has(format);
}

// Of a CrY and an RGB 5-5-x view of `bytes`, whether `format` is the one
// their colours make likelier: pure colours, a ground of a key colour, greys and
// key colours alone, or else the colours' odds; nothing when they do not tell.
std::optional<bool> colourChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    if (pureRgbColours(bytes))
        return RGB_5_5_X.has(format);
    if (const auto choice = groundChoice(bytes, format))
        return *choice;
    if (const auto choice = greyChoice(bytes, format))
        return *choice;
    const std::optional<bool> cry = likelierCry(bytes);
    if (!cry)
        return std::nullopt;
    return *cry == CRY.has(format);
}

// Of a CrY and an RGB 5-5-x view of dithered `bytes`, whether `format` is
// the one whose channels the dither reduced to a few levels; nothing when
// the bytes do not tell. A dither works on each channel: a CrY dither's
// intensity byte takes no more values than the dither has levels, while its
// colour byte, read as RGB, spreads red or blue over more. An RGB dither's
// channels each take a few values, and its second byte, read as a CrY
// intensity, holds green and the low bits of blue together, so more.
std::optional<bool> ditherLevelsChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    std::bitset<256> intensity;
    std::bitset<32> red, blue;
    std::bitset<64> green;
    for (std::size_t i = 0; i + 1 < bytes.size() && i < MOST_CODED_BYTES; i += 2) {
        const auto value = static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
        intensity.set(value & 0xFF);
        red.set(value >> 11);
        blue.set(value >> 6 & 0x1F);
        green.set(value & 0x3F);
    }
    const std::size_t cry = intensity.count();
    const std::size_t rgb = std::max({red.count(), green.count(), blue.count()});
    if (cry + LEVELS_APART > rgb && rgb + LEVELS_APART > cry)
        return std::nullopt;
    return (cry < rgb) == CRY.has(format);
}

// Of a CrY and an RGB 5-5-x view of dithered `bytes`, whether `format` is
// the one that pure colours (RGB) or the dither's levels make likelier;
// nothing when neither tells.
std::optional<bool> ditherColourChoice(std::span<const std::uint8_t> bytes, std::uint16_t format)
{
    if (pureRgbColours(bytes))
        return RGB_5_5_X.has(format);
    return ditherLevelsChoice(bytes, format);
}

// Of a CrY view `cry` and an RGB 5-5-x view `rgb` of the 16-bit pixels
// `bytes`, whether `format` is the one that codes them nearly as short and
// shows more of them stepping by a little (see smallSteps), or else whose
// colours tell (see colourChoice).
std::optional<bool> closeCodingChoice(std::span<const std::uint8_t> bytes, const Hit& cry, const Hit& rgb,
                                      std::uint16_t format)
{
    if (!pureRgbColours(bytes)) {
        const std::uint32_t crySteps = scan::smallSteps(bytes, cry.view.width, scan::fieldLayout(FMT_CRY_8_8));
        const std::uint32_t rgbSteps = scan::smallSteps(bytes, rgb.view.width, scan::fieldLayout(FMT_RGB_5_5_6));
        const std::uint32_t more = std::max(crySteps, rgbSteps), fewer = std::min(crySteps, rgbSteps);
        if (more >= fewer + LEAST_MORE_STEPS && more >= MORE_STEPS_SHARE * fewer)
            return (crySteps > rgbSteps) == CRY.has(format);
    }
    return colourChoice(bytes, format);
}

// Whether two code lengths are too close to choose between a CrY and an RGB
// 5-5-x view by.
bool codeAlike(double a, double b)
{
    return std::abs(a - b) < CLOSE_CODING_SHARE * std::min(a, b);
}

// The bytes [begin, end) of the ROM, whole 16-bit pixels from an even offset.
std::span<const std::uint8_t> sixteenBitPixels(std::span<const std::uint8_t> rom, std::uint32_t begin,
                                               std::uint32_t end)
{
    begin &= ~1u;
    if (end <= begin)
        return {};
    return rom.subspan(begin, (end - begin) & ~1u);
}

// Whether the narrower-pixelled of two views of different pixel sizes has
// rows a half or a quarter as long, in bytes, as the other's.
bool rowsInEachWiderRow(const Hit& a, const Hit& b)
{
    const auto rowBytes = [](const Hit& hit) { return hit.view.width * findFormat(hit.view.format)->sourceBytes; };
    const bool aNarrower = findFormat(a.view.format)->sourceBytes < findFormat(b.view.format)->sourceBytes;
    const std::uint32_t narrow = rowBytes(aNarrower ? a : b), wide = rowBytes(aNarrower ? b : a);
    return wide == 2 * narrow || wide == 4 * narrow;
}

}  // namespace

bool explainsBetter(std::span<const std::uint8_t> rom, const Hit& challenger, const Hit& holder)
{
    // Only in its own format, at its own width, does a dithered picture show
    // its dither pattern.
    if (challenger.dithered != holder.dithered)
        return challenger.dithered;
    const std::uint32_t challengerBytes = findFormat(challenger.view.format)->sourceBytes;
    const std::uint32_t holderBytes = findFormat(holder.view.format)->sourceBytes;
    // A blank byte in every four is the unused byte of 32-bit pixels.
    if (challengerBytes != holderBytes && (challengerBytes == 4 || holderBytes == 4)) {
        const Hit& wide = challengerBytes == 4 ? challenger : holder;
        if (blankUnusedByte(innerRows(rom, wide, wide.view.width * 4)))
            return challengerBytes == 4;
    }
    // A narrower pixel's checkerboard still shows in pixels twice as wide
    // that take two of them; not the other way round.
    if ((challenger.checkered || holder.checkered) && challengerBytes != holderBytes)
        return challengerBytes < holderBytes;
    // Wider pixels read in a narrower format can pass for a dither, in rows
    // of as many bytes as theirs. A narrower dither read in wider pixels
    // shows as one too, with two or four of its rows in each wider row.
    if (challenger.dithered && challengerBytes != holderBytes)
        return rowsInEachWiderRow(challenger, holder) == (challengerBytes < holderBytes);
    const std::uint32_t begin = std::min(challenger.romBegin, holder.romBegin);
    const std::uint32_t end = std::max(challenger.romEnd, holder.romEnd);
    const bool cryOrRgb = cryAgainstRgb(challenger.view.format, holder.view.format);
    // The colours are read from the bytes both views hold, without the
    // bytes around a picture that one of them took in: both may begin or end
    // up to a row off it.
    const auto shared = [&] {
        const std::uint32_t first = std::max(challenger.romBegin, holder.romBegin);
        const std::uint32_t last = std::max(first, std::min(challenger.romEnd, holder.romEnd));
        const std::uint32_t rowBytes =
            std::max(challenger.view.width * challengerBytes, holder.view.width * holderBytes);
        const std::span<const std::uint8_t> inner = innerRows(rom, first, last, rowBytes);
        const auto begin = static_cast<std::uint32_t>(inner.data() - rom.data());
        return sixteenBitPixels(rom, begin, begin + static_cast<std::uint32_t>(inner.size()));
    };
    // Of two formats that both show the pattern, the clearer one; a dither
    // shows as clearly in CrY as in RGB 5-5-x, where the colours tell.
    if (challenger.dithered && holder.dithered) {
        if (cryOrRgb) {
            const auto bytes = shared();
            if (const auto choice = ditherColourChoice(bytes, challenger.view.format))
                return *choice;
            if (const auto choice = colourChoice(bytes, challenger.view.format))
                return *choice;
        }
        return challenger.view.score > holder.view.score;
    }
    if (sameFamily(challenger.view.format, holder.view.format))
        return challenger.view.score > holder.view.score;
    // Both are coded over the bytes they share: over both views' bytes, the
    // bytes that only one holds (the data after a 48 x 37 sprite that a
    // 32-bit view at 109 reached into) weigh in for the other too, and a
    // view that claims nothing of them could lose the picture it holds.
    const std::uint32_t sharedBegin = std::max(challenger.romBegin, holder.romBegin);
    const std::uint32_t sharedEnd = std::max(sharedBegin, std::min(challenger.romEnd, holder.romEnd));
    double mine = bitsPerByte(rom, challenger, sharedBegin, sharedEnd);
    double theirs = bitsPerByte(rom, holder, sharedBegin, sharedEnd);
    if (mine < 0 || theirs < 0) {
        mine = bitsPerByte(rom, challenger, begin, end);
        theirs = bitsPerByte(rom, holder, begin, end);
    }
    if (mine < 0 || theirs < 0)
        return challenger.view.score > holder.view.score;
    if (cryOrRgb && codeAlike(mine, theirs)) {
        const bool cry = CRY.has(challenger.view.format);
        if (const auto choice = closeCodingChoice(shared(), cry ? challenger : holder, cry ? holder : challenger,
                                                  challenger.view.format))
            return *choice;
    }
    return mine < theirs;
}

namespace {

// A dithered CrY or RGB 5-5-x view in whichever of the two the dither's
// levels, or pure colours, make likelier.
Hit refitDitherColours(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    const Family& other = CRY.has(hit.view.format) ? RGB_5_5_X : CRY;
    if (!CRY.has(hit.view.format) && !RGB_5_5_X.has(hit.view.format))
        return hit;
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [&](const FamilyTask& t) { return other.has(t.searched); });
    if (task == tasks.end())
        return hit;
    if (!ditherColourChoice(innerRows(rom, hit, hit.view.width * 2), task->searched).value_or(false))
        return hit;
    Hit refitted = hit;
    refitted.view.format = chooseMember(*task, rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin));
    return refitted;
}

}  // namespace

Hit refitFormat(std::span<const std::uint8_t> rom, const Hit& hit, const std::vector<FamilyTask>& tasks)
{
    // A dithered view's format is the one that showed the dither, or the
    // other 16-bit family where the dither's levels tell.
    if (hit.dithered)
        return refitDitherColours(rom, hit, tasks);
    const std::uint32_t rowBytes = hit.view.width * scan::fieldLayout(hit.view.format).sourceBytes;
    const auto bytes = rom.subspan(hit.romBegin, hit.romEnd - hit.romBegin);
    Hit best = hit;
    double bestBits = -1;
    bool bestIsThirtyTwoBit = false;
    for (const FamilyTask& task : tasks) {
        if (rowBytes % task.sourceBytes != 0 || hit.romBegin % task.sourceBytes != 0)
            continue;
        const std::uint32_t width = rowBytes / task.sourceBytes;
        if (width < SCAN_MIN_WIDTH || width > SCAN_MAX_WIDTH)
            continue;
        Hit candidate = hit;
        candidate.view.format = task.searched;
        candidate.view.width = width;
        candidate.view.skad = hit.romBegin / task.sourceBytes * 3;
        const double bits = bitsPerByte(rom, candidate, hit.romBegin, hit.romEnd);
        if (bits < 0)
            continue;
        // Bytes with a blank byte in every four, where a 32-bit pixel leaves
        // one unused, are 32-bit pixels, however well they code otherwise.
        const bool unusedByteBlank = task.sourceBytes == 4 && blankUnusedByte(innerRows(rom, hit, rowBytes));
        if (task.sourceBytes == 4 && bestBits >= 0 && noUnusedByte(innerRows(rom, hit, rowBytes)))
            continue;
        bool shorter = bestBits < 0 || bits < bestBits;
        if (bestBits >= 0 && cryAgainstRgb(task.searched, best.view.format) && codeAlike(bits, bestBits)) {
            const bool cry = CRY.has(task.searched);
            shorter = closeCodingChoice(innerRows(rom, hit, rowBytes), cry ? candidate : best, cry ? best : candidate,
                                        task.searched)
                          .value_or(shorter);
        }
        if (unusedByteBlank || (!bestIsThirtyTwoBit && shorter)) {
            bestBits = bits;
            best = candidate;
            best.view.format = chooseMember(task, bytes);
            bestIsThirtyTwoBit = unusedByteBlank;
        }
    }
    return best;
}

namespace {

// Whether exactly one byte of every four keeps one value throughout, as the
// unused byte of a 32-bit pixel does, and that value is all zeros or all
// ones, as an unused byte is left.
bool oneUnusedByte(std::span<const std::uint8_t> bytes)
{
    int constant = 0;
    bool blank = false;
    for (std::size_t lane = 0; lane < 4 && lane < bytes.size(); ++lane) {
        const bool same = laneKeepsOneValue(bytes, lane);
        constant += same;
        blank = blank || (same && blankValue(bytes[lane]));
    }
    return constant == 1 && blank;
}

}  // namespace

bool widerPixelsReadNarrow(std::span<const std::uint8_t> bytes, std::uint32_t sourceBytes)
{
    return (sourceBytes == 1 && scan::smoothInWiderPixels(bytes, 1)) || (sourceBytes < 4 && oneUnusedByte(bytes));
}

Hit viewInFormat(const Hit& hit, const FamilyTask& task, std::span<const std::uint8_t> bytes, std::uint32_t width)
{
    Hit view = hit;
    view.view.format = chooseMember(task, bytes);
    view.view.width = width;
    view.view.rows = static_cast<std::uint32_t>(bytes.size() / (std::size_t{width} * task.sourceBytes));
    view.view.skad = hit.romBegin / task.sourceBytes * 3;
    return view;
}

}  // namespace cartscope::scan
