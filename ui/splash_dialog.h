#pragma once

#include <QDialog>
#include <QPixmap>

namespace cartscope::ui {

// The picture shown before the main window: no title bar, a sizing border
// and a sunken edge around the picture, centred on the mouse pointer, and
// gone only when the left mouse button is released over the picture.
class SplashDialog : public QDialog {
    Q_OBJECT

public:
    explicit SplashDialog(QWidget* parent = nullptr);

public slots:
    // Keys (Esc included) do not end the splash.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QRect pictureRect() const;

    QPixmap picture_;
};

}  // namespace cartscope::ui
