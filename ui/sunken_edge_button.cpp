/*
 * Draws a push button inside a two-pixel sunken edge and limits its clicks to the area within.
 * Size hint, painting and hit testing all rest on the same edge width, so the area drawn as the
 * button is also the one that takes the mouse.
 */
#include "ui/sunken_edge_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <qdrawutil.h>

namespace cartscope::ui {

SunkenEdgeButton::SunkenEdgeButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { }

QRect SunkenEdgeButton::buttonRect() const
{
    return rect().marginsRemoved(QMargins(EDGE_WIDTH, EDGE_WIDTH, EDGE_WIDTH, EDGE_WIDTH));
}

QSize SunkenEdgeButton::sizeHint() const
{
    // Room for the edge on both sides: a plain hint of 75 x 23 becomes 79 x 27.
    return QPushButton::sizeHint() + QSize(2 * EDGE_WIDTH, 2 * EDGE_WIDTH);
}

QRect SunkenEdgeButton::labelRect() const
{
    return buttonRect().marginsRemoved(QMargins(0, LABEL_MARGIN, 0, LABEL_MARGIN));
}

// The edge, then the button's bevel inside it, then its caption across the
// whole bevel: the edge takes room that the longest captions need.
void SunkenEdgeButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, EDGE_WIDTH);
    QStyleOptionButton option;
    initStyleOption(&option);
    // initStyleOption set the whole widget's rectangle; left so, the bevel would cover the edge.
    option.rect = buttonRect();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = labelRect();
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
    option.rect = labelRect();
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

bool SunkenEdgeButton::hitButton(const QPoint& pos) const
{
    return buttonRect().contains(pos);
}

}  // namespace cartscope::ui
