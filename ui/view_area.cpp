#include "ui/view_area.h"

#include <cstring>

#include <QPainter>

#include "core/compose.h"
#include "core/controls.h"
#include "core/viewer.h"

namespace cartscope::ui {
namespace {

constexpr int EDGE_WIDTH = 2;  // the sunken edge around the picture

}  // namespace

ViewArea::ViewArea(Viewer& viewer, QWidget* parent)
    : QFrame(parent),
      viewer_(viewer),
      picture_(control::VIEW_WIDTH, control::VIEW_HEIGHT, QImage::Format_BGR888)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(EDGE_WIDTH);
    setFixedSize(sizeHint());

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    picture_.fill(Qt::black);
}

QSize ViewArea::sizeHint() const
{
    return {control::VIEW_WIDTH + 2 * frameWidth(), control::VIEW_HEIGHT + 2 * frameWidth()};
}

void ViewArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);

    viewer_.kopiuj();
    const BlitSource source = blitSource(viewer_.state.zoom);
    if (viewer_.frame().empty() || source.width == 0 || source.height == 0)
        return;

    const int width = static_cast<int>(source.width);
    const int height = static_cast<int>(source.height);
    copyFrameRows(height);

    QPainter painter(this);
    painter.drawImage(contentsRect(), picture_, QRect(0, 0, width, height));
}

// Copies the top `rows` rows of the Frame (stored bottom-up) into the picture.
void ViewArea::copyFrameRows(int rows)
{
    const std::uint8_t* const frame = viewer_.frame().pixels;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* row = frame + (FRAME_HEIGHT - 1 - static_cast<std::uint32_t>(y)) * FRAME_ROW_BYTES;
        std::memcpy(picture_.scanLine(y), row, FRAME_ROW_BYTES);
    }
}

}  // namespace cartscope::ui
