#include "ui/about_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/placement.h"

namespace cartscope::ui {
namespace {

constexpr int FONT_POINTS = 10;
constexpr QSize ABOUT_SIZE(300, 150);
constexpr int CONTINUE_WIDTH = 100;

QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setModal(true);
    setFont(arialFont(FONT_POINTS));
    setFixedSize(ABOUT_SIZE);

    // Without a window frame the box draws its own raised edge.
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto* continueButton = new QPushButton(tr("CONTINUE"), panel);
    continueButton->setObjectName(QStringLiteral("control1044"));
    continueButton->setDefault(true);
    continueButton->setMinimumWidth(CONTINUE_WIDTH);
    connect(continueButton, &QPushButton::clicked, this, &AboutDialog::accept);

    auto* column = new QVBoxLayout(panel);
    column->addWidget(centredLabel(QStringLiteral("Cartscope 1.0"), panel));
    column->addWidget(centredLabel(tr("Written by the Cartscope developers"), panel));
    column->addWidget(centredLabel(tr("Contact: cartscope@example.org"), panel));
    column->addWidget(continueButton, 0, Qt::AlignHCenter);

    centreOnPointer(*this);
}

void AboutDialog::reject()
{
}

void AboutDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

}  // namespace cartscope::ui
