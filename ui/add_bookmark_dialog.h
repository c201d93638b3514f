#pragma once

#include <QDialog>

class QLineEdit;

namespace cartscope::ui {

// "ADD BOOKMARK": asks for the ROM's name and a comment. Only "OK" (or Enter
// in either field) ends it; both fields start empty.
class AddBookmarkDialog : public QDialog {
    Q_OBJECT

public:
    explicit AddBookmarkDialog(QWidget* parent = nullptr);

    // What was typed, as UTF-8.
    QByteArray romName() const;
    QByteArray comment() const;

public slots:
    // Esc does not end the dialog.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* romNameField_ = nullptr;
    QLineEdit* commentField_ = nullptr;
};

}  // namespace cartscope::ui
