/*
 * Sets up a modal form from a dialog template and hands back what was typed as UTF-8 once exec()
 * returns. The OK button's accept() is what ends it, because reject() and closeEvent() both
 * decline.
 */
#include "ui/add_bookmark_dialog.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialog_builder.h"
#include "ui/placement.h"

namespace cartscope::ui {

AddBookmarkDialog::AddBookmarkDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    const DialogTemplate& dialog = addBookmarkTemplate();
    setWindowTitle(QString::fromUtf8(dialog.caption.data(), static_cast<qsizetype>(dialog.caption.size())));
    setModal(true);
    setFont(arialFont(dialog.fontPoints));
    setFixedSize(pixelSize(dialog));
    buildDialogControls(*this, dialog);

    // buildDialogControls gives the widgets these names, so the lookups work only after it has
    // run. The dialog owns the fields as their parent.
    romNameField_ = findChild<QLineEdit*>(QStringLiteral("field1001"));
    commentField_ = findChild<QLineEdit*>(QStringLiteral("field1002"));
    auto* okButton = findChild<QPushButton*>(QStringLiteral("control1045"));
    connect(okButton, &QPushButton::clicked, this, &AddBookmarkDialog::accept);
    // The first control of the template has the focus when the dialog opens.
    okButton->setFocus();

    // Over the main window's client area, at its top-left corner.
    if (parent != nullptr)
        move(parent->mapToGlobal(QPoint(0, 0)));
}

QByteArray AddBookmarkDialog::romName() const
{
    return romNameField_->text().toUtf8();
}

QByteArray AddBookmarkDialog::comment() const
{
    return commentField_->text().toUtf8();
}

// QDialog's Esc handling ends in reject(), whose base version would hide the dialog and end
// exec().
void AddBookmarkDialog::reject() { }

void AddBookmarkDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

}  // namespace cartscope::ui
