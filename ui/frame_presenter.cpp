/*
 * Paints the composed Frame: present() asks blitSource how much of it the zoom shows, copies that
 * many rows into picture_ the right way up, and lets QPainter stretch the part over the target.
 */
#include "ui/frame_presenter.h"

#include <cstring>

#include <QPainter>

#include "core/compose.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"

namespace cartscope::ui {

FramePresenter::FramePresenter() : picture_(control::VIEW_WIDTH, control::VIEW_HEIGHT, QImage::Format_BGR888)
{
    picture_.fill(Qt::black);
}

void FramePresenter::present(Viewer& viewer, QPainter& painter, const QRect& target)
{
    const BlitSource source = blitSource(viewer.state.zoom);
    if (viewer.frame().empty() || source.width == 0 || source.height == 0)
        return;

    const int width = static_cast<int>(source.width);
    const int height = static_cast<int>(source.height);
    copyFrameRows(viewer, height);
    painter.drawImage(target, picture_, QRect(0, 0, width, height));
}

// Copies the top `rows` rows of the Frame (stored bottom-up) into the picture.
void FramePresenter::copyFrameRows(const Viewer& viewer, int rows)
{
    const std::uint8_t* const frame = viewer.frame().pixels;
    for (int y = 0; y < rows; ++y) {
        // Picture row 0 comes from stored row FRAME_HEIGHT - 1. `rows` must not exceed
        // FRAME_HEIGHT, or the unsigned subtraction wraps.
        const std::uint8_t* row = frame + (FRAME_HEIGHT - 1 - static_cast<std::uint32_t>(y)) * FRAME_ROW_BYTES;
        std::memcpy(picture_.scanLine(y), row, FRAME_ROW_BYTES);
    }
}

}  // namespace cartscope::ui
