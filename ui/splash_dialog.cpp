#include "ui/splash_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include "artwork.h"
#include "ui/placement.h"

namespace cartscope::ui {
namespace {

// The picture fills the client area; around it lie a sunken client edge
// and, outside that, a sizing border: a raised bevel and a band of the
// window colour.
constexpr QSize PICTURE_SIZE(400, 200);
constexpr int BEVEL_WIDTH = 2;
constexpr int BORDER_WIDTH = 4;  // the bevel and the band
constexpr int CLIENT_EDGE_WIDTH = 2;
constexpr int FRAME_WIDTH = BORDER_WIDTH + CLIENT_EDGE_WIDTH;

}  // namespace

SplashDialog::SplashDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::Dialog), picture_(QString::fromLatin1(artwork::kSplash))
{
    setModal(true);
    setFixedSize(PICTURE_SIZE + QSize(2 * FRAME_WIDTH, 2 * FRAME_WIDTH));
    centreOnPointer(*this);
}

void SplashDialog::reject() { }

QRect SplashDialog::pictureRect() const
{
    return rect().marginsRemoved(QMargins(FRAME_WIDTH, FRAME_WIDTH, FRAME_WIDTH, FRAME_WIDTH));
}

void SplashDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QBrush band = palette().window();
    qDrawShadePanel(&painter, rect(), palette(), false, BEVEL_WIDTH, &band);
    const QRect clientEdge = pictureRect().marginsAdded(
        QMargins(CLIENT_EDGE_WIDTH, CLIENT_EDGE_WIDTH, CLIENT_EDGE_WIDTH, CLIENT_EDGE_WIDTH));
    qDrawShadePanel(&painter, clientEdge, palette(), true, CLIENT_EDGE_WIDTH);
    painter.fillRect(pictureRect(), Qt::black);
    if (!picture_.isNull())
        painter.drawPixmap(pictureRect(), picture_);
}

void SplashDialog::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void SplashDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pictureRect().contains(event->position().toPoint()))
        accept();
}

void SplashDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

}  // namespace cartscope::ui
