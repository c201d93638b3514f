#include "ui/view_area.h"

#include <QPainter>

#include "viewer/controls.h"
#include "viewer/viewer.h"

namespace cartscope::ui {
namespace {

constexpr int EDGE_WIDTH = 2;  // the sunken edge around the picture

}  // namespace

ViewArea::ViewArea(Viewer& viewer, QWidget* parent) : QFrame(parent), viewer_(viewer)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(EDGE_WIDTH);
    setFixedSize(sizeHint());

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

QSize ViewArea::sizeHint() const
{
    return {control::VIEW_WIDTH + 2 * frameWidth(), control::VIEW_HEIGHT + 2 * frameWidth()};
}

void ViewArea::repaintFrame()
{
    // The refresh that a repaint runs asks for no second repaint.
    if (!painting_)
        update();
}

// Every repaint refreshes the view from the state: the Frame is composed
// anew and the readouts are set, then the Frame is shown.
void ViewArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    painting_ = true;
    viewer_.ref();
    painting_ = false;
    QPainter painter(this);
    presenter_.present(viewer_, painter, contentsRect());
}

}  // namespace cartscope::ui
