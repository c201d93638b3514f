#include "scan/scan_code_length.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "core/pixel_format.h"

namespace cartscope::scan {
namespace {

// The value a pixel's neighbours suggest: the median of left, above and
// left + above - above left, which follows edges in either direction.
constexpr int predict(int left, int above, int aboveLeft)
{
    if (aboveLeft >= std::max(left, above))
        return std::min(left, above);
    if (aboveLeft <= std::min(left, above))
        return std::max(left, above);
    return left + above - aboveLeft;
}

// An error of e costs 2 * (bits of |e|) + 1: small errors are cheap.
constexpr int errorBits(int error)
{
    return 2 * std::bit_width(static_cast<unsigned>(std::abs(error))) + 1;
}

std::uint32_t pixelValue(const std::uint8_t* p, std::uint32_t sourceBytes)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < sourceBytes; ++i)
        value = value << 8 | p[i];
    return value;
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

// The bits to code the error of one field: a bit says whether it is as
// predicted; when it is not, each part's error costs 2 * (bits of |e|).
int fieldErrorBits(std::uint32_t value, std::uint32_t left, std::uint32_t above, std::uint32_t aboveLeft,
                   std::size_t row, std::size_t column, Field field, bool& exact)
{
    int bits = 1;
    for (std::uint32_t p = 0; p < field.parts; ++p) {
        const Field part = partOf(field, p);
        int guess = 0;
        if (row > 0 && column > 0)
            guess = predict(fieldOf(left, part), fieldOf(above, part), fieldOf(aboveLeft, part));
        else if (row > 0)
            guess = fieldOf(above, part);
        else if (column > 0)
            guess = fieldOf(left, part);
        const int error = fieldOf(value, part) - guess;
        exact = exact && error == 0;
        bits += errorBits(error) - 1;
    }
    return bits;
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

double codeLength(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout)
{
    if (layout.sourceBytes == 0 || width == 0)
        return 0;
    const PixelRows pixels{bytes, width, layout.sourceBytes};
    double bits = 0;
    for (std::size_t row = 0; row < pixels.rows(); ++row)
        for (std::size_t column = 0; column < width; ++column) {
            const std::uint32_t value = pixels.at(row, column);
            const std::uint32_t left = column > 0 ? pixels.at(row, column - 1) : 0;
            const std::uint32_t above = row > 0 ? pixels.at(row - 1, column) : 0;
            const std::uint32_t aboveLeft = row > 0 && column > 0 ? pixels.at(row - 1, column - 1) : 0;
            // A bit per source byte says whether every field is as predicted;
            // only a pixel that is not pays for its fields, so flat areas cost
            // the same in every format.
            int fieldBits = 0;
            bool exact = true;
            for (std::uint32_t f = 0; f < layout.count; ++f)
                fieldBits += fieldErrorBits(value, left, above, aboveLeft, row, column, layout.fields[f], exact);
            bits += layout.sourceBytes + (exact ? 0 : fieldBits);
        }
    return bits;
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
