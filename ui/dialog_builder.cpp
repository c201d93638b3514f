/*
 * Turns a dialog template into Qt widgets. buildDialogControls walks the controls, createControl
 * makes and names each widget, and pixelRect scales its dialog units to pixels by the dialog's
 * font size. Dialogs find their buttons and fields again by those names, so changing a name here
 * breaks their lookups.
 */
#include "ui/dialog_builder.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace cartscope::ui {
namespace {

QString text(std::string_view label)
{
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// `rect` grown about its centre to at least `size`.
QRect grownTo(const QRect& rect, const QSize& size)
{
    // Width and height grow separately: a 40x10 rectangle with a 50x8 text becomes 50x10, never
    // smaller than the template's.
    QRect grown(QPoint(0, 0), rect.size().expandedTo(size));
    grown.moveCenter(rect.center());
    return grown;
}

QWidget* createControl(QWidget& parent, const ControlTemplate& control)
{
    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text(control.label), &parent);
        button->setObjectName(QStringLiteral("control%1").arg(control.number));
        // Only the template's default button is pressed by Enter elsewhere in the dialog.
        button->setAutoDefault(false);
        button->setDefault((control.styles & DEFAULT_BUTTON) != 0);
        return button;
    }
    case ControlKind::Edit: {
        auto* field = new QLineEdit(&parent);
        field->setObjectName(QStringLiteral("field%1").arg(control.number));
        if (control.styles & CENTERED)
            field->setAlignment(Qt::AlignCenter);
        field->setReadOnly((control.styles & READ_ONLY) != 0);
        return field;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(text(control.label), &parent);
        label->setAlignment(control.styles & CENTERED ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    default:
        return nullptr;  // the small dialogs have no other kinds
    }
}

}  // namespace

QRect pixelRect(const ControlTemplate& control, int points)
{
    return {horizontalPixels(control.x, points), verticalPixels(control.y, points), horizontalPixels(control.w, points),
            verticalPixels(control.h, points)};
}

QSize pixelSize(const DialogTemplate& dialog)
{
    return {horizontalPixels(dialog.w, dialog.fontPoints), verticalPixels(dialog.h, dialog.fontPoints)};
}

// Call this before the parent is shown, since Qt does not show children added to a visible widget
// by itself.
void buildDialogControls(QWidget& parent, const DialogTemplate& dialog, QPoint origin)
{
    for (const ControlTemplate& control : dialog.controls) {
        QWidget* widget = createControl(parent, control);
        if (widget == nullptr)
            continue;
        QRect rect = pixelRect(control, dialog.fontPoints).translated(origin);
        // The size hint is measured in the font inherited from the parent, so the parent's font
        // must be set before the controls are built.
        if (control.kind == ControlKind::StaticText)
            rect = grownTo(rect, widget->sizeHint());
        widget->setGeometry(rect);
        // Replaces the widget's own default policy: without TAB_STOP neither Tab nor a click gives
        // it the focus.
        widget->setFocusPolicy(control.styles & TAB_STOP ? Qt::StrongFocus : Qt::NoFocus);
    }
}

}  // namespace cartscope::ui
