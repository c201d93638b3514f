// The fast kernels on x86-64: SSSE3 for the RGB and grey formats, AVX-512
// VBMI byte permutes for CrY. Each runs only where the processor has its
// instructions.
#include "core/decode_kernels.h"

#include <immintrin.h>

#include <array>

#include "core/cry_tables.h"

namespace cartscope::kernels {
namespace {

// Sixty-four pixels at a time with byte permutes: the three tables are held
// in registers, each channel is looked up, multiplied by the intensity and
// divided by 255 exactly ((p + 1 + (p >> 8)) >> 8 equals p / 255 for every
// product p of two bytes), and the channels are interleaved again.
struct CryPermutes {
    // Indices into two source registers taken as 128 bytes: colour bytes sit at even offsets,
    // intensity bytes at odd ones.
    std::array<std::uint8_t, 64> even, odd;                 // split colour and intensity bytes
    // Values 0-63 pick a blue byte and 64-127 a green one. Red positions hold a placeholder index,
    // whose result the red step replaces.
    std::array<std::array<std::uint8_t, 64>, 3> blueGreen;  // per output register
    std::array<std::array<std::uint8_t, 64>, 3> red;
    // Bit j is set where byte j of that output register is red.
    std::array<std::uint64_t, 3> redLanes;
};

constexpr CryPermutes cryPermutes()
{
    CryPermutes p{};
    for (int i = 0; i < 64; ++i) {
        p.even[i] = static_cast<std::uint8_t>(2 * i);
        p.odd[i] = static_cast<std::uint8_t>(2 * i + 1);
    }
    for (int part = 0; part < 3; ++part)
        for (int j = 0; j < 64; ++j) {
            // Output byte 64 (part 1, j 0) is pixel 21, channel 1, so its index is 64 + 21 = 85,
            // the green of pixel 21. Byte 65 is the red of the same pixel, so bit 1 of
            // `redLanes[1]` is set.
            const int byte = 64 * part + j, pixel = byte / 3, channel = byte % 3;
            p.blueGreen[part][j] = static_cast<std::uint8_t>(channel == 1 ? 64 + pixel : pixel);
            p.red[part][j] = static_cast<std::uint8_t>(pixel);
            if (channel == 2)
                p.redLanes[part] |= std::uint64_t{1} << j;
        }
    return p;
}

constexpr CryPermutes CRY_PERMUTES = cryPermutes();

#define CARTSCOPE_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

CARTSCOPE_VBMI __m512i load64(const std::uint8_t* bytes)
{
    return _mm512_loadu_si512(bytes);
}

// table[index] for 64 indices, from a 256-byte table held in four registers.
CARTSCOPE_VBMI __m512i lookUp(const __m512i table[4], __m512i index)
{
    // The permute uses only the low seven bits of each index, so both halves of the table are
    // looked up and the top bit then chooses. Index 133 reads entry 5 of the upper half, which is
    // 128 + 5.
    const __m512i low = _mm512_permutex2var_epi8(table[0], index, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], index, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// Works on unsigned 16-bit lanes without overflow: the largest product, 255 * 255 = 65025, gives
// 65025 + 1 + 254 = 65280, and shifting that right by 8 gives 255.
CARTSCOPE_VBMI __m512i divideBy255(__m512i product)
{
    const __m512i one = _mm512_set1_epi16(1);
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(product, one), _mm512_srli_epi16(product, 8)), 8);
}

// Bytes are widened to 16 bits for the multiplication, whose product always fits. Unpacking and
// packing both work within 128-bit lanes, so the pack puts every byte back where it came from;
// quotients are at most 255, so it never saturates.
CARTSCOPE_VBMI __m512i scaleByIntensity(__m512i channel, __m512i intensity)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = _mm512_mullo_epi16(_mm512_unpacklo_epi8(channel, zero), _mm512_unpacklo_epi8(intensity, zero));
    const __m512i high = _mm512_mullo_epi16(_mm512_unpackhi_epi8(channel, zero), _mm512_unpackhi_epi8(intensity, zero));
    return _mm512_packus_epi16(divideBy255(low), divideBy255(high));
}

template <bool dropLowIntensityBit>
CARTSCOPE_VBMI std::size_t cryPermuteKernel(const std::uint8_t* rom, std::uint8_t* conv, std::size_t pixels)
{
    const CryPermutes& p = CRY_PERMUTES;
    __m512i blue[4], green[4], red[4];
    for (int quarter = 0; quarter < 4; ++quarter) {
        blue[quarter] = load64(bluecry.data() + 64 * quarter);
        green[quarter] = load64(greencry.data() + 64 * quarter);
        red[quarter] = load64(redcry.data() + 64 * quarter);
    }
    const __m512i even = load64(p.even.data()), odd = load64(p.odd.data());
    // Clearing the lowest intensity bit matches the mask in `cry87Rule`: intensity 255 is used as
    // 254. The other variant keeps all eight bits.
    const __m512i intensityMask = _mm512_set1_epi8(static_cast<char>(dropLowIntensityBit ? 0xFE : 0xFF));
    std::size_t i = 0;
    // Only full blocks are taken, 128 source bytes in and 192 bytes out, so no load or store
    // passes the end. Up to 63 pixels are left to the rule.
    for (; i + 64 <= pixels; i += 64) {
        const __m512i first = load64(rom + 2 * i), second = load64(rom + 2 * i + 64);
        const __m512i colour = _mm512_permutex2var_epi8(first, even, second);
        const __m512i intensity = _mm512_and_si512(_mm512_permutex2var_epi8(first, odd, second), intensityMask);
        const __m512i b = scaleByIntensity(lookUp(blue, colour), intensity);
        const __m512i g = scaleByIntensity(lookUp(green, colour), intensity);
        const __m512i r = scaleByIntensity(lookUp(red, colour), intensity);
        for (int part = 0; part < 3; ++part) {
            const __m512i blueGreen = _mm512_permutex2var_epi8(b, load64(p.blueGreen[part].data()), g);
            // Bytes whose mask bit is set take red; the others keep the blue or green already
            // placed there.
            const __m512i all =
                _mm512_mask_permutexvar_epi8(blueGreen, p.redLanes[part], load64(p.red[part].data()), r);
            _mm512_storeu_si512(conv + 3 * i + 64 * part, all);
        }
    }
    return i;
}

bool hasVbmi()
{
    // The processor is asked once and the answer kept. Initialising a local static is thread-safe,
    // which matters because both decoding threads can arrive here together.
    static const bool supported = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return supported;
}

// Eight 16-bit pixels at a time, by bit arithmetic on the words.
template <bool fiveBitGreen>
__attribute__((target("ssse3"))) std::size_t rgb16Kernel(const std::uint8_t* rom, std::uint8_t* conv,
                                                         std::size_t pixels)
{
    // The source words have their most significant byte first, while x86 lanes are little-endian,
    // so each pair is swapped before the shifts.
    const __m128i swapBytes = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m128i top5 = _mm_set1_epi16(0xF8);
    // The smaller mask drops the word's lowest bit, which the shift by 2 has moved to bit 2.
    const __m128i greenBits = _mm_set1_epi16(fiveBitGreen ? 0xF8 : 0xFC);
    // From blue|green (bytes 0-7 blue, 8-15 green) and red to b g r b g r ...
    const __m128i firstFromBlueGreen = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m128i firstFromRed = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    // The first 16 output bytes end with the blue of pixel 5, so this half resumes at its green,
    // index 13. Each -1 yields zero, which lets the two shuffles be joined with OR.
    const __m128i restFromBlueGreen = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i restFromRed = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const __m128i words =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rom + 2 * i)), swapBytes);
        // Each mask also clears the lane's upper byte, so the packs below cannot saturate. The
        // word 0x1234 gives red 0x10, blue 0x40 and green 0xD0, as `rgb556Rule` does.
        const __m128i red = _mm_and_si128(_mm_srli_epi16(words, 8), top5);
        const __m128i blue = _mm_and_si128(_mm_srli_epi16(words, 3), top5);
        const __m128i green = _mm_and_si128(_mm_slli_epi16(words, 2), greenBits);
        const __m128i blueGreen = _mm_packus_epi16(blue, green);
        const __m128i reds = _mm_packus_epi16(red, red);
        const __m128i first =
            _mm_or_si128(_mm_shuffle_epi8(blueGreen, firstFromBlueGreen), _mm_shuffle_epi8(reds, firstFromRed));
        const __m128i rest =
            _mm_or_si128(_mm_shuffle_epi8(blueGreen, restFromBlueGreen), _mm_shuffle_epi8(reds, restFromRed));
        // Stores of 16 and 8 bytes make exactly the 24 bytes of eight pixels, so nothing behind
        // the block is touched.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(conv + 3 * i), first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(conv + 3 * i + 16), rest);
    }
    return i;
}

// Four 32-bit pixels at a time: one shuffle picks and orders the three bytes
// of each; the 16-byte store reaches 4 bytes past them.
template <int blue, int green, int red>
__attribute__((target("ssse3"))) std::size_t rgb32Kernel(const std::uint8_t* rom, std::uint8_t* conv,
                                                         std::size_t pixels)
{
    const __m128i pick = _mm_setr_epi8(blue, green, red, 4 + blue, 4 + green, 4 + red, 8 + blue, 8 + green, 8 + red,
                                       12 + blue, 12 + green, 12 + red, -1, -1, -1, -1);
    std::size_t i = 0;
    // Two further pixels must remain, because their 6 output bytes absorb the store's 4 extra zero
    // bytes. The next block or the rule then overwrites those. Without this margin the store could
    // pass the end of `conv` or spoil the other thread's half.
    for (; i + 4 + 2 <= pixels; i += 4) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rom + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(conv + 3 * i), _mm_shuffle_epi8(source, pick));
    }
    return i;
}

// Sixteen grey bytes at a time become 48 output bytes.
__attribute__((target("ssse3"))) std::size_t grey8Kernel(const std::uint8_t* rom, std::uint8_t* conv,
                                                         std::size_t pixels)
{
    // Each index appears three times across the three shuffles. Pixels 5 and 10 straddle a
    // register boundary: pixel 5 fills the last byte of the first and the first two of the second.
    const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rom + i));
        __m128i* out = reinterpret_cast<__m128i*>(conv + 3 * i);
        _mm_storeu_si128(out, _mm_shuffle_epi8(source, first));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi8(source, second));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi8(source, third));
    }
    return i;
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}

}  // namespace

// `decodeFast` finishes a kernel's output with the format's rule, so a kernel and its rule must
// change together or the last pixels will differ from the rest.
const FastKernel cry88{cryPermuteKernel<false>, hasVbmi};
const FastKernel cry87{cryPermuteKernel<true>, hasVbmi};
const FastKernel rgb556{rgb16Kernel<false>, hasSsse3};
const FastKernel rgb555{rgb16Kernel<true>, hasSsse3};
// The template arguments are the offsets of blue, green and red within the four source bytes; the
// offset not named is skipped, here byte 2.
const FastKernel rgb888For68k{rgb32Kernel<3, 1, 0>, hasSsse3};
const FastKernel rgb888ForGpuDsp{rgb32Kernel<1, 2, 3>, hasSsse3};
const FastKernel grey8{grey8Kernel, hasSsse3};

}  // namespace cartscope::kernels
