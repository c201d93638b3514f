#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace cartscope {
class Viewer;
}

namespace cartscope::ui {

// Shows the viewer's Frame as it was last composed: draws its top-left part,
// magnified by the zoom, over a target rectangle without smoothing.
class FramePresenter {
public:
    FramePresenter();

    void present(Viewer& viewer, QPainter& painter, const QRect& target);

private:
    void copyFrameRows(const Viewer& viewer, int rows);

    // The Frame turned top-down, made once and refilled on every repaint.
    QImage picture_;
};

}  // namespace cartscope::ui
