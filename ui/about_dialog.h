#pragma once

#include <QDialog>

namespace cartscope::ui {

// "ABOUT": a borderless box over everything, centred on the mouse pointer,
// that only its "CONTINUE" button ends.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

public slots:
    // Esc does not end the box.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace cartscope::ui
