#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "viewer/window_template.h"

class QWidget;

namespace cartscope::ui {

// A control's rectangle in pixels, for a dialog whose font has `points` points.
QRect pixelRect(const ControlTemplate& control, int points = MAIN_WINDOW_FONT_POINTS);
// A dialog's client area in pixels.
QSize pixelSize(const DialogTemplate& dialog);

// Makes the push buttons, edit fields and static texts of a small dialog as
// children of `parent`, in template order (which is their Tab order), each at
// its template rectangle moved by `origin`. A push button is "control<number>",
// an edit field "field<number>". A caption that needs more room than its
// rectangle gives grows about the rectangle's centre.
void buildDialogControls(QWidget& parent, const DialogTemplate& dialog, QPoint origin = {});

}  // namespace cartscope::ui
