// The view area shows the Frame: composed anew on every repaint, turned the
// right way up, in its true colours, magnified by the zoom.

#include <QImage>
#include <QPixmap>
#include <QTest>

#include "core/frame.h"
#include "ui/view_area.h"
#include "ui_test_support.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"

using cartscope::testing::CurrentTempDir;

namespace {

// The colour of the Frame's pixel at column `x`, row `y` (counted from the top).
QColor framePixel(const cartscope::Frame& frame, int x, int y)
{
    // Rows are stored bottom-up, three bytes a pixel: y = 0 reads the last stored row and y =
    // FRAME_HEIGHT - 1 the first. Both coordinates must lie inside the Frame, as nothing here
    // checks them.
    const std::uint8_t* pixel =
        frame.pixels + (cartscope::FRAME_HEIGHT - 1 - static_cast<std::uint32_t>(y)) * cartscope::FRAME_ROW_BYTES +
        static_cast<std::uint32_t>(x) * 3;
    // A stored pixel is blue, green, red, while QColor takes red first.
    return QColor(pixel[2], pixel[1], pixel[0]);
}

// What the area shows at (x, y) of its picture.
QColor shownPixel(cartscope::ui::ViewArea& area, int x, int y)
{
    // grab() paints the widget on the spot, so each call shows the viewer's state as it is now.
    const QImage shown = area.grab().toImage();
    // The grab includes any border of the widget; the picture starts at the corner of
    // contentsRect().
    return shown.pixelColor(area.contentsRect().topLeft() + QPoint(x, y));
}

bool allBlack(cartscope::ui::ViewArea& area)
{
    // Cuts any border off, then converts to 32 bits a pixel so that a scan line can be read as
    // QRgb values.
    const QImage picture = area.grab().toImage().copy(area.contentsRect()).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qRed(row[x]) != 0 || qGreen(row[x]) != 0 || qBlue(row[x]) != 0)
                return false;
        }
    }
    return true;
}

// A viewer with a ROM of known bytes, 640 pixels to a row.
class Loaded {
public:
    // Members are built in the order they are declared: the viewer needs the folder's path and the
    // area needs the viewer.
    Loaded() : viewer(folder.path()), area(viewer)
    {
        // 307,200 bytes give 640 x 240 pixels at two bytes each, enough to fill the view in the
        // starting format.
        const std::string rom =
            folder.write(QStringLiteral("known.jag"), cartscope::testing::randomBytes(640 * 240 * 2, 11));
        loadFailure = viewer.loadRom(rom).has_value();
        viewer.state.width = 640;
    }

    CurrentTempDir folder;
    cartscope::Viewer viewer;
    cartscope::ui::ViewArea area;
    // Tests verify this first, so that a failed load is not reported as a wrong colour.
    bool loadFailure = true;
};

}  // namespace

class ViewAreaTest : public QObject {
    Q_OBJECT

private slots:
    void pictureIsExactlyTheViewSize();
    void showsTheFrame_data();
    void showsTheFrame();
    void repaintComposesAnew();
    void blackWithoutData_data();
    void blackWithoutData();
};

void ViewAreaTest::pictureIsExactlyTheViewSize()
{
    Loaded loaded;
    QCOMPARE(loaded.area.contentsRect().size(), QSize(cartscope::control::VIEW_WIDTH, cartscope::control::VIEW_HEIGHT));
}

void ViewAreaTest::showsTheFrame_data()
{
    // A shown point maps to its source by dividing both coordinates by the zoom and rounding down:
    // (3, 5) at zoom 2 is (1, 2), and (639, 239) at zoom 16 is (39, 14). Zoom 0 divides by 1.
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QPoint>("shown");   // in the view
    QTest::addColumn<QPoint>("source");  // in the Frame

    QTest::newRow("top-left") << 1 << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("inside") << 1 << QPoint(5, 3) << QPoint(5, 3);
    QTest::newRow("bottom-right") << 1 << QPoint(639, 239) << QPoint(639, 239);
    QTest::newRow("zoom 0 shows as 1") << 0 << QPoint(17, 200) << QPoint(17, 200);
    QTest::newRow("zoom 2") << 2 << QPoint(3, 5) << QPoint(1, 2);
    QTest::newRow("zoom 16, first block") << 16 << QPoint(15, 15) << QPoint(0, 0);
    QTest::newRow("zoom 16, next block") << 16 << QPoint(16, 16) << QPoint(1, 1);
    QTest::newRow("zoom 16, last block") << 16 << QPoint(639, 239) << QPoint(39, 14);
}

void ViewAreaTest::showsTheFrame()
{
    QFETCH(int, zoom);
    QFETCH(QPoint, shown);
    QFETCH(QPoint, source);

    Loaded loaded;
    QVERIFY(!loaded.loadFailure);
    loaded.viewer.state.zoom = static_cast<std::uint32_t>(zoom);

    // The grab must come before framePixel(), because painting is what composes the Frame.
    const QColor colour = shownPixel(loaded.area, shown.x(), shown.y());
    QCOMPARE(colour, framePixel(loaded.viewer.frame(), source.x(), source.y()));
    // Without this, a blank Frame shown as a blank area would pass.
    QVERIFY(colour != QColor(Qt::black));
}

void ViewAreaTest::repaintComposesAnew()
{
    Loaded loaded;
    QVERIFY(!loaded.loadFailure);
    const QColor secondRow = shownPixel(loaded.area, 0, 1);

    // Decoded data has three bytes a pixel, so 1920 bytes are one row at width 640.
    loaded.viewer.state.skad = 3 * 640;  // one row further, with no refresh asked for

    QCOMPARE(shownPixel(loaded.area, 0, 0), secondRow);
}

// Registered with the meta-type system so that a test data column can hold it.
enum class Without { Rom, Frame, Decoder };
Q_DECLARE_METATYPE(Without)

void ViewAreaTest::blackWithoutData_data()
{
    QTest::addColumn<Without>("without");

    QTest::newRow("no ROM loaded") << Without::Rom;
    QTest::newRow("no Frame") << Without::Frame;
    QTest::newRow("a format with no decoder") << Without::Decoder;
}

void ViewAreaTest::blackWithoutData()
{
    QFETCH(Without, without);

    const CurrentTempDir folder;
    cartscope::Viewer viewer(folder.path());
    viewer.make_conv();
    cartscope::ui::ViewArea area(viewer);
    switch (without) {
    case Without::Rom:
        break;
    case Without::Frame:
        // Freed after the area was built, so the area meets the loss while painting.
        viewer.frame().free_bitmap();
        break;
    case Without::Decoder:
        viewer.state.format = cartscope::FMT_PAL_1;
        // Setting the format alone decodes nothing; this call makes the change take effect.
        viewer.make_conv();
        break;
    }

    QVERIFY(allBlack(area));
}

QTEST_MAIN(ViewAreaTest)
#include "view_area_test.moc"
