#pragma once

// How many bits the bytes of a region take when coded as rows of pixels of a
// format: the format that explains the data best codes it shortest.

#include <cstdint>
#include <span>

namespace cartscope::scan {

// A pixel's bits, the source bytes read as one big-endian number, cut into
// the fields a format gives them (every bit belongs to one field). A field
// of more than one part is a point on a grid, such as CrY's colour byte, a
// row and a column of 4 bits each: every part is predicted on its own.
struct Field {
    std::uint8_t shift, bits, parts = 1;
};
struct FieldLayout {
    std::uint32_t sourceBytes = 0;
    std::uint32_t count = 0;
    Field fields[4] = {};
};

// The pixel of `sourceBytes` bytes at `p`, read as one big-endian number.
std::uint32_t pixelValue(const std::uint8_t* p, std::uint32_t sourceBytes);

// The fields of a decodable format; `sourceBytes` is 0 for others.
FieldLayout fieldLayout(std::uint16_t format);

// Part `part` of a field, counted from its low bits.
Field partOf(Field field, std::uint32_t part);

// The value of part `part` of field `field` of each of the first `pixels`
// pixels of `bytes`, which must hold them, into `out`.
void partValues(std::span<const std::uint8_t> bytes, const FieldLayout& layout, Field field, std::uint32_t part,
                std::span<int> out);

// The bits needed to code `bytes` as rows of `width` pixels of `layout`,
// every field predicted from its neighbours to the left, above and above
// left, and each prediction error coded in a number of bits that grows with
// its logarithm. Bytes past the last whole row are not counted.
double codeLength(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout);

// How much better the row above predicts the pixels of `bytes`, as rows of
// `width` pixels of `layout`, than unrelated pixels do. Every pixel is coded
// as codeLength codes it, once from the pixel before, the one above and the
// one above left, and once with "above" taken 0.382 of a row back instead
// (rounded to whole 4-byte words, so that in any reading both lie at the same
// place in a 32-bit word): pixels of one row, the same kind of content, that
// the row does not line up with. The first row is not counted. With
// `rowsBack` more than 1, "above" is that many rows up, and the unrelated
// pixels lie `rowsBack` - 1 rows and 0.382 of a row back: an ordered dither's
// row above is another row of its pattern, the one four rows up is the same.
struct RowSaving {
    double bits = 0;  // saved over the whole of `bytes`
    // `bits` over its standard error, the square root of the sum of every
    // pixel's saving squared: near 0 where the row above helps no more than
    // chance, as in noise, text or packed data at any width.
    double standardErrors = 0;
};
// A row of other bytes, coded from the row above it, saves this many
// standard errors by chance about once in 15.
constexpr double CHANCE_ROW_SAVING = 1.5;
RowSaving rowSaving(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout,
                    std::uint32_t rowsBack = 1);

// The saving of pixels whose savings are `savings`, as rowSaving measures it.
RowSaving savingOf(std::span<const int> savings);
// The saving of each pixel of `bytes` that rowSaving counts (those after the
// first row and its next pixel), in order, into `out`; 0 past them.
void pixelSavings(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout,
                  std::span<int> out);
// The bits each pixel of `bytes`, as rows of `width` pixels of `layout`,
// saves coded from the row below it and the pixel after it (the rows read
// upwards from right to left) rather than from the row above and the pixel
// before, into `out` (pixel for pixel; 0 where a pixel lacks a neighbour
// either way, and past the pixels). The pixels of a picture's first row
// save much, as the row above is other bytes; inside a picture, or in other
// bytes, they save about nothing.
void savingsFromBelow(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout,
                      std::span<int> out);
// How many pixels of `bytes`, as rows of `width` pixels of `layout`, step by
// a little from the pixel before them (or, at a row's start, above them) in
// every field, and differ from the pixel above too: the steps of a graded
// ground or a soft edge, where a field read in the wrong format jumps.
std::uint32_t smallSteps(std::span<const std::uint8_t> bytes, std::uint32_t width, const FieldLayout& layout);

}  // namespace cartscope::scan
