#include "scan/sheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pixel_format.h"
#include "scan/image_scan.h"
#include "scan/scan_code_length.h"
#include "scan/scan_measure.h"

namespace cartscope::scan {

namespace {

// The fewest rows a sheet's frames are taken to have: the smallest common
// sprite is 16 by 16. Its rows (a row of every frame each) are the samples
// that tell a sheet...
constexpr std::uint32_t SMALLEST_FRAME = 16;
// ...and the narrowest frame, as narrow as the scan reads: a font's glyphs
// side by side are a sheet of frames as narrow as 8 or 10 pixels. Lowered
// from 16 on the real tuning set, where a font of 16 glyphs 10 pixels wide
// to a line dipped at its first glyph at t 5.5 and nothing else moved.
constexpr std::uint32_t NARROWEST_FRAME = SCAN_MIN_WIDTH;
// ...whose first frames save less than the other rows by at least this many
// standard errors of the difference (Welch's t). A view tries a few hundred
// numbers of frames and phases; were its rows' savings independent, chance
// would reach 4 in about one view of a hundred. Chosen on the real tuning
// set, where 5 missed a sheet of 14 frames at 4.6.
constexpr double SHEET_DIP = 4.0;
// Rows that save less every other row are what a coding that treats odd and
// even rows apart leaves (a dither of two rows, interlacing); a sheet is
// taken to hold at least this many frames.
constexpr std::uint32_t FEWEST_FRAMES = 3;
// A frame's first row, coded from the row above it in another frame, saves
// at most this share of what the other rows save on average. Chosen on the
// real tuning set, whose sheets' first rows save 0.61 of the rest or less,
// where a tileable ground's rows at a period of 8 save 0.69 and the
// generator's photographs, which dip every 2 or 4 rows, 0.74-0.8.
constexpr double SHALLOWEST_DIP = 2.0 / 3.0;
// Where the frames between move the figure (a step sideways), the same row
// of the frame before saves little, and a first frame whose row above, the
// last frame's, shows the figure as the first does saves more than the rest
// instead: at least this share of what they save. The mirror of the dip's
// bound; the real tuning set's one such sheet (a walk of 8 frames) saved
// 1.6 times the rest at t 5.2.
constexpr double LOWEST_PEAK = 1.0 / SHALLOWEST_DIP;
// A view read from a pixel other than its first tries as many more
// numbers of frames and phases as its frames are wide, and a texture of
// stripes may dip at one of them: a photograph of them, 234 wide, dipped at
// t 7.7 every fourth row read from its 75th pixel. A sheet so found must
// save at least this share, coded at its width, of what its bytes save
// coded at the frame's width: a sheet's rows each come from the row above
// in the same frame, a picture's read at four times its width from four
// rows up. Chosen on the real tuning set's second seed, where the sheets
// found so saved 0.59 to 1.5 of it, and the photograph 0.19.
constexpr double SHIFTED_SHEET_SAVING = 0.5;
// ...and only its first this many rows are read so: the reading costs
// rows times frames times pixels of a row, and views of 20000 rows and
// more at a glyph's width (fonts, packed bytes) took the second seed's
// slowest scan from 3.9 to 13 seconds (5.7 with this bound). Chosen as the
// least power of two that lost nothing on the tuning set and the second
// seed: 2048, tried on an earlier form of this reading, lost a font
// (256 x 135) on the tuning set.
constexpr std::size_t MOST_SHIFTED_ROWS = 4096;

// A sheet's frames may stand in several lines, one below the other (a
// font's lines of glyphs): each line's first row, coded from the last row
// of the line above, saves less than the rest, and the lines are looked for
// as rows are among frames. A line is taken to be at least as tall as the
// narrowest frame is wide, a glyph's least size...
constexpr std::uint32_t SHORTEST_LINE = NARROWEST_FRAME;
// ...and the view to hold at least this many of them.
constexpr std::uint32_t FEWEST_LINES = 3;

struct Dip {
    std::uint32_t frames = 0, phase = 0;
    double t = 0;      // Welch's t of how much less (a peak: more) the rows at the phase save than the rest
    double share = 1;  // what they save on average, as a share of what the rest save
};

// The sum, the sum of squares and the number of some rows' savings.
struct Sums {
    double sum = 0, squares = 0, count = 0;

    void add(double saving)
    {
        sum += saving;
        squares += saving * saving;
        ++count;
    }
    Sums operator-(const Sums& other) const { return {sum - other.sum, squares - other.squares, count - other.count}; }
    double mean() const { return sum / count; }
    double varianceOfMean() const { return std::max(0.0, (squares - count * mean() * mean()) / (count - 1)) / count; }
};

// Whether the first frame's rows are looked for as saving less than the rest or more.
enum class Direction { Dip, Peak };

// How much less (for a peak, more) the rows of `phase` save than `rest`.
Dip dipOf(std::uint32_t frames, std::uint32_t phase, const Sums& rows, const Sums& rest, Direction direction)
{
    if (rows.count < 2 || rest.count < 2)
        return {};
    const double error = std::sqrt(rows.varianceOfMean() + rest.varianceOfMean());
    const double t = error > 0 ? (rest.mean() - rows.mean()) / error : 0;
    return {frames, phase, direction == Direction::Dip ? t : -t, rest.mean() > 0 ? rows.mean() / rest.mean() : 1};
}

// The number of frames and the phase at which rows save least against the
// rest (`dip`), and most (`peak`), leaving out the rows marked `plain`
// (none where it is empty): both from one sum of each phase's rows.
struct Deepest {
    Dip dip, peak;
};
Deepest deepestDips(const std::vector<double>& savings, std::uint32_t mostFrames, std::uint32_t fewestFrames,
                    const std::vector<bool>& plain = {})
{
    // savings[k] is row k + 1's, coded from row k.
    std::vector<std::size_t> counted;
    counted.reserve(savings.size());
    for (std::size_t k = 0; k < savings.size(); ++k)
        if (plain.empty() || !plain[k])
            counted.push_back(k);
    Sums all;
    for (const std::size_t k : counted)
        all.add(savings[k]);
    Deepest deepest;
    std::vector<Sums> phases;
    for (std::uint32_t frames = fewestFrames; frames <= mostFrames; ++frames) {
        phases.assign(frames, {});
        // Row k + 1's phase, (k + 1) % frames, kept as k goes on.
        std::size_t phase = 1 % frames, previous = 0;
        for (const std::size_t k : counted) {
            phase += k - previous;
            previous = k;
            if (phase >= frames)
                phase %= frames;
            phases[phase].add(savings[k]);
        }
        for (std::uint32_t at = 0; at < frames; ++at) {
            const Sums rest = all - phases[at];
            const Dip dip = dipOf(frames, at, phases[at], rest, Direction::Dip);
            if (dip.t > deepest.dip.t)
                deepest.dip = dip;
            const Dip peak = dipOf(frames, at, phases[at], rest, Direction::Peak);
            if (peak.t > deepest.peak.t)
                deepest.peak = peak;
        }
    }
    return deepest;
}

// The bits every row of `rows` rows of `rowBytes` from `begin` saves coded
// from the row above it, as the score counts them.
std::vector<double> rowSavings(std::span<const std::uint8_t> rom, std::uint32_t begin, std::uint32_t rows,
                               std::uint32_t width, const FieldLayout& layout)
{
    const std::uint32_t rowBytes = width * layout.sourceBytes;
    std::vector<double> savings(rows);
    for (std::uint32_t row = 0; row < rows; ++row)
        savings[row] = rowSaving(rom.subspan(begin + std::size_t{row} * rowBytes - rowBytes, 2 * std::size_t{rowBytes}),
                                 width, layout)
                           .bits;
    return savings;
}

}  // namespace

Hit takeInLinesOfFrames(std::span<const std::uint8_t> rom, const Hit& hit)
{
    const std::uint32_t width = hit.view.width;
    const FieldLayout layout = fieldLayout(hit.view.format);
    if (hit.dithered || hit.checkered || layout.sourceBytes == 0)
        return hit;
    const std::uint32_t rowBytes = width * layout.sourceBytes;
    const std::uint32_t rows = (hit.romEnd - hit.romBegin) / rowBytes;
    if (rows < FEWEST_LINES * SHORTEST_LINE || hit.romBegin < rowBytes)
        return hit;
    std::vector<double> savings = rowSavings(rom, hit.romBegin + rowBytes, rows - 1, width, layout);
    const Dip dip = deepestDips(savings, rows / FEWEST_LINES, SHORTEST_LINE).dip;
    if (dip.t < SHEET_DIP || dip.share > SHALLOWEST_DIP)
        return hit;
    const std::uint32_t line = dip.frames, lineBytes = line * rowBytes;
    // The view's whole lines, and what a line of them typically saves: its
    // rows but the first, which is coded from the line above and saves
    // little (a picture's first line, less than nothing).
    const std::uint32_t first = hit.romBegin + dip.phase * rowBytes;
    const std::uint32_t lines = (hit.romEnd - first) / lineBytes;
    if (lines < 2)
        return hit;
    const auto lineSaving = [&](std::uint32_t begin) {
        return rowSaving(rom.subspan(begin, lineBytes), width, layout).standardErrors;
    };
    std::vector<double> own;
    for (std::uint32_t i = 0; i < lines; ++i)
        own.push_back(lineSaving(first + i * lineBytes));
    std::nth_element(own.begin(), own.begin() + own.size() / 2, own.end());
    const double needed = std::max(CONFIDENT_SCAN_SCORE, own[own.size() / 2] / 2);
    // Whole lines above and below while they save as the view's own do. The
    // last of them may hold rows around the picture too, as a line that is
    // mostly the picture's saves nearly as much: it keeps only the rows
    // that save, from the view's side.
    std::uint32_t top = first, bottom = first + lines * lineBytes;
    while (top >= lineBytes + rowBytes && lineSaving(top - lineBytes) >= needed)
        top -= lineBytes;
    while (std::size_t{bottom} + lineBytes <= rom.size() && lineSaving(bottom) >= needed)
        bottom += lineBytes;
    // The rows of the line from `begin` kept, counted from the view's side:
    // further rows only where they save as a picture's rows do together,
    // not as other bytes do by chance.
    const auto rowsThatSave = [&](std::uint32_t begin, bool upwards) {
        std::vector<double> bits(line), squares(line);
        for (std::uint32_t row = 0; row < line; ++row) {
            const RowSaving saving = rowSaving(
                rom.subspan(begin + std::size_t{row} * rowBytes - rowBytes, 2 * std::size_t{rowBytes}), width, layout);
            const std::uint32_t n = upwards ? line - 1 - row : row;
            bits[n] = saving.bits;
            squares[n] = saving.standardErrors != 0 ? std::pow(saving.bits / saving.standardErrors, 2) : 0;
        }
        std::uint32_t kept = 0;
        double saved = 0, squared = 0;
        for (std::uint32_t n = 0; n < line; ++n) {
            saved += bits[n];
            squared += squares[n];
            if (saved > 0 && saved >= CHANCE_ROW_SAVING * std::sqrt(squared)) {
                kept = n + 1;
                saved = squared = 0;
            }
        }
        return kept;
    };
    if (top < first)
        top += (line - rowsThatSave(top, true)) * rowBytes;
    if (bottom > first + lines * lineBytes)
        bottom -= (line - rowsThatSave(bottom - lineBytes, false)) * rowBytes;
    Hit taken = hit;
    taken.romBegin = std::min(top, hit.romBegin);
    taken.romEnd = std::max(bottom, hit.romEnd);
    taken.view.skad = taken.romBegin / layout.sourceBytes * 3;
    taken.view.rows = (taken.romEnd - taken.romBegin) / rowBytes;
    return taken;
}

namespace {

// Every pixel's saving coded from the row above, as the score counts it,
// summed from a view's first pixel (bits[i] is the first i pixels'), and how
// many of the first i save anything either way.
struct SummedSavings {
    std::vector<std::int64_t> bits;
    std::vector<std::uint32_t> telling;
};

SummedSavings summedSavings(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout)
{
    // pixelSavings starts at the first pixel it counts, the second row's second.
    std::vector<int> pixel(bytes.size() / layout.sourceBytes, 0);
    if (pixel.size() > width + 1)
        pixelSavings(bytes, width, layout, std::span(pixel).subspan(width + 1));
    SummedSavings summed{std::vector<std::int64_t>(pixel.size() + 1, 0),
                         std::vector<std::uint32_t>(pixel.size() + 1, 0)};
    for (std::size_t i = 0; i < pixel.size(); ++i) {
        summed.bits[i + 1] = summed.bits[i] + pixel[i];
        summed.telling[i + 1] = summed.telling[i] + (pixel[i] != 0 ? 1 : 0);
    }
    return summed;
}

// The rows of `width` pixels of a view read from `shift` pixels after its
// first: what each saves (savings[k] is row k + 1's, leaving out its first
// pixel, coded from the end of the row before), and whether it is plain
// (plain[k]): none of its pixels saves anything either way, as where a
// sprite's ground lies below more of it. Plain rows tell nothing of where a
// frame begins.
struct FrameRows {
    std::vector<double> savings;
    std::vector<bool> plain;
};

FrameRows frameRows(const SummedSavings& summed, std::uint32_t width, std::uint32_t shift)
{
    FrameRows rows;
    const std::size_t pixels = summed.bits.size() - 1;
    for (std::size_t first = std::size_t{width} + shift; first + width <= pixels; first += width) {
        rows.savings.push_back(double(summed.bits[first + width] - summed.bits[first + 1]));
        rows.plain.push_back(summed.telling[first + width] == summed.telling[first + 1]);
    }
    return rows;
}

// The number of frames and the phase of `rows` at which the first frame's
// rows save clearly less than the rest, or failing that clearly more; no
// frames where neither does.
Dip firstFramesDip(const FrameRows& rows, std::uint32_t fewestFrames, std::uint32_t mostFrames)
{
    const Deepest deepest = deepestDips(rows.savings, mostFrames, fewestFrames, rows.plain);
    if (deepest.dip.t >= SHEET_DIP && deepest.dip.share <= SHALLOWEST_DIP && deepest.dip.frames >= FEWEST_FRAMES)
        return deepest.dip;
    if (deepest.peak.t >= SHEET_DIP && deepest.peak.share >= LOWEST_PEAK && deepest.peak.frames >= FEWEST_FRAMES)
        return deepest.peak;
    return {};
}

}  // namespace

Hit refitToSheet(std::span<const std::uint8_t> rom, const Hit& hit)
{
    const std::uint32_t width = hit.view.width;
    const FieldLayout layout = fieldLayout(hit.view.format);
    if (hit.dithered || hit.checkered || layout.sourceBytes == 0 || width < NARROWEST_FRAME ||
        2 * width > SCAN_MAX_WIDTH)
        return hit;
    const std::uint32_t rowBytes = width * layout.sourceBytes;
    const std::uint32_t rows = (hit.romEnd - hit.romBegin) / rowBytes;
    const std::uint32_t mostFrames = std::min(SCAN_MAX_WIDTH / width, rows / SMALLEST_FRAME);
    if (mostFrames < FEWEST_FRAMES)
        return hit;
    const SummedSavings summed = summedSavings(rom.subspan(hit.romBegin, std::size_t{rows} * rowBytes), width, layout);
    // A view that begins after a sprite's plain ground may begin inside a
    // frame, and each of its rows then holds the end of one frame and the
    // start of the next: it is read from each pixel of its first row in
    // turn, for the one where the first frame's rows stand out most.
    // Numbers of frames are tried from 2, and a dip at 2 tells none: an
    // interlaced picture dips at 4 too, less deeply.
    std::uint32_t shift = 0;
    Dip dip = firstFramesDip(frameRows(summed, width, 0), 2, mostFrames);
    if (dip.frames == 0)
        for (std::uint32_t at = 1; at < width; ++at) {
            FrameRows shiftedRows = frameRows(summed, width, at);
            if (shiftedRows.savings.size() > MOST_SHIFTED_ROWS) {
                shiftedRows.savings.resize(MOST_SHIFTED_ROWS);
                shiftedRows.plain.resize(MOST_SHIFTED_ROWS);
            }
            const Dip shifted =
                firstFramesDip(shiftedRows, 2, std::min<std::uint32_t>(mostFrames, MOST_SHIFTED_ROWS / SMALLEST_FRAME));
            if (shifted.frames != 0 && shifted.t > dip.t) {
                dip = shifted;
                shift = at;
            }
        }
    if (dip.frames == 0)
        return hit;
    // The rows before the first whole row of frames are the end of one that
    // began before the view did.
    const std::uint32_t sheetRowBytes = dip.frames * rowBytes;
    std::uint32_t begin = hit.romBegin + shift * layout.sourceBytes + dip.phase * rowBytes;
    if ((dip.phase != 0 || shift != 0) && begin >= sheetRowBytes)
        begin -= sheetRowBytes;
    // Rows that dip at a period may be a texture's, such as a line every
    // few rows; a sheet's rows, each from the row above in the same frame,
    // line up at the sheet's width as well.
    const auto sheet = rom.subspan(begin, std::size_t{(hit.romEnd - begin) / sheetRowBytes} * sheetRowBytes);
    const RowSaving atSheetWidth = rowSaving(sheet, width * dip.frames, layout);
    if (atSheetWidth.standardErrors < CONFIDENT_SCAN_SCORE ||
        (shift != 0 && atSheetWidth.bits < SHIFTED_SHEET_SAVING * rowSaving(sheet, width, layout).bits))
        return hit;
    Hit refitted = hit;
    refitted.view.width = width * dip.frames;
    refitted.romBegin = begin;
    refitted.view.skad = begin / layout.sourceBytes * 3;
    refitted.view.rows = std::max(1u, (hit.romEnd - begin) / sheetRowBytes);
    refitted.romEnd = std::max(hit.romEnd, begin + refitted.view.rows * sheetRowBytes);
    return refitted;
}

}  // namespace cartscope::scan
