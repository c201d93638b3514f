#pragma once

#include <QPushButton>

namespace cartscope::ui {

// A push button set in a sunken edge, as the main window's navigation and
// width buttons are: the button itself lies inside the edge and takes the
// clicks there.
class SunkenEdgeButton : public QPushButton {
    Q_OBJECT

public:
    explicit SunkenEdgeButton(const QString& text, QWidget* parent = nullptr);

    static constexpr int EDGE_WIDTH = 2;
    // The caption's room: the bevel inside the edge, less its top and bottom outline.
    QRect labelRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    static constexpr int LABEL_MARGIN = 1;

    QRect buttonRect() const;
};

}  // namespace cartscope::ui
