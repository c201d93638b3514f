#include "ui/about_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPushButton>

#include "ui/dialog_builder.h"
#include "ui/placement.h"

namespace cartscope::ui {
namespace {

// Without a window frame the box draws its own raised edge around the
// template's client area.
constexpr int EDGE_WIDTH = 2;

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    const DialogTemplate& about = aboutTemplate();
    setModal(true);
    setFont(arialFont(about.fontPoints));
    const QSize client = pixelSize(about);
    setFixedSize(client + QSize(2 * EDGE_WIDTH, 2 * EDGE_WIDTH));

    auto* edge = new QFrame(this);
    edge->setFrameStyle(QFrame::Panel | QFrame::Raised);
    edge->setLineWidth(EDGE_WIDTH);
    edge->setGeometry(rect());
    buildDialogControls(*this, about, QPoint(EDGE_WIDTH, EDGE_WIDTH));

    auto* continueButton = findChild<QPushButton*>(QStringLiteral("control1044"));
    connect(continueButton, &QPushButton::clicked, this, &AboutDialog::accept);
    continueButton->setFocus();

    centreOnPointer(*this);
}

void AboutDialog::reject() { }

void AboutDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

}  // namespace cartscope::ui
