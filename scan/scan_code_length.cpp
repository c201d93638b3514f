#include "scan/scan_code_length.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "core/pixel_format.h"

namespace cartscope::scan {

std::uint32_t pixelValue(const std::uint8_t* p, std::uint32_t sourceBytes)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < sourceBytes; ++i)
        value = value << 8 | p[i];
    return value;
}

namespace {

// Unrelated pixels are taken this many thousandths of a row back: the golden
// section, the share of a row furthest from every simple fraction, so that a
// repeat within the row (frames of a sheet side by side, a tiled ground)
// does not line them up with the pixel they stand in for, as half a row
// does in a sheet of an even number of frames.
constexpr std::size_t UNRELATED_THOUSANDTHS = 382;

// The value a pixel's neighbours suggest: the median of left, above and
// left + above - above left, which follows edges in either direction.
// Without branches, which the data would make hard to foresee.
constexpr int predict(int left, int above, int aboveLeft)
{
    const int gradient = left + above - aboveLeft;
    return std::max(std::min(left, above), std::min(std::max(left, above), gradient));
}

// An error of e costs 2 * (bits of |e|) + 1: small errors are cheap.
constexpr int errorBits(int error)
{
    return 2 * std::bit_width(static_cast<unsigned>(std::abs(error))) + 1;
}

// The pixels of `bytes` as rows of `width` pixels of `sourceBytes` bytes;
// bytes past the last whole row are left out.
struct PixelRows {
    std::span<const std::uint8_t> bytes;
    std::size_t width, sourceBytes;

    std::size_t rows() const { return bytes.size() / (width * sourceBytes); }
    std::uint32_t at(std::size_t row, std::size_t column) const
    {
        return pixelValue(bytes.data() + (row * width + column) * sourceBytes, static_cast<std::uint32_t>(sourceBytes));
    }
};

int fieldOf(std::uint32_t value, Field field)
{
    return static_cast<int>((value >> field.shift) & ((1u << field.bits) - 1));
}

// A step within a sixteenth of a field's range (at least 1) is small.
constexpr std::uint32_t SMALL_STEP_SHARE = 16;

bool smallStep(std::uint32_t value, std::uint32_t before, const FieldLayout& layout)
{
    for (std::uint32_t f = 0; f < layout.count; ++f)
        for (std::uint32_t p = 0; p < layout.fields[f].parts; ++p) {
            const Field part = partOf(layout.fields[f], p);
            const int limit = std::max(1, (1 << part.bits) / int{SMALL_STEP_SHARE});
            if (std::abs(fieldOf(value, part) - fieldOf(before, part)) > limit)
                return false;
        }
    return true;
}

}  // namespace

namespace {

// Every part of every field of a layout, in order.
struct PartList {
    Field parts[8];
    std::size_t count = 0;

    explicit PartList(const FieldLayout& layout)
    {
        for (std::uint32_t f = 0; f < layout.count; ++f)
            for (std::uint32_t p = 0; p < layout.fields[f].parts; ++p)
                parts[count++] = partOf(layout.fields[f], p);
    }
    Field operator[](std::size_t i) const { return parts[i]; }
};

}  // namespace

Field partOf(Field field, std::uint32_t part)
{
    const auto bits = static_cast<std::uint8_t>(field.bits / field.parts);
    return {static_cast<std::uint8_t>(field.shift + part * bits), bits};
}

void partValues(std::span<const std::uint8_t> bytes, const FieldLayout& layout, Field field, std::uint32_t part,
                std::span<int> out)
{
    const Field of = partOf(field, part);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = fieldOf(pixelValue(bytes.data() + i * layout.sourceBytes, layout.sourceBytes), of);
}

FieldLayout fieldLayout(std::uint16_t format)
{
    switch (format) {
    case FMT_CRY_8_8:
    case FMT_CRY_8_7:
        return {2, 2, {{8, 8, 2}, {0, 8}}};
    case FMT_RGB_5_5_6:
    case FMT_RGB_5_5_5:
        return {2, 3, {{11, 5}, {6, 5}, {0, 6}}};
    case FMT_RGB_8_8_8_68K:
    case FMT_RGB_8_8_8_GD:
        return {4, 4, {{24, 8}, {16, 8}, {8, 8}, {0, 8}}};
    case FMT_PAL_8:
        return {1, 1, {{0, 8}}};
    default:
        return {};
    }
}

namespace {

// codeLength for a layout of PARTS parts, so that the loops over them unroll.
template <std::size_t PARTS>
std::int64_t codedBits(const PixelRows& pixels, const PartList& parts, const FieldLayout& layout)
{
    const std::size_t width = pixels.width;
    // The values of every part, read once per row, for this row and the one above.
    std::vector<int> row(width * PARTS), above(row.size());
    // A bit per source byte says whether every field is as predicted; only
    // a pixel that is not pays for its fields: a bit each, and for each
    // part's error 2 * (bits of |e|). Flat areas so cost the same in every
    // format.
    const int sourceBits = static_cast<int>(layout.sourceBytes);
    const int fieldCount = static_cast<int>(layout.count);
    const auto pixelBits = [&](const int* here, const int* guess) {
        int errorsBits = 0;
        bool exact = true;
        for (std::size_t p = 0; p < PARTS; ++p) {
            const int error = here[p] - guess[p];
            exact = exact && error == 0;
            errorsBits += errorBits(error) - 1;
        }
        return sourceBits + (exact ? 0 : fieldCount + errorsBits);
    };
    std::int64_t bits = 0;
    for (std::size_t r = 0; r < pixels.rows(); ++r) {
        for (std::size_t column = 0; column < width; ++column) {
            const std::uint32_t value = pixels.at(r, column);
            for (std::size_t p = 0; p < PARTS; ++p)
                row[column * PARTS + p] = fieldOf(value, parts[p]);
        }
        int guess[PARTS] = {};
        // The first row from the pixel before alone (its first pixel from
        // nothing), the first column from the pixel above alone.
        if (r == 0) {
            bits += pixelBits(row.data(), guess);
            for (std::size_t column = 1; column < width; ++column)
                bits += pixelBits(row.data() + column * PARTS, row.data() + (column - 1) * PARTS);
        } else {
            bits += pixelBits(row.data(), above.data());
            for (std::size_t column = 1; column < width; ++column) {
                const std::size_t at = column * PARTS;
                for (std::size_t p = 0; p < PARTS; ++p)
                    guess[p] = predict(row[at - PARTS + p], above[at + p], above[at - PARTS + p]);
                bits += pixelBits(row.data() + at, guess);
            }
        }
        row.swap(above);
    }
    return bits;
}

}  // namespace

double codeLength(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout)
{
    if (layout.sourceBytes == 0 || width == 0)
        return 0;
    const PixelRows pixels{bytes, width, layout.sourceBytes};
    const PartList parts(layout);
    switch (parts.count) {
    case 1:
        return static_cast<double>(codedBits<1>(pixels, parts, layout));
    case 3:
        return static_cast<double>(codedBits<3>(pixels, parts, layout));
    case 4:
        return static_cast<double>(codedBits<4>(pixels, parts, layout));
    default:  // every format with fields has one, three or four parts
        return 0;
    }
}

namespace {

// The fields of every pixel of some bytes, coded one pixel at a time from
// the pixel before it and the row of pixels at a given distance.
class PixelCoder {
public:
    PixelCoder(std::span<const std::uint8_t> bytes, const FieldLayout& layout)
        : parts_(layout),
          fieldCount_(static_cast<int>(layout.count)),
          pixels_(bytes.size() / layout.sourceBytes),
          values_(pixels_ * parts_.count)
    {
        for (std::size_t i = 0; i < pixels_; ++i) {
            const std::uint32_t value = pixelValue(bytes.data() + i * layout.sourceBytes, layout.sourceBytes);
            for (std::size_t p = 0; p < parts_.count; ++p)
                values_[i * parts_.count + p] = fieldOf(value, parts_[p]);
        }
    }
    std::size_t pixels() const { return pixels_; }
    std::size_t partCount() const { return parts_.count; }
    // A pixel's bits with the pixel `apart` pixels on (back, when negative)
    // taken for the one above, and the one `beside` (-1, the pixel before,
    // or 1, the one after) for the one to the left: nothing where every
    // field is as predicted, else a bit and the error's bits for each
    // field, as codeLength counts them. KNOWN_PARTS is the coder's number
    // of parts where the caller knows it (see withPartCount), 0 where not.
    template <std::size_t KNOWN_PARTS = 0>
    int bits(std::size_t pixel, std::ptrdiff_t apart, std::ptrdiff_t beside = -1) const
    {
        const auto partCount = static_cast<std::ptrdiff_t>(KNOWN_PARTS != 0 ? KNOWN_PARTS : parts_.count);
        const int* here = values_.data() + static_cast<std::ptrdiff_t>(pixel) * partCount;
        const int* left = here + beside * partCount;
        const int* up = here + apart * partCount;
        const int* upLeft = up + beside * partCount;
        int bits = fieldCount_;
        bool exact = true;
        for (std::ptrdiff_t p = 0; p < partCount; ++p) {
            const int error = here[p] - predict(left[p], up[p], upLeft[p]);
            exact = exact && error == 0;
            bits += errorBits(error) - 1;
        }
        return exact ? 0 : bits;
    }

private:
    PartList parts_;
    int fieldCount_;
    std::size_t pixels_;
    std::vector<int> values_;
};

// Calls `run` with the number of parts `count` as a constant (a
// std::integral_constant) where it is that of a format with fields (one,
// three or four), so that the loops over a pixel's parts unroll, else 0.
template <typename Run>
void withPartCount(std::size_t count, Run run)
{
    switch (count) {
    case 1:
        return run(std::integral_constant<std::size_t, 1>{});
    case 3:
        return run(std::integral_constant<std::size_t, 3>{});
    case 4:
        return run(std::integral_constant<std::size_t, 4>{});
    default:
        return run(std::integral_constant<std::size_t, 0>{});
    }
}

// Calls `each` with the saving of every pixel that rowSaving counts, in order.
template <typename Each>
void forEachPixelSaving(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout,
                        std::uint32_t rowsBack, Each each)
{
    if (layout.sourceBytes == 0 || width < 2 || rowsBack == 0)
        return;
    const std::size_t unrelatedBytes =
        std::max<std::size_t>(4, (std::size_t{width} * layout.sourceBytes * UNRELATED_THOUSANDTHS / 1000 + 2) / 4 * 4);
    const std::size_t unrelatedBack = unrelatedBytes / layout.sourceBytes;
    const std::size_t above = std::size_t{rowsBack} * width;
    const std::size_t unrelated = above - width + unrelatedBack;
    const std::size_t first = above + 1;
    if (unrelatedBack >= width || bytes.size() / layout.sourceBytes <= first)
        return;
    const PixelCoder coder(bytes, layout);
    const auto back = [](std::size_t pixels) { return -static_cast<std::ptrdiff_t>(pixels); };
    withPartCount(coder.partCount(), [&](auto parts) {
        constexpr std::size_t PARTS = decltype(parts)::value;
        for (std::size_t pixel = first; pixel < coder.pixels(); ++pixel)
            each(coder.bits<PARTS>(pixel, back(unrelated)) - coder.bits<PARTS>(pixel, back(above)));
    });
}

// Pixels' savings summed up as a RowSaving.
class SavingSum {
public:
    void add(std::int64_t saving)
    {
        saved_ += saving;
        squares_ += saving * saving;
    }
    RowSaving result() const
    {
        const double bits = static_cast<double>(saved_);
        return {bits, squares_ > 0 ? bits / std::sqrt(static_cast<double>(squares_)) : 0.0};
    }

private:
    std::int64_t saved_ = 0, squares_ = 0;
};

}  // namespace

RowSaving rowSaving(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout,
                    std::uint32_t rowsBack)
{
    SavingSum sum;
    forEachPixelSaving(bytes, width, layout, rowsBack, [&](int saving) { sum.add(saving); });
    return sum.result();
}

RowSaving savingOf(std::span<const int> savings)
{
    SavingSum sum;
    for (const int saving : savings)
        sum.add(saving);
    return sum.result();
}

void pixelSavings(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout,
                  std::span<int> out)
{
    std::size_t at = 0;
    forEachPixelSaving(bytes, width, layout, 1, [&](int saving) {
        if (at < out.size())
            out[at++] = saving;
    });
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), 0);
}

void savingsFromBelow(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout,
                      std::span<int> out)
{
    std::fill(out.begin(), out.end(), 0);
    if (layout.sourceBytes == 0 || width < 2)
        return;
    const PixelCoder coder(bytes, layout);
    // From below, the rows are read from right to left: the pixel after
    // stands for the one before, so that a first row's pixels are all coded
    // from pixels of the rows below them.
    const std::ptrdiff_t rowAbove = -static_cast<std::ptrdiff_t>(width), rowBelow = width, before = -1, after = 1;
    withPartCount(coder.partCount(), [&](auto parts) {
        constexpr std::size_t PARTS = decltype(parts)::value;
        for (std::size_t pixel = std::size_t{width} + 1; pixel + width + 1 < coder.pixels() && pixel < out.size();
             ++pixel)
            out[pixel] = coder.bits<PARTS>(pixel, rowAbove, before) - coder.bits<PARTS>(pixel, rowBelow, after);
    });
}

std::uint32_t smallSteps(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout)
{
    if (layout.sourceBytes == 0 || width == 0)
        return 0;
    const PixelRows pixels{bytes, width, layout.sourceBytes};
    std::uint32_t steps = 0;
    for (std::size_t row = 0; row < pixels.rows(); ++row)
        for (std::size_t column = row == 0 ? 1 : 0; column < width; ++column) {
            const std::uint32_t value = pixels.at(row, column);
            const std::uint32_t before = column > 0 ? pixels.at(row, column - 1) : pixels.at(row - 1, column);
            if (value == before || (row > 0 && value == pixels.at(row - 1, column)))
                continue;
            steps += smallStep(value, before, layout);
        }
    return steps;
}

}  // namespace cartscope::scan
