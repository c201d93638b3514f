#pragma once

#include <QFrame>

#include "ui/frame_presenter.h"

namespace cartscope {
class Viewer;
}

namespace cartscope::ui {

// The sunken 640 x 240 picture in the main window. Every repaint refreshes
// the view (the Frame composed anew, the readouts set) and shows the Frame's
// top-left part, magnified by the zoom.
//
// Mouse presses are left to the main window, which turns a right-button press
// into a width pick.
class ViewArea : public QFrame {
    Q_OBJECT

public:
    explicit ViewArea(Viewer& viewer, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Asks for a repaint, unless the view area is painting already.
    void repaintFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Viewer& viewer_;
    FramePresenter presenter_;
    bool painting_ = false;
};

}  // namespace cartscope::ui
