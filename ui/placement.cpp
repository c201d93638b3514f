#include "ui/placement.h"

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace cartscope::ui {
namespace {

// `rect` moved (not resized) so that as much of it as possible lies in `area`,
// its top-left corner winning when it is larger.
QRect keptInside(QRect rect, const QRect& area)
{
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

}  // namespace

void centreOnPointer(QWidget& window)
{
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();

    // The window's frame, where the platform knows it already, is kept on the screen too.
    const QMargins frame = window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    QRect client(QPoint(0, 0), window.size());
    client.moveCenter(pointer);
    QRect outer = client.marginsAdded(frame);
    if (screen != nullptr)
        outer = keptInside(outer, screen->availableGeometry());
    window.move(outer.topLeft());
}

QFont arialFont(int pointSize)
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont font(QStringLiteral("Arial"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace cartscope::ui
