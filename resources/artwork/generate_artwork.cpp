// Draws Cartscope's artwork: the splash screen, the icons, the logo and an
// all-black placeholder picture.
//
//     cartscope-artwork-generator OUTPUT_DIRECTORY
//
// Runs headless: it picks Qt's offscreen platform itself, so no display is
// needed while building.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Palette

const QColor kBandNavy{0x0a, 0x1a, 0x36};
const QColor kDeepBlue{0x15, 0x3a, 0x7e};
// Both the plain ground of the logo and the second entry of the sixteen-colour palette, so the two
// stay equal when this value changes.
const QColor kGroundBlue{0x1b, 0x4c, 0x9c};
const QColor kBrightBlue{0x2d, 0x6b, 0xd2};
const QColor kPaleBlue{0xc9, 0xdf, 0xfb};
const QColor kWhite{0xff, 0xff, 0xff};

// Tints are white at these opacities, so that on a plain ground they fall on
// the ground-to-white ramp used by the 16-colour pictures.
constexpr qreal kWordmarkTail = 0.72;
constexpr qreal kTagline = 0.62;

// Size of the colour table in the 4-bit pictures. encodeBmp4 derives its header size from it, and
// a pixel index must stay below it to fit in four bits.
constexpr int kSixteen = 16;

// Replaces the opacity rather than multiplying it. The colour is taken by value, so the shared
// palette constants stay as they are.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Moves each channel in a straight line from `from` at t = 0 to `to` at t = 1. The result is
// opaque, whatever alpha the inputs had.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// Black first, then fifteen steps from the logo's ground blue up to white.
QList<QRgb> sixteenColourPalette()
{
    QList<QRgb> palette{qRgb(0, 0, 0)};
    // Dividing by 14 makes both ends exact: step 0 is the ground blue and step 14 is pure white.
    // Step 7 is halfway, so its red is (27 + 255) / 2 = 141.
    for (int step = 0; step < kSixteen - 1; ++step)
        palette.append(mix(kGroundBlue, kWhite, step / qreal(kSixteen - 2)).rgb());
    return palette;
}

// ---------------------------------------------------------------------------
// The emblem: a cartridge whose label is a little grid of pixels, with a
// magnifying glass over its corner. Drawn in a 100 x 100 box. Coordinates sit
// on a lattice of 4 units so that the 32-pixel icon, drawn at 4 units a pixel,
// lands on whole pixels.

struct EmblemStyle {
    qreal stroke;   // outline width, in emblem units
    int gridCells;  // pixels along each side of the label grid
    // Taken to be square: the cell size comes from the width alone, and the height is not read.
    QRectF gridArea;
    qreal lensRadius;  // to the middle of the rim
    bool connectorTeeth;
    bool lensPixels;  // magnified pixels inside the glass
};

const EmblemStyle kDetailedEmblem{6.0, 4, QRectF(28, 18, 40, 40), 18.0, true, true};
// At the 32-pixel icon's scale of 0.25 the stroke of 8 units is 2 pixels wide, and each grid cell
// is (32 - 2 * 4) / 3 = 8 units, also 2 pixels, with gaps of 1 pixel.
const EmblemStyle kSmallEmblem{8.0, 3, QRectF(28, 20, 32, 32), 16.0, false, false};

constexpr QPointF kLensCentre{68.0, 68.0};
// Lies on the 45-degree diagonal through the lens centre. drawMagnifier relies on that when it
// works out where the handle starts, so the two points have to move together.
constexpr QPointF kHandleEnd{92.0, 92.0};

// The part of the 100-unit box the drawing covers, for centring it.
const QRectF kEmblemInk(12, 4, 84, 92);

// Runs clockwise from the upper left. The two top corners are rounded by 4 units, and at y = 72
// the body steps in by 8 units on each side to form the connector. Closing the path draws the left
// side.
QPainterPath cartridgeOutline()
{
    QPainterPath path;
    path.moveTo(16, 12);
    path.quadTo(16, 8, 20, 8);
    path.lineTo(76, 8);
    path.quadTo(80, 8, 80, 12);
    path.lineTo(80, 72);
    path.lineTo(72, 72);
    path.lineTo(72, 88);
    path.lineTo(24, 88);
    path.lineTo(24, 72);
    path.lineTo(16, 72);
    path.closeSubpath();
    return path;
}

// Everything but the glass and a small gap around it.
QPainterPath outsideLens(qreal radius)
{
    QPainterPath everything;
    // Reaches 10 units past the box on every side, so that this clip does not cut the outer half
    // of the cartridge's stroke.
    everything.addRect(-10, -10, 120, 120);
    QPainterPath lens;
    lens.addEllipse(kLensCentre, radius, radius);
    return everything.subtracted(lens);
}

// Pixel brightness for the label grid: a diagonal ripple, like a stretch of
// picture data seen close up.
qreal gridShade(int column, int row, int cells)
{
    static constexpr std::array<qreal, 4> kRipple{1.0, 0.62, 0.34, 0.62};
    static constexpr std::array<qreal, 3> kSmallRipple{1.0, 0.5, 0.75};
    // Cells with the same column plus row share a shade, which gives the diagonals. In the grid of
    // four, column 3 and row 2 give 5 % 4 = 1, so 0.62; in the grid of three, column 2 and row 2
    // give 4 % 3 = 1, so 0.5.
    const int step = column + row;
    return cells < 4 ? kSmallRipple[size_t(step % 3)] : kRipple[size_t(step % 4)];
}

void drawLabelGrid(QPainter& painter, const QColor& ink, const EmblemStyle& style)
{
    const QRectF& area = style.gridArea;
    const qreal gap = style.gridCells < 4 ? 4.0 : 2.5;
    // Takes the gaps between cells off the width and shares out the rest. For the detailed emblem
    // this is (40 - 3 * 2.5) / 4 = 8.125 units.
    const qreal cell = (area.width() - gap * (style.gridCells - 1)) / style.gridCells;
    const qreal corner = style.gridCells < 4 ? 0.0 : 1.2;
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < style.gridCells; ++row) {
        for (int column = 0; column < style.gridCells; ++column) {
            const QRectF square(area.left() + column * (cell + gap), area.top() + row * (cell + gap), cell, cell);
            painter.setBrush(withAlpha(ink, gridShade(column, row, style.gridCells)));
            painter.drawRoundedRect(square, corner, corner);
        }
    }
}

void drawConnectorTeeth(QPainter& painter, const QColor& ink)
{
    painter.setPen(QPen(ink, 3.0, Qt::SolidLine, Qt::FlatCap));
    for (int tooth = 0; tooth < 5; ++tooth) {
        // The teeth stand at 32, 40, 48, 56 and 64, centred on 48 like the cartridge itself. They
        // end at y = 88, the middle of the bottom stroke, so they join it without sticking out
        // below.
        const qreal x = 32 + tooth * 8;
        painter.drawLine(QPointF(x, 79), QPointF(x, 88));
    }
}

void drawCartridge(QPainter& painter, const QColor& ink, const EmblemStyle& style)
{
    painter.save();
    // The radius runs to the middle of the rim, so half of the added stroke covers the rim's outer
    // half and the rest widens the gap. In the detailed emblem the clip is at 18 + 6 + 2 = 26 and
    // the rim ends at 21, leaving 5 units clear.
    painter.setClipPath(outsideLens(style.lensRadius + style.stroke + 2.0));
    painter.setPen(QPen(ink, style.stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cartridgeOutline());
    drawLabelGrid(painter, ink, style);
    if (style.connectorTeeth)
        drawConnectorTeeth(painter, ink);
    // Lifts the clip as well as the pen and brush. Without this the magnifier, drawn next, would
    // be cut away by the clip that makes room for it.
    painter.restore();
}

void drawMagnifiedPixels(QPainter& painter, const QColor& ink, const EmblemStyle& style)
{
    painter.save();
    // Stays 2.5 units clear of the rim's inner edge: 18 - 3 - 2.5 = 12.5 for the detailed emblem.
    const qreal inside = style.lensRadius - style.stroke / 2 - 2.5;
    QPainterPath glass;
    glass.addEllipse(kLensCentre, inside, inside);
    painter.setClipPath(glass);
    painter.setPen(Qt::NoPen);
    // Two rows of two, with the corner where they meet off the middle of the
    // glass so that it reads as a close-up rather than a cross-hair.
    const qreal cell = 14.0;
    const qreal gap = 2.0;
    const QPointF corner = kLensCentre + QPointF(3.5, 3.5);
    static constexpr std::array<qreal, 4> kShades{1.0, 0.62, 0.34, 1.0};
    for (int index = 0; index < 4; ++index) {
        // The low bit of the index picks the column and the next bit the row. With the corner at
        // 71.5 the left column starts at 71.5 - 14 - 1 = 56.5 and the right one at 72.5; what lies
        // outside the glass is clipped off.
        const qreal x = corner.x() - cell - gap / 2 + (index % 2) * (cell + gap);
        const qreal y = corner.y() - cell - gap / 2 + (index / 2) * (cell + gap);
        painter.setBrush(withAlpha(ink, kShades[size_t(index)]));
        painter.drawRect(QRectF(x, y, cell, cell));
    }
    painter.restore();
}

void drawMagnifier(QPainter& painter, const QColor& ink, const EmblemStyle& style)
{
    // Starts at the rim's outer edge. The round cap reaches back from there by 0.75 of a stroke,
    // which is less than the rim's full width, so the rim drawn later covers it and nothing shows
    // inside the glass.
    const qreal handleStart = style.lensRadius + style.stroke * 0.5;
    // A unit vector at 45 degrees, pointing down and to the right, since y grows downwards.
    const QPointF direction(0.7071, 0.7071);
    painter.setPen(QPen(ink, style.stroke * 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(kLensCentre + direction * handleStart, kHandleEnd);

    if (style.lensPixels) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ink, 0.14));
        // Fills to the middle of the rim, so that the rim painted afterwards hides the edge of the
        // tint and no ground shows between them.
        painter.drawEllipse(kLensCentre, style.lensRadius, style.lensRadius);
        drawMagnifiedPixels(painter, ink, style);
    }

    // The rim comes last because it has to cover the handle's cap and the edge of the tint.
    painter.setPen(QPen(ink, style.stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(kLensCentre, style.lensRadius, style.lensRadius);
}

// Draws the emblem at `scale` pixels per unit with its ink centred on `centre`;
// the top left of the 100-unit box is rounded to a whole pixel.
void drawEmblem(QPainter& painter, const QPointF& centre, qreal scale, const QColor& ink, const EmblemStyle& style)
{
    // The ink's middle is (54, 50), not the middle of the box. For the 32-pixel icon the origin is
    // 16 - 54 * 0.25 = 2.5 across and 16 - 50 * 0.25 = 3.5 down.
    const QPointF origin = centre - kEmblemInk.center() * scale;
    painter.save();
    // Rounding turns that 2.5 and 3.5 into 3 and 4, which keeps the lattice of 4 units on whole
    // pixels. Without it the small icon's straight edges would blur.
    painter.translate(std::round(origin.x()), std::round(origin.y()));
    painter.scale(scale, scale);
    drawCartridge(painter, ink, style);
    drawMagnifier(painter, ink, style);
    painter.restore();
}

// ---------------------------------------------------------------------------
// The logo: emblem, "Cartscope" wordmark and a spaced-out tagline, centred in
// an area.

const QString kTaglineText = QStringLiteral("ROM GRAPHICS VIEWER");

QFont wordmarkFont(qreal pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // Steers the font matching to another sans serif when the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(qRound(pixelSize));
    // Draws the letters closer by 2% of the requested size. The spacing follows the unrounded
    // size, while the glyphs use the rounded one.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -pixelSize * 0.02);
    return font;
}

// The capitals come from the text the callers pass; the font itself changes no letter case. The
// spacing is in pixels and also follows the last letter, so callers that centre text subtract it
// once.
QFont smallCapsFont(int pixelSize, qreal spacing)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// `baseline` is the left end of the text's baseline. The two pieces must together spell the word
// that drawLogo measures, or the layout will not match what is drawn.
void drawWordmark(QPainter& painter, const QPointF& baseline, const QFont& font)
{
    const QString head = QStringLiteral("Cart");
    const QString tail = QStringLiteral("scope");
    painter.setFont(font);
    painter.setPen(kWhite);
    painter.drawText(baseline, head);
    // The advance includes the letter spacing after the last letter of the head, so the tail
    // follows at the same distance as the other letters.
    const qreal headWidth = QFontMetricsF(font).horizontalAdvance(head);
    painter.setPen(withAlpha(kWhite, kWordmarkTail));
    painter.drawText(baseline + QPointF(headWidth, 0), tail);
}

void drawLogo(QPainter& painter, const QRectF& area, qreal emblemHeight)
{
    // An emblem height of 92 gives a scale of 1, an emblem 84 pixels wide and a gap of 18.4; the
    // logo picture's 96 gives a scale of about 1.04.
    const qreal scale = emblemHeight / kEmblemInk.height();
    const qreal emblemWidth = kEmblemInk.width() * scale;
    const qreal gap = emblemHeight * 0.2;
    const QFont tagFont = smallCapsFont(11, 2.6);
    const QFontMetricsF tagMetrics(tagFont);
    // The tagline ends with letter spacing after its last letter; leave it out.
    const qreal tagWidth = tagMetrics.horizontalAdvance(kTaglineText) - tagFont.letterSpacing();

    // The wordmark takes half the emblem's height, less if the area is narrow.
    const QString mark = QStringLiteral("Cartscope");
    QFont markFont = wordmarkFont(emblemHeight * 0.5);
    qreal markWidth = QFontMetricsF(markFont).horizontalAdvance(mark);
    // What is left for the text beside the emblem. On the splash screen the area is 360 - 36 = 324
    // wide, which leaves 324 - 84 - 18.4 = 221.6. Only the wordmark is shrunk to this; the tagline
    // keeps its size.
    const qreal room = area.width() - emblemWidth - gap;
    if (markWidth > room) {
        markFont = wordmarkFont(markFont.pixelSize() * room / markWidth);
        // Measured again because the font size is rounded to whole pixels, so the new width is
        // only close to `room`.
        markWidth = QFontMetricsF(markFont).horizontalAdvance(mark);
    }
    const QFontMetricsF markMetrics(markFont);

    const qreal textWidth = std::max(markWidth, tagWidth);
    // Centres emblem, gap and text as one group, counting the wider of the two text lines.
    const qreal left = area.left() + (area.width() - emblemWidth - gap - textWidth) / 2;
    const qreal top = area.top() + (area.height() - emblemHeight) / 2;
    drawEmblem(painter, QPointF(left + emblemWidth / 2, top + emblemHeight / 2), scale, kWhite, kDetailedEmblem);

    // The wordmark's capitals and the tagline stacked, centred on the emblem.
    const qreal markCap = markMetrics.capHeight();
    const qreal tagCap = tagMetrics.capHeight();
    const qreal lineGap = markCap * 0.5;
    const qreal block = markCap + lineGap + tagCap;
    // Text is placed by its baseline, so the wordmark's cap height is added to the top of the
    // block. With an emblem of 92 and caps of 32 and 8, the block is 32 + 16 + 8 = 56 high and the
    // baseline lies 18 + 32 = 50 below the emblem's top.
    const qreal markBaseline = top + (emblemHeight - block) / 2 + markCap;
    const qreal textLeft = left + emblemWidth + gap;
    // Taking off the left bearing puts the ink of the first letter, not its empty side margin, at
    // the text's left edge.
    drawWordmark(painter, QPointF(textLeft - markMetrics.leftBearing(mark.front()), markBaseline), markFont);

    painter.setFont(tagFont);
    painter.setPen(withAlpha(kWhite, kTagline));
    const qreal tagLeft = textLeft + (markWidth - tagWidth) / 2;
    // The tagline is centred under the wordmark. When it is the wider one, centring would push it
    // back towards the emblem, so it starts at the text's left edge instead.
    painter.drawText(QPointF(std::max(textLeft, tagLeft), markBaseline + lineGap + tagCap), kTaglineText);
}

// ---------------------------------------------------------------------------
// Splash screen

constexpr int kSplashWidth = 400;
constexpr int kSplashHeight = 200;
// Taken off the right of the splash screen, which leaves a ground of 360 by 200 for the logo.
constexpr int kBandWidth = 40;

// A faint mosaic of squares behind the logo, brighter towards the band.
void drawByteMosaic(QPainter& painter, const QRectF& area)
{
    constexpr int kCell = 10;
    // A fixed start value makes the mosaic the same in each build.
    std::uint32_t state = 0x2545f491u;
    painter.setPen(Qt::NoPen);
    for (int y = 0; y < int(area.height()); y += kCell) {
        for (int x = 0; x < int(area.width()); x += kCell) {
            // Advances before the skip below, so a cell's noise depends on its position in the
            // grid and not on how many squares were drawn. The unsigned arithmetic wraps at 32
            // bits by design.
            state = state * 1664525u + 1013904223u;
            // Uses the top eight bits, because the low bits of such a generator repeat after short
            // periods.
            const qreal noise = (state >> 24) / 255.0;
            // Zero at the left edge and rising towards the band. Halfway across, 0.5 to the power
            // 2.2 is about 0.22, so a square there has an opacity of at most about 0.022.
            const qreal fade = std::pow(x / area.width(), 2.2);
            const qreal alpha = noise * fade * 0.10;
            // An opacity this low shifts an 8-bit channel by about one step at most, so the square
            // is not worth painting.
            if (alpha < 0.004)
                continue;
            painter.setBrush(withAlpha(kWhite, alpha));
            // Leaves a margin of one pixel around each square, so neighbours are two pixels apart.
            painter.drawRect(QRectF(area.left() + x + 1, area.top() + y + 1, kCell - 2, kCell - 2));
        }
    }
}

void drawSplashGround(QPainter& painter, const QRectF& area)
{
    QLinearGradient ground(area.topLeft(), area.bottomRight());
    ground.setColorAt(0.0, kBrightBlue);
    ground.setColorAt(1.0, kDeepBlue);
    painter.fillRect(area, ground);

    // A soft light behind the emblem.
    QRadialGradient glow(QPointF(area.left() + 90, area.top() + 90), 160);
    glow.setColorAt(0.0, withAlpha(kWhite, 0.10));
    // Beyond the last stop a gradient keeps its end colour, here fully transparent, so the ground
    // farther than 160 pixels from the centre is unchanged.
    glow.setColorAt(1.0, withAlpha(kWhite, 0.0));
    painter.fillRect(area, glow);
    drawByteMosaic(painter, area);
}

void drawContinueBand(QPainter& painter, const QRectF& band)
{
    painter.fillRect(band, kBandNavy);
    // A line one pixel wide that marks the edge between the ground and the band.
    painter.fillRect(QRectF(band.left(), band.top(), 1, band.height()), withAlpha(kBrightBlue, 0.55));

    const QString hint = QStringLiteral("CLICK TO CONTINUE");
    const QFont font = smallCapsFont(11, 2.4);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(hint) - font.letterSpacing();

    painter.save();
    // Moves the origin to the band's middle before turning, so that the hint can be laid out
    // around (0, 0). After the turn x runs up the band and the text reads from bottom to top.
    painter.translate(band.center());
    painter.rotate(-90);
    painter.setFont(font);
    painter.setPen(kPaleBlue);
    // Half the cap height below the origin puts the middle of the capitals on the band's centre
    // line.
    painter.drawText(QPointF(-width / 2, metrics.capHeight() / 2), hint);

    // A small pointer at each end of the hint.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(kBrightBlue, 0.9));
    for (const qreal side : {-1.0, 1.0}) {
        // Each dot sits 12 pixels beyond its end of the text, measured without the trailing letter
        // spacing so that both sides match.
        const qreal x = side * (width / 2 + 12);
        painter.drawEllipse(QPointF(x, 0), 2.2, 2.2);
    }
    painter.restore();
}

QImage drawSplash()
{
    // The new image holds undefined pixels and is not cleared, so the ground and the band have to
    // cover it completely: 360 + 40 = 400 columns over the full height.
    QImage image(kSplashWidth, kSplashHeight, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF ground(0, 0, kSplashWidth - kBandWidth, kSplashHeight);
    drawSplashGround(painter, ground);
    drawLogo(painter, ground.adjusted(18, 0, -18, 0), 92);
    drawContinueBand(painter, QRectF(kSplashWidth - kBandWidth, 0, kBandWidth, kSplashHeight));
    return image;
}

// ---------------------------------------------------------------------------
// Colour reduction. Alpha counts as a fourth channel, so that the soft edge of
// the icon's disc keeps its antialiasing with a palette.

struct ColourCount {
    QRgb colour;
    // Pixels with this colour. It weights the average of a box but plays no part in where a box is
    // split.
    int count;
};

int channel(QRgb colour, int which)
{
    switch (which) {
    case 0:
        return qRed(colour);
    case 1:
        return qGreen(colour);
    case 2:
        return qBlue(colour);
    default:
        return qAlpha(colour);
    }
}

using ColourBox = std::vector<ColourCount>;

// Returns the channel with the largest spread and stores that spread in `range`. Starting from -1
// lets a spread of 0 count, and on a tie the lower channel wins. An empty box leaves -1.
int widestChannel(const ColourBox& box, int* range)
{
    int best = 0;
    *range = -1;
    for (int which = 0; which < 4; ++which) {
        int low = 255;
        int high = 0;
        for (const ColourCount& entry : box) {
            low = std::min(low, channel(entry.colour, which));
            high = std::max(high, channel(entry.colour, which));
        }
        if (high - low > *range) {
            *range = high - low;
            best = which;
        }
    }
    return best;
}

// Averages each channel, weighted by pixel count: a red of 10 on three pixels and 50 on one gives
// 80 / 4 = 20. The box must not be empty, as the total is a divisor.
QRgb averageColour(const ColourBox& box)
{
    std::array<double, 4> sum{};
    double total = 0;
    for (const ColourCount& entry : box) {
        for (int which = 0; which < 4; ++which)
            sum[size_t(which)] += double(channel(entry.colour, which)) * entry.count;
        total += entry.count;
    }
    const auto mean = [&](int which) { return qBound(0, int(sum[size_t(which)] / total + 0.5), 255); };
    return qRgba(mean(0), mean(1), mean(2), mean(3));
}

// Keeps halving the box with the widest channel spread until there are `limit` boxes, then turns
// each box into its average colour. The palette is shorter when no box can be split any further.
QList<QRgb> medianCutPalette(const ColourBox& colours, int limit)
{
    std::vector<ColourBox> boxes{colours};
    while (int(boxes.size()) < limit) {
        int split = -1;
        int splitChannel = 0;
        int widest = 0;
        for (size_t index = 0; index < boxes.size(); ++index) {
            // A box with a single colour cannot be divided. Skipping it also guarantees that
            // neither half of a split is empty.
            if (boxes[index].size() < 2)
                continue;
            int range = 0;
            const int which = widestChannel(boxes[index], &range);
            if (range > widest) {
                widest = range;
                split = int(index);
                splitChannel = which;
            }
        }
        if (split < 0)
            break;
        ColourBox& box = boxes[size_t(split)];
        std::sort(box.begin(), box.end(), [&](const ColourCount& a, const ColourCount& b) {
            return channel(a.colour, splitChannel) < channel(b.colour, splitChannel);
        });
        // Splits at the middle colour, not the middle pixel: five colours become two below and
        // three above. The upper half must be copied before the box is shortened.
        ColourBox upper(box.begin() + std::ptrdiff_t(box.size() / 2), box.end());
        box.resize(box.size() / 2);
        // Adding a box may move the vector's storage, which ends the life of the reference `box`,
        // so it must not be used after this.
        boxes.push_back(std::move(upper));
    }
    QList<QRgb> palette;
    for (const ColourBox& box : boxes)
        palette.append(averageColour(box));
    return palette;
}

// Compares squared distances over all four channels; the largest possible, 4 * 255 * 255 = 260100,
// fits an int easily. On a tie the earlier entry wins, and an empty palette yields 0.
int nearestIndex(const QList<QRgb>& palette, QRgb colour)
{
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int index = 0; index < palette.size(); ++index) {
        int distance = 0;
        for (int which = 0; which < 4; ++which) {
            const int difference = channel(colour, which) - channel(palette[index], which);
            distance += difference * difference;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

// Transparent pixels all count as one colour, whatever their RGB.
QRgb normalised(QRgb colour)
{
    return qAlpha(colour) == 0 ? 0u : colour;
}

// Keeps the size and gives each pixel the index of its nearest palette entry. Indices are stored
// in a byte, so the palette may hold at most 256 colours.
QImage mapToPalette(const QImage& image, const QList<QRgb>& palette)
{
    // This format stores each pixel as one QRgb without premultiplied alpha, which is what reading
    // a scan line as QRgb below depends on.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage indexed(source.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    // Remembers the answer for each colour, so the palette is searched once per distinct colour
    // and not once per pixel.
    QHash<QRgb, uchar> mapping;
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* target = indexed.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            // Has to treat pixels as toIndexed does when counting, so that transparent ones find
            // the entry made for them.
            const QRgb colour = normalised(line[x]);
            auto found = mapping.constFind(colour);
            if (found == mapping.cend())
                found = mapping.insert(colour, uchar(nearestIndex(palette, colour)));
            target[x] = *found;
        }
    }
    return indexed;
}

// The image's own colours when there are few enough, a median cut otherwise.
QImage toIndexed(const QImage& image, int limit)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            ++counts[normalised(line[x])];
    }
    ColourBox colours;
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry)
        colours.push_back({entry.key(), entry.value()});
    // The order in which a hash is walked can differ between runs. Sorting fixes it, so the same
    // picture gives the same palette and indices each time.
    std::sort(colours.begin(), colours.end(),
              [](const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; });

    if (int(colours.size()) > limit)
        return mapToPalette(source, medianCutPalette(colours, limit));
    QList<QRgb> palette;
    for (const ColourCount& entry : colours)
        palette.append(entry.colour);
    // Each colour has its own entry here, at distance 0, so this path loses nothing except the RGB
    // of fully transparent pixels.
    return mapToPalette(source, palette);
}

// ---------------------------------------------------------------------------
// Logo on a plain ground, reduced to sixteen colours

QImage drawLogoImage()
{
    QImage image(kSplashWidth, kSplashHeight, QImage::Format_RGB32);
    image.fill(kGroundBlue);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    drawLogo(painter, QRectF(image.rect()).adjusted(24, 0, -24, 0), 96);
    // Painting has to be over before the pixels are read for the colour reduction.
    painter.end();
    // White at some opacity over this ground lies on the palette's ramp. At 0.5, for instance, it
    // matches step 7, which is index 8 because black takes index 0.
    return mapToPalette(image, sixteenColourPalette());
}

// ---------------------------------------------------------------------------
// Icons: the emblem in white on a blue disc

void drawIconDisc(QPainter& painter, const QRectF& box)
{
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, kBrightBlue);
    fill.setColorAt(1.0, kGroundBlue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The disc touches all four edges of the box; the corners outside it stay transparent.
    painter.drawEllipse(box);
}

// `scale` is in pixels per emblem unit and has to suit `size`: 0.25 makes the ink 21 by 23 pixels
// in the 32-pixel icon, and 1.84 makes it about 155 by 169 in the 256-pixel one.
QImage drawIcon(int size, const EmblemStyle& style, qreal scale)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    drawIconDisc(painter, box);
    drawEmblem(painter, box.center(), scale, kWhite, style);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// ---------------------------------------------------------------------------
// 4-bit BMP output, which Qt's own writer does not produce.

void appendLe16(QByteArray& bytes, std::uint16_t value)
{
    // Low byte first whatever the machine's own order, so 0x1234 becomes 34 12.
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
}

void appendLe32(QByteArray& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xff));
}

// Expects an image with one index byte per pixel and indices below 16. Writes the headers, a table
// of sixteen colours and then the packed rows.
QByteArray encodeBmp4(const QImage& indexed)
{
    // File header, information header and colour table: 14 + 40 + 64 = 118 bytes, which is also
    // where the pixels start.
    constexpr std::uint32_t kHeaderSize = 14 + 40 + kSixteen * 4;
    const int width = indexed.width();
    const int height = indexed.height();
    // Rows are padded to a multiple of four bytes. A width of 400 needs 1600 bits, or 200 bytes; a
    // width of 5 needs 20 bits but still takes 4 bytes.
    const int rowBytes = ((width * 4 + 31) / 32) * 4;
    const auto pixelBytes = std::uint32_t(rowBytes * height);

    QByteArray bytes;
    bytes.reserve(int(kHeaderSize + pixelBytes));
    bytes.append("BM", 2);
    appendLe32(bytes, kHeaderSize + pixelBytes);
    appendLe32(bytes, 0);
    appendLe32(bytes, kHeaderSize);

    appendLe32(bytes, 40);
    appendLe32(bytes, std::uint32_t(width));
    // A positive height declares that the rows are stored from the bottom up, so its sign and the
    // direction of the row loop below must agree.
    appendLe32(bytes, std::uint32_t(height));
    appendLe16(bytes, 1);  // planes
    appendLe16(bytes, 4);  // bits per pixel
    appendLe32(bytes, 0);  // uncompressed
    appendLe32(bytes, pixelBytes);
    // The unit is pixels per metre: 72 / 0.0254 is about 2835.
    appendLe32(bytes, 2835);  // 72 dots per inch
    appendLe32(bytes, 2835);
    appendLe32(bytes, kSixteen);  // colours used
    appendLe32(bytes, 0);         // all of them important

    const QList<QRgb> colours = indexed.colorTable();
    for (int index = 0; index < kSixteen; ++index) {
        // A shorter colour table is filled up with black, because the header promises sixteen
        // entries and the pixel offset counts on them.
        const QRgb colour = index < colours.size() ? colours[index] : qRgb(0, 0, 0);
        bytes.append(char(qBlue(colour)));
        bytes.append(char(qGreen(colour)));
        bytes.append(char(qRed(colour)));
        bytes.append(char(0));
    }

    for (int y = height - 1; y >= 0; --y) {
        const uchar* line = indexed.constScanLine(y);
        // Starts as zeros because the pixels are merged in with OR, and so that the padding bytes
        // are defined.
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const auto nibble = uchar(line[x] & 0x0f);
            // The left pixel of a pair goes into the high half of the byte: indices 3 and 10
            // become 0x3A. With an odd width the last low half stays 0.
            row[x / 2] = char(uchar(row[x / 2]) | (x % 2 == 0 ? nibble << 4 : nibble));
        }
        bytes.append(row);
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Placeholder: every pixel colour 0, black.

QImage drawPlaceholder()
{
    QImage image(640, 240, QImage::Format_Indexed8);
    image.setColorTable(sixteenColourPalette());
    // Index 0 is the black that sixteenColourPalette puts first.
    image.fill(0);
    return image;
}

// ---------------------------------------------------------------------------

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Flushing here brings a failed write, such as on a full disk, into the result; the
    // destructor's close could not report it. A short write also counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

int fail(const QString& message)
{
    QTextStream(stderr) << "cartscope-artwork-generator: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which chooses its platform when it is
    // constructed. It replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    const QStringList arguments = QGuiApplication::arguments();
    // The program name counts as the first argument, so exactly one directory is expected.
    if (arguments.size() != 2)
        return fail(QStringLiteral("usage: cartscope-artwork-generator OUTPUT_DIRECTORY"));
    const QDir output(arguments.at(1));
    // Creates missing parent folders too.
    if (!output.exists() && !QDir().mkpath(output.path()))
        return fail(QStringLiteral("cannot create %1").arg(output.path()));

    const auto save = [&](const char* name, const QImage& image, const char* format) {
        return image.save(output.filePath(QString::fromLatin1(name)), format);
    };
    const auto saveBmp4 = [&](const char* name, const QImage& image) {
        return writeBytes(output.filePath(QString::fromLatin1(name)), encodeBmp4(image));
    };
    // Each picture is written as soon as it is drawn, and the first failure ends the run with 1,
    // leaving the files written before it in place.
    if (!save("splash.bmp", drawSplash(), "BMP"))
        return fail(QStringLiteral("cannot write splash.bmp"));
    // The limit of 256 is the most that a byte index can address; with more distinct colours than
    // that, the median cut reduces them.
    if (!save("icon.png", toIndexed(drawIcon(32, kSmallEmblem, 0.25), 256), "PNG"))
        return fail(QStringLiteral("cannot write icon.png"));
    // Saved with its full colours and alpha, without the reduction to a palette.
    if (!save("icon-256.png", drawIcon(256, kDetailedEmblem, 1.84), "PNG"))
        return fail(QStringLiteral("cannot write icon-256.png"));
    if (!saveBmp4("logo.bmp", drawLogoImage()))
        return fail(QStringLiteral("cannot write logo.bmp"));
    if (!saveBmp4("placeholder.bmp", drawPlaceholder()))
        return fail(QStringLiteral("cannot write placeholder.bmp"));
    return 0;
}
