#pragma once

#include <QDialog>

namespace cartscope::ui {

// "ABOUT": a borderless box over everything, centred on the mouse pointer,
// that only its "CONTINUE" button ends. Beside the template's controls, a
// small "KEYS" button opens the list of keys (KeysDialog) over it.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

public slots:
    // Esc does not end the box.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showKeys();
};

// "Keys": the keys and the mouse wheel, one row each, as keyHelp() lists
// them; "Close", Esc or Enter end it.
class KeysDialog : public QDialog {
    Q_OBJECT

public:
    explicit KeysDialog(QWidget* parent = nullptr);
};

}  // namespace cartscope::ui
