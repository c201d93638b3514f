/*
 * Builds a synthetic ROM image with encoded pictures planted at recorded offsets between stretches
 * of filler. generateRom seeds one random generator, has choosePictures settle formats, kinds and
 * sizes that fit, then goes through the ROM once, filling a gap and drawing and encoding the next
 * picture in turn. The random draws come from that generator or from others seeded by it or by a
 * noise seed, so their order is part of the result: adding, removing or moving a draw changes what
 * the same seed gives from there on.
 */
#include "picture_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "core/cry_tables.h"

namespace cartscope::picgen {

// ---------------------------------------------------------------- random numbers

std::uint64_t Rng::next()
{
    // SplitMix64.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // The state itself only steps by a constant; these shifts and multiplications scatter it, so
    // that close seeds still give unrelated-looking values. ValueNoise depends on that.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Scales the top 32 bits into [0, bound) by a multiplication and a shift: a top half of 0x80000000
// with bound 10 gives 5. A zero bound gives 0 and draws nothing.
std::uint32_t Rng::below(std::uint32_t bound)
{
    return bound == 0 ? 0 : static_cast<std::uint32_t>((next() >> 32) * bound >> 32);
}

// Both ends are included. high must not be below low, or the unsigned difference wraps.
std::uint32_t Rng::between(std::uint32_t low, std::uint32_t high)
{
    return low + below(high - low + 1);
}

// Keeps 53 bits, as many as a double holds exactly, so the result can't round up to 1.
double Rng::unit()
{
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

// Spreads values evenly by ratio: from 8 to 63, the ranges 8-15, 16-31 and 32-63 each come up
// about a third of the time. The + 1 gives high its own share before truncation, and the clamp
// catches rounding at the ends. low must be at least 1 because of the logarithm.
std::uint32_t Rng::logUniform(std::uint32_t low, std::uint32_t high)
{
    const double value =
        std::exp(std::log(double(low)) + unit() * (std::log(double(high) + 1) - std::log(double(low))));
    return std::clamp(static_cast<std::uint32_t>(value), low, high);
}

namespace {

// ---------------------------------------------------------------- colours and noise

std::uint8_t toByte(double value)
{
    // Clamping here lets callers overshoot, as scaled() does with a factor above 1.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
}

Rgb randomColour(Rng& rng)
{
    // Braces evaluate their elements from left to right, which fixes the draws as red, green,
    // blue. Passing the calls as ordinary function arguments would leave the order open.
    return {rng.byte(), rng.byte(), rng.byte()};
}

Rgb mix(Rgb a, Rgb b, double t)
{
    // The differences are taken as int, so a falling channel works too: from 200 to 100 at t =
    // 0.25 gives 175.
    return {toByte(a.r + (b.r - a.r) * t), toByte(a.g + (b.g - a.g) * t), toByte(a.b + (b.b - a.b) * t)};
}

Rgb scaled(Rgb c, double factor)
{
    return {toByte(c.r * factor), toByte(c.g * factor), toByte(c.b * factor)};
}

// Smooth noise in [0, 1): random values on a lattice, blended with a smoothstep.
class ValueNoise {
public:
    explicit ValueNoise(std::uint64_t seed) : seed_(seed) { }

    double at(double x, double y) const
    {
        // floor and not a cast, since the octave shifts in fractal() make y negative: -5.1 has to
        // give cell -6 and fraction 0.9, where truncation would give -5 and a negative fraction.
        const double fx = std::floor(x), fy = std::floor(y);
        const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
        const double tx = smooth(x - fx), ty = smooth(y - fy);
        const double top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * tx;
        const double bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * tx;
        return top + (bottom - top) * ty;
    }

    // Octaves of halving size and amplitude, scaled back into [0, 1).
    double fractal(double x, double y, double scale, int octaves) const
    {
        // At least one octave is needed, or the final division is 0 / 0. Three octaves weigh 1,
        // 0.5 and 0.25 and are divided by 1.75.
        double sum = 0, amplitude = 1, total = 0;
        for (int o = 0; o < octaves; ++o) {
            // The shift differs by octave; without it, all octaves would read the same lattice
            // point at (0, 0) and add up the same value there.
            sum += amplitude * at(x / scale + o * 17.3, y / scale - o * 5.1);
            total += amplitude;
            amplitude *= 0.5;
            scale *= 0.5;
        }
        return sum / total;
    }

private:
    // The slope is zero at 0 and 1, so neighbouring cells meet without a visible crease.
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    double lattice(std::int64_t x, std::int64_t y) const
    {
        // A throwaway generator seeded from the point's coordinates serves as a hash. The same
        // point gives the same value in whichever cell asks, which keeps the noise continuous
        // without storing a lattice.
        Rng hash(seed_ ^ (static_cast<std::uint64_t>(x) * 0x9E3779B1ull) ^ (static_cast<std::uint64_t>(y) << 32));
        return hash.unit();
    }
    std::uint64_t seed_;
};

// ---------------------------------------------------------------- pictures

RgbImage gradientPicture(std::uint32_t w, std::uint32_t h, Rng& rng)
{
    RgbImage image(w, h);
    if (rng.below(2) == 0) {
        // Four corners blended across the area.
        const Rgb c[4] = {randomColour(rng), randomColour(rng), randomColour(rng), randomColour(rng)};
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // Dividing by the size less one brings the last column and row to exactly 1; a
                // side of one pixel would divide by zero, so it stays at 0.
                const double tx = w > 1 ? double(x) / (w - 1) : 0, ty = h > 1 ? double(y) / (h - 1) : 0;
                image.at(x, y) = mix(mix(c[0], c[1], tx), mix(c[2], c[3], tx), ty);
            }
        return image;
    }
    // Rings around a centre through three colours.
    const Rgb stops[3] = {randomColour(rng), randomColour(rng), randomColour(rng)};
    const double cx = rng.unit() * w, cy = rng.unit() * h;
    const double radius = std::max(w, h) * (0.5 + rng.unit() * 0.7);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Runs from 0 at the centre to 2 at the radius and stays there beyond it. At three
            // quarters of the radius it is 1.5, halfway between the second and third colours.
            const double t = std::min(1.0, std::hypot(x - cx, y - cy) / radius) * 2;
            image.at(x, y) = t < 1 ? mix(stops[0], stops[1], t) : mix(stops[1], stops[2], t - 1);
        }
    return image;
}

// Both corners are included and may lie outside the image. The outline test uses the unclipped
// corners, so a side beyond the border is left out and not drawn along the border.
void fillRect(RgbImage& image, int x0, int y0, int x1, int y1, Rgb colour, bool outline)
{
    for (int y = std::max(0, y0); y <= std::min<int>(image.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min<int>(image.width - 1, x1); ++x)
            if (!outline || x == x0 || x == x1 || y == y0 || y == y1)
                image.at(x, y) = colour;
}

void fillCircle(RgbImage& image, double cx, double cy, double r, Rgb colour, bool outline)
{
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // An outline takes the pixels within 0.75 of the radius, a ring about 1.5 pixels wide.
            if (outline ? std::abs(d - r) < 0.75 : d <= r)
                image.at(x, y) = colour;
        }
}

void drawLine(RgbImage& image, double x0, double y0, double x1, double y1, Rgb colour)
{
    // One step more than the longer axis needs, so successive points are less than a pixel apart
    // on either axis and leave no holes. It also keeps the division below valid when both ends
    // coincide.
    const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const long x = std::lround(x0 + (x1 - x0) * t), y = std::lround(y0 + (y1 - y0) * t);
        if (x >= 0 && y >= 0 && x < long(image.width) && y < long(image.height))
            image.at(std::uint32_t(x), std::uint32_t(y)) = colour;
    }
}

RgbImage shapesPicture(std::uint32_t w, std::uint32_t h, Rng& rng)
{
    RgbImage image(w, h);
    std::array<Rgb, 6> palette{};
    for (Rgb& c : palette)
        c = randomColour(rng);
    // About half the backgrounds are flat, with the same colour at both ends. Entries 0 and 1
    // serve the background, and the shapes draw from 2 to 5.
    const Rgb top = palette[0], bottom = rng.below(2) ? palette[0] : palette[1];
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            image.at(x, y) = mix(top, bottom, h > 1 ? double(y) / (h - 1) : 0);

    // Grows with the area up to 12: a 100 x 60 picture gets 2 + 6000 / 1500 = 6 shapes.
    const std::uint32_t shapes = 2 + std::min<std::uint32_t>(10, w * h / 1500);
    for (std::uint32_t s = 0; s < shapes; ++s) {
        const Rgb colour = palette[2 + rng.below(4)];
        const int x0 = int(rng.below(w)), y0 = int(rng.below(h));
        // The inner max keeps the range valid for narrow pictures: a width of 3 gives between(2,
        // 2). The far corner may pass the border, as the drawing functions clip.
        const int x1 = x0 + int(rng.between(2, std::max(2u, w / 2))),
                  y1 = y0 + int(rng.between(2, std::max(2u, h / 2)));
        switch (rng.below(5)) {
        case 0:
            fillRect(image, x0, y0, x1, y1, colour, false);
            break;
        case 1:
            fillRect(image, x0, y0, x1, y1, colour, true);
            break;
        case 2:
            fillCircle(image, x0, y0, (x1 - x0) / 2.0 + 1, colour, false);
            break;
        case 3:
            fillCircle(image, x0, y0, (x1 - x0) / 2.0 + 1, colour, true);
            break;
        default:
            drawLine(image, x0, y0, rng.below(w), rng.below(h), colour);
            break;
        }
    }
    return image;
}

// Declared ahead because ditheredPicture calls it before its definition.
RgbImage photographicPicture(std::uint32_t w, std::uint32_t h, Rng& rng);

}  // namespace

// Needs at least two levels, since levels - 1 is a divisor. Channel 100 with 4 levels lies at
// 1.18, between 85 and 170. Its fraction exceeds 3 of the 16 thresholds, so 3 pixels in each 4 x 4
// tile become 170 and the others 85, which keeps the average close.
void orderedDither(RgbImage& image, int levels)
{
    static constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const double threshold = (BAYER[y % 4][x % 4] + 0.5) / 16.0;
            const auto reduce = [&](std::uint8_t channel) {
                const double v = channel / 255.0 * (levels - 1);
                const double level = std::min<double>(levels - 1, std::floor(v) + (v - std::floor(v) > threshold));
                return toByte(level * 255.0 / (levels - 1));
            };
            Rgb& pixel = image.at(x, y);
            pixel = {reduce(pixel.r), reduce(pixel.g), reduce(pixel.b)};
        }
}

namespace {

// Another kind of picture reduced to a few levels per channel by a 4 x 4
// ordered dither.
RgbImage ditheredPicture(std::uint32_t w, std::uint32_t h, Rng& rng)
{
    const std::uint32_t source = rng.below(3);
    RgbImage image = source == 0   ? photographicPicture(w, h, rng)
                     : source == 1 ? shapesPicture(w, h, rng)
                                   : gradientPicture(w, h, rng);
    // From the harsh two-level kind to a reduction to 32 levels (5 bits).
    static constexpr int LEVELS[] = {2, 3, 4, 6, 8, 16, 32};
    orderedDither(image, LEVELS[rng.below(std::size(LEVELS))]);
    return image;
}

// Soft, grainy natural-looking texture: noise through a three-colour ramp,
// shaded by a second noise.
RgbImage photographicPicture(std::uint32_t w, std::uint32_t h, Rng& rng)
{
    const ValueNoise hue(rng.next()), light(rng.next());
    const Rgb stops[3] = {randomColour(rng), randomColour(rng), randomColour(rng)};
    const double scale = 8 + rng.unit() * 56;
    // Grain is drawn once a pixel from its own generator, so the state in which the caller's
    // generator is left doesn't depend on the picture's size.
    Rng grain(rng.next());
    RgbImage image(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Stretches the noise so that the outer colours are reached: 0.5 lands on the middle
            // stop at 1.0, while values below about 0.08 or above about 0.92 are clamped to an
            // end.
            const double t = std::clamp(hue.fractal(x, y, scale, 4) * 2.4 - 0.2, 0.0, 2.0);
            const Rgb base = t < 1 ? mix(stops[0], stops[1], t) : mix(stops[1], stops[2], t - 1);
            // Ranges from about 0.53 to 1.17, so the brightest spots can saturate in toByte.
            const double shade = 0.55 + 0.6 * light.fractal(x, y, scale * 1.7, 3) + (grain.unit() - 0.5) * 0.04;
            image.at(x, y) = scaled(base, shade);
        }
    return image;
}

// An ellipse touching the middle of every edge, textured and outlined, on zero.
RgbImage spritePicture(std::uint32_t w, std::uint32_t h, Rng& rng)
{
    const ValueNoise texture(rng.next());
    Rgb light = randomColour(rng), dark = randomColour(rng);
    // These minimums keep the sprite apart from the zero around it: even the darkened outline has
    // red and green of at least 40 * 0.6 = 24.
    light = {std::max<std::uint8_t>(light.r, 90), std::max<std::uint8_t>(light.g, 90), light.b};
    dark = {std::max<std::uint8_t>(dark.r, 40), std::max<std::uint8_t>(dark.g, 40), dark.b};
    const Rgb outline = scaled(dark, 0.6);
    // The centre lies between pixels for an even size, while the radius is half the full size.
    // With 8 x 8 pixels the centre is 3.5 and the radius 4, so columns 0 and 7 are still inside.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, rx = w / 2.0, ry = h / 2.0;
    const double scale = 3 + rng.unit() * std::max(w, h) / 4.0;
    RgbImage image(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
            if (d > 1)
                continue;
            // d is a fraction of the radius, so the rim of 1.5 pixels is converted by the shorter
            // radius: with 16 it begins at about 0.906.
            const bool edge = d > 1 - 1.5 / std::min(rx, ry);
            image.at(x, y) = edge ? outline : mix(dark, light, texture.fractal(x, y, scale, 3) * (1.3 - d * 0.5));
        }
    return image;
}

// ---------------------------------------------------------------- encoding

// The colour byte whose full-intensity colour is nearest to a colour scaled
// to full brightness, for every colour quantised to 5 bits a channel.
std::uint8_t nearestColourByte(Rgb full)
{
    // Built once, on the first call: 32,768 colours, each compared with 256 candidates, would be
    // far too slow to repeat for each pixel.
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> nearest(32 * 32 * 32);
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b) {
                    int best = 0, bestDistance = 1 << 30;
                    for (int c = 0; c < 256; ++c) {
                        // Adding 4 compares against the middle of the eight values that share the
                        // same top five bits.
                        const int dr = redcry[c] - (r * 8 + 4), dg = greencry[c] - (g * 8 + 4),
                                  db = bluecry[c] - (b * 8 + 4);
                        const int distance = dr * dr + dg * dg + db * db;
                        // Strictly less, so the lowest byte wins a tie and the table is
                        // reproducible.
                        if (distance < bestDistance) {
                            bestDistance = distance;
                            best = c;
                        }
                    }
                    nearest[(r * 32 + g) * 32 + b] = static_cast<std::uint8_t>(best);
                }
        return nearest;
    }();
    // Has to match the index used when filling the table: (255, 128, 0) becomes 31, 16, 0 and so
    // entry 32,256.
    return table[((full.r >> 3) * 32 + (full.g >> 3)) * 32 + (full.b >> 3)];
}

void encodeCry(Rgb c, bool evenIntensity, std::uint8_t* out)
{
    // The largest channel is the intensity, and the colour is scaled until that channel is 255:
    // (100, 50, 0) gives intensity 100 and full colour (255, 128, 0). Black has to leave early, as
    // it would divide by zero.
    const int intensity = std::max({c.r, c.g, c.b});
    if (intensity == 0) {
        out[0] = out[1] = 0;
        return;
    }
    const Rgb full = {toByte(c.r * 255.0 / intensity), toByte(c.g * 255.0 / intensity),
                      toByte(c.b * 255.0 / intensity)};
    out[0] = nearestColourByte(full);
    // The even variant gives up the lowest intensity bit, so 101 is stored as 100.
    out[1] = static_cast<std::uint8_t>(evenIntensity ? intensity & 0xFE : intensity);
}

// Red in bits 15-11, blue in 10-6, green in 5-0 (or 5-1 with bit 0 clear).
void encodeRgb16(Rgb c, bool sixBitGreen, std::uint8_t* out)
{
    // Both variants put green in the same place: 255 gives 63 with six bits and 62 with five.
    const unsigned green = sixBitGreen ? c.g >> 2 : (c.g >> 3) << 1;
    const unsigned word = (unsigned(c.r >> 3) << 11) | (unsigned(c.b >> 3) << 6) | green;
    // High byte first, whatever the byte order of the host.
    out[0] = static_cast<std::uint8_t>(word >> 8);
    out[1] = static_cast<std::uint8_t>(word);
}

std::uint8_t luminance(Rgb c)
{
    // The weights add up to 256 and 128 rounds to nearest, so white stays 255 and can't overflow.
    return static_cast<std::uint8_t>((77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8);
}

// Writes exactly sourceBytesOf(format) bytes, the step encodePicture moves by, so the two switches
// have to change together. A format not listed gets one byte of luminance.
void encodePixel(std::uint16_t format, Rgb c, std::uint8_t* out)
{
    switch (format) {
    case 1:
        encodeCry(c, false, out);
        break;
    case 2:
        encodeCry(c, true, out);
        break;
    case 4:
        encodeRgb16(c, true, out);
        break;
    case 8:
        encodeRgb16(c, false, out);
        break;
    case 16:
        out[0] = c.r, out[1] = c.g, out[2] = 0, out[3] = c.b;
        break;
    case 32:
        out[0] = 0, out[1] = c.b, out[2] = c.g, out[3] = c.r;
        break;
    default:
        out[0] = luminance(c);
        break;
    }
}

// ---------------------------------------------------------------- filler

// 68000-like instruction words: common opcodes far more often than rare ones,
// register fields and small immediates varied, some with extension words.
struct Opcode {
    // The mask names the bits that may vary on top of the pattern: 0x0007 changes only the lowest
    // three.
    std::uint16_t pattern, randomBits;
    // The weight is relative to the sum over the table; the extension words are written right
    // after the opcode.
    std::uint8_t weight, extensionWords;
};
constexpr Opcode OPCODES[] = {
    {0x2000, 0x0FFF, 12, 0}, {0x3000, 0x0FFF, 9, 0}, {0x1000, 0x0FFF, 4, 0}, {0x6000, 0x0FFF, 8, 0},
    {0x7000, 0x0EFF, 6, 0},  {0xD000, 0x0FFF, 5, 0}, {0x9000, 0x0FFF, 3, 0}, {0xB000, 0x0FFF, 4, 0},
    {0x4EB9, 0x0000, 5, 2},  {0x41F9, 0x0E00, 4, 2}, {0x4E75, 0x0000, 3, 0}, {0x4E71, 0x0000, 1, 0},
    {0x0C40, 0x0007, 3, 1},  {0x48E7, 0x0000, 2, 1}, {0x4CDF, 0x0000, 2, 1}, {0x51C8, 0x0007, 2, 1},
    {0xE000, 0x0FFF, 3, 0},  {0x4A40, 0x003F, 2, 0}, {0xC000, 0x0FFF, 2, 0}, {0x302E, 0x0E07, 4, 1},
};

std::uint16_t extensionWord(Rng& rng)
{
    switch (rng.below(4)) {
    case 0:
        return static_cast<std::uint16_t>(rng.below(256));  // small immediate
    case 1:
        // The shift binds tighter than the or, so this gives 0x0080 or 0x00C0.
        return static_cast<std::uint16_t>(0x0080 | rng.below(2) << 6);  // high half of an address
    default:
        return static_cast<std::uint16_t>(rng.next());
    }
}

void writeCode(std::span<std::uint8_t> out, Rng& rng)
{
    unsigned totalWeight = 0;
    for (const Opcode& op : OPCODES)
        totalWeight += op.weight;
    std::size_t at = 0;
    // Writes the high byte first and drops what no longer fits, so the last instruction may be cut
    // short and an odd length is fine.
    auto put = [&](std::uint16_t word) {
        for (int shift : {8, 0})
            if (at < out.size())
                out[at++] = static_cast<std::uint8_t>(word >> shift);
    };
    while (at < out.size()) {
        unsigned pick = rng.below(totalWeight);
        const Opcode* op = OPCODES;
        // Walks the table, taking off weights until the pick falls inside one: 14 passes the first
        // weight of 12 and leaves 2, which selects the second entry. The pick is below the total,
        // so the walk can't leave the table.
        while (pick >= op->weight)
            pick -= op++->weight;
        put(static_cast<std::uint16_t>(op->pattern | (rng.next() & op->randomBits)));
        for (int e = 0; e < op->extensionWords; ++e)
            put(extensionWord(rng));
    }
}

// Literal runs of random bytes and short copies of what came shortly before.
void writeCompressed(std::span<std::uint8_t> out, Rng& rng)
{
    std::size_t at = 0;
    while (at < out.size()) {
        // The first 16 bytes are always literal, so that a copy has something to refer to.
        if (at < 16 || rng.below(10) < 6) {
            const std::size_t run = std::min<std::size_t>(rng.between(1, 16) + 1, out.size() - at);
            for (std::size_t i = 0; i < run; ++i)
                out[at++] = rng.byte();
        } else {
            // Never more than what is already written, which keeps the source of the copy inside
            // the span.
            const std::size_t distance = rng.between(1, std::min<std::uint32_t>(4096, std::uint32_t(at)));
            const std::size_t length = std::min<std::size_t>(rng.between(3, 18), out.size() - at);
            out[at++] = rng.byte();  // the token
            // The length counts the token, hence i + 1. Copying has to go byte by byte, because a
            // distance shorter than the length reads bytes this same loop has just written;
            // distance 1 repeats the token.
            for (std::size_t i = 0; i + 1 < length && at < out.size(); ++i, ++at)
                out[at] = out[at - distance];
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- public

std::string_view kindName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Gradient:
        return "gradient";
    case PictureKind::Shapes:
        return "shapes";
    case PictureKind::Dithered:
        return "dithered";
    case PictureKind::Photographic:
        return "photographic";
    case PictureKind::Sprite:
        return "sprite";
    }
    return "?";
}

// Source bytes for one pixel. PlantedPicture::bytes() and the room reserved in generateRom rest on
// these sizes.
std::uint32_t sourceBytesOf(std::uint16_t format)
{
    switch (format) {
    case 1:
    case 2:
    case 4:
    case 8:
        return 2;
    case 16:
    case 32:
        return 4;
    default:
        return 1;
    }
}

std::uint32_t PlantedPicture::bytes() const
{
    return width * height * sourceBytesOf(format);
}

RgbImage makePicture(PictureKind kind, std::uint32_t width, std::uint32_t height, Rng& rng)
{
    switch (kind) {
    case PictureKind::Gradient:
        return gradientPicture(width, height, rng);
    case PictureKind::Shapes:
        return shapesPicture(width, height, rng);
    case PictureKind::Dithered:
        return ditheredPicture(width, height, rng);
    case PictureKind::Photographic:
        return photographicPicture(width, height, rng);
    case PictureKind::Sprite:
        return spritePicture(width, height, rng);
    }
    return RgbImage(width, height);
}

std::vector<std::uint8_t> encodePicture(std::uint16_t format, const RgbImage& image)
{
    const std::uint32_t size = sourceBytesOf(format);
    std::vector<std::uint8_t> bytes(image.pixels.size() * size);
    // Pixels are packed in the order they are stored, with no padding between rows.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        encodePixel(format, image.pixels[i], bytes.data() + i * size);
    return bytes;
}

void writeFiller(FillerKind kind, std::span<std::uint8_t> out, Rng& rng)
{
    switch (kind) {
    case FillerKind::Noise:
        for (std::uint8_t& byte : out)
            byte = rng.byte();
        break;
    case FillerKind::Zeros:
        std::fill(out.begin(), out.end(), 0);
        break;
    case FillerKind::Constant:
        // The value is drawn once for the whole span, and half the time it is 0xFF.
        std::fill(out.begin(), out.end(), rng.below(2) ? 0xFF : rng.byte());
        break;
    case FillerKind::Code:
        writeCode(out, rng);
        break;
    case FillerKind::Compressed:
        writeCompressed(out, rng);
        break;
    }
}

namespace {

// The least filler before, between and after pictures. Sums that reserve room add 8 to it for each
// gap, to cover the rounding of offsets in generateRom.
constexpr std::uint32_t MIN_GAP = 256;

std::vector<PlantedPicture> choosePictures(const RomRecipe& recipe, Rng& rng)
{
    std::vector<PlantedPicture> pictures;
    // below(0) would give index 0 into an empty list; the ROM then consists of filler alone.
    if (recipe.formats.empty() || recipe.kinds.empty())
        return pictures;
    for (std::uint32_t i = 0; i < recipe.pictures; ++i) {
        PlantedPicture p;
        p.format = recipe.formats[rng.below(std::uint32_t(recipe.formats.size()))];
        p.kind = recipe.kinds[rng.below(std::uint32_t(recipe.kinds.size()))];
        p.width = rng.logUniform(recipe.minWidth, recipe.maxWidth);
        p.height = rng.logUniform(recipe.minHeight, recipe.maxHeight);
        pictures.push_back(p);
    }
    // Cut the tallest down until the pictures fit their share.
    const auto total = [&] {
        // Summed in 64 bits, as many large pictures together could pass the 32-bit range.
        return std::accumulate(pictures.begin(), pictures.end(), std::uint64_t{0},
                               [](std::uint64_t sum, const PlantedPicture& p) { return sum + p.bytes(); });
    };
    const std::uint64_t budget = static_cast<std::uint64_t>(recipe.romBytes * recipe.pictureShare);
    while (!pictures.empty() && total() > budget) {
        auto biggest = std::max_element(pictures.begin(), pictures.end(),
                                        [](const auto& a, const auto& b) { return a.bytes() < b.bytes(); });
        // The picture with the most encoded bytes loses a quarter of its height, 100 to 75 to 56,
        // but not below the minimum; once there, it is removed. Each pass shrinks or removes one,
        // so the loop ends.
        if (biggest->height > recipe.minHeight)
            biggest->height = std::max(recipe.minHeight, biggest->height * 3 / 4);
        else
            pictures.erase(biggest);
    }
    // With pictures left, this makes sure that the subtraction for the spare room in generateRom
    // can't wrap. Two pictures have three gaps and so need 3 * 264 = 792 bytes besides their own.
    while (!pictures.empty() && total() + (pictures.size() + 1) * (MIN_GAP + 8) > recipe.romBytes)
        pictures.pop_back();
    return pictures;
}

void fillGap(std::span<std::uint8_t> gap, Rng& rng)
{
    const std::uint32_t pieces = rng.between(1, 3);
    std::size_t at = 0;
    for (std::uint32_t piece = 0; piece < pieces && at < gap.size(); ++piece) {
        // The last piece takes all that remains, so the gap is filled to its end. An earlier one
        // may be empty or use up the rest, which ends the loop.
        const std::size_t length =
            piece + 1 == pieces ? gap.size() - at : rng.below(std::uint32_t(gap.size() - at) + 1);
        const FillerKind kind = ALL_FILLER_KINDS[rng.below(std::size(ALL_FILLER_KINDS))];
        writeFiller(kind, gap.subspan(at, length), rng);
        at += length;
    }
}

}  // namespace

GeneratedRom generateRom(std::uint64_t seed, const RomRecipe& recipe)
{
    Rng rng(seed);
    GeneratedRom rom;
    rom.bytes.assign(recipe.romBytes, 0);
    rom.pictures = choosePictures(recipe, rng);

    // Share out the room that is left between the gaps before, between and after the pictures.
    std::uint64_t pictureBytes = 0;
    for (const PlantedPicture& p : rom.pictures)
        pictureBytes += p.bytes();
    const std::size_t gaps = rom.pictures.size() + 1;
    // What is left once each gap has its minimum and its rounding reserve.
    const std::uint64_t spare = recipe.romBytes - pictureBytes - gaps * (MIN_GAP + 8);
    std::vector<double> weights(gaps);
    for (double& w : weights)
        w = 0.2 + rng.unit();
    const double weightSum = std::accumulate(weights.begin(), weights.end(), 0.0);

    std::size_t at = 0;
    for (std::size_t i = 0; i < gaps; ++i) {
        std::size_t gapEnd = at + MIN_GAP + static_cast<std::size_t>(spare * (weights[i] / weightSum));
        // Pictures start at multiples of 8: 1001 is rounded up to 1008. The last gap has no
        // picture after it and runs to the end of the ROM, taking up reserves the others didn't
        // use.
        if (i + 1 < gaps)
            gapEnd = (gapEnd + 7) & ~std::size_t{7};
        else
            gapEnd = recipe.romBytes;
        fillGap(std::span(rom.bytes).subspan(at, gapEnd - at), rng);
        at = gapEnd;
        if (i + 1 == gaps)
            break;
        PlantedPicture& p = rom.pictures[i];
        // The offset is known only now, after the gap before the picture has been placed.
        p.romOffset = static_cast<std::uint32_t>(at);
        const RgbImage image = makePicture(p.kind, p.width, p.height, rng);
        // Its size has to equal p.bytes(), by which the room was shared out; a longer result would
        // push later pictures past their reserve.
        const std::vector<std::uint8_t> encoded = encodePicture(p.format, image);
        std::copy(encoded.begin(), encoded.end(), rom.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        at += encoded.size();
    }
    return rom;
}

}  // namespace cartscope::picgen
