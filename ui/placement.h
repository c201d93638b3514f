#pragma once

class QFont;
class QWidget;

namespace cartscope::ui {

// Moves the top-level `window` so that its centre is at the mouse pointer,
// kept inside the available area of the screen the pointer is on. The frame
// counts once the window exists; before that only its client area does.
void centreOnPointer(QWidget& window);

// The "Arial" of the given size that the windows use; where Arial itself is
// missing, the metric-compatible Liberation Sans stands in.
QFont arialFont(int pointSize);

}  // namespace cartscope::ui
