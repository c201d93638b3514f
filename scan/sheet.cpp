#include "scan/sheet.h"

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

// The number of frames and the phase at which rows save least (for a peak,
// most) against the rest.
Dip deepestDip(const std::vector<double>& savings, std::uint32_t mostFrames, Direction direction)
{
    Sums all;
    for (double saving : savings)
        all.add(saving);
    Dip deepest;
    std::vector<Sums> phases;
    for (std::uint32_t frames = 2; frames <= mostFrames; ++frames) {
        phases.assign(frames, {});
        // savings[k] is row k + 1's, coded from row k.
        for (std::size_t k = 0; k < savings.size(); ++k)
            phases[(k + 1) % frames].add(savings[k]);
        for (std::uint32_t phase = 0; phase < frames; ++phase) {
            const Dip dip = dipOf(frames, phase, phases[phase], all - phases[phase], direction);
            if (dip.t > deepest.t)
                deepest = dip;
        }
    }
    return deepest;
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
    if (mostFrames < 2)
        return hit;
    std::vector<double> savings(rows - 1);
    for (std::uint32_t row = 1; row < rows; ++row)
        savings[row - 1] =
            rowSaving(rom.subspan(hit.romBegin + std::size_t{row - 1} * rowBytes, 2 * std::size_t{rowBytes}), width,
                      layout)
                .bits;
    Dip dip = deepestDip(savings, mostFrames, Direction::Dip);
    if (dip.t < SHEET_DIP || dip.share > SHALLOWEST_DIP || dip.frames < FEWEST_FRAMES) {
        dip = deepestDip(savings, mostFrames, Direction::Peak);
        if (dip.t < SHEET_DIP || dip.share < LOWEST_PEAK || dip.frames < FEWEST_FRAMES)
            return hit;
    }
    // The rows before the first whole row of frames are the end of one that
    // began before the view did.
    const std::uint32_t sheetRowBytes = dip.frames * rowBytes;
    std::uint32_t begin = hit.romBegin + dip.phase * rowBytes;
    if (dip.phase != 0 && begin >= sheetRowBytes)
        begin -= sheetRowBytes;
    // Rows that dip at a period may be a texture's, such as a line every
    // few rows; a sheet's rows, each from the row above in the same frame,
    // line up at the sheet's width as well.
    const auto sheet = rom.subspan(begin, std::size_t{(hit.romEnd - begin) / sheetRowBytes} * sheetRowBytes);
    if (rowSaving(sheet, width * dip.frames, layout).standardErrors < CONFIDENT_SCAN_SCORE)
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
