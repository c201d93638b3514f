#include "ui/splash_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "artwork.h"
#include "ui/placement.h"

namespace cartscope::ui {
namespace {

constexpr QSize SPLASH_SIZE(400, 200);

}  // namespace

SplashDialog::SplashDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::Dialog),
      picture_(QString::fromLatin1(artwork::kSplash))
{
    setModal(true);
    setFixedSize(SPLASH_SIZE);
    centreOnPointer(*this);
}

void SplashDialog::reject()
{
}

void SplashDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!picture_.isNull())
        painter.drawPixmap(rect(), picture_);
}

void SplashDialog::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void SplashDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        accept();
}

void SplashDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

}  // namespace cartscope::ui
