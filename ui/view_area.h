#pragma once

#include <QFrame>

#include "ui/frame_presenter.h"

namespace cartscope {
class Viewer;
}

namespace cartscope::ui {

// The sunken 640 x 240 picture in the main window. Every repaint composes the
// Frame anew and shows its top-left part, magnified by the zoom.
//
// Mouse presses are left to the main window, which turns a right-button press
// into a width pick.
class ViewArea : public QFrame {
    Q_OBJECT

public:
    explicit ViewArea(Viewer& viewer, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Viewer& viewer_;
    FramePresenter presenter_;
};

}  // namespace cartscope::ui
