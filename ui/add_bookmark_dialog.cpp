#include "ui/add_bookmark_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/placement.h"

namespace cartscope::ui {
namespace {

constexpr int FONT_POINTS = 8;
constexpr QSize DIALOG_SIZE(225, 155);

QLineEdit* centredField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

}  // namespace

AddBookmarkDialog::AddBookmarkDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      romNameField_(centredField(QStringLiteral("field1001"), this)),
      commentField_(centredField(QStringLiteral("field1002"), this))
{
    setWindowTitle(tr("ADD BOOKMARK"));
    setModal(true);
    setFont(arialFont(FONT_POINTS));
    setFixedSize(DIALOG_SIZE);

    auto* okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("control1045"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &AddBookmarkDialog::accept);

    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("ROM Name"), this));
    column->addWidget(romNameField_);
    column->addWidget(new QLabel(tr("Comment"), this));
    column->addWidget(commentField_);
    column->addStretch();
    column->addWidget(okButton, 0, Qt::AlignHCenter);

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

void AddBookmarkDialog::reject()
{
}

void AddBookmarkDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

}  // namespace cartscope::ui
