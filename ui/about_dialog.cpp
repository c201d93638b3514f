#include "ui/about_dialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/dialog_builder.h"
#include "ui/placement.h"
#include "viewer/view_keys.h"

namespace cartscope::ui {
namespace {

// Without a window frame the box draws its own raised edge around the
// template's client area.
constexpr int EDGE_WIDTH = 2;

// The button that opens the list of keys, in dialog units of the About box:
// in the free corner right of "CONTINUE", level with it, clear of the
// template's controls and of the edge. No tab stop, so Tab and Enter work
// as the template has them.
constexpr ControlTemplate KEYS_BUTTON{-1, ControlKind::PushButton, "KEYS", 92, 75, 26, 11, 0};

// The list of keys opens this big, in pixels: every row of it visible at
// the default font, checked under Xvfb.
constexpr QSize KEYS_DIALOG_SIZE(520, 560);
// Pixels a row of the list has above and below its text.
constexpr int ROW_PADDING = 6;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

    auto* keys = new QPushButton(
        QString::fromUtf8(KEYS_BUTTON.label.data(), static_cast<qsizetype>(KEYS_BUTTON.label.size())), this);
    keys->setObjectName(QStringLiteral("keysButton"));
    keys->setAutoDefault(false);
    keys->setFocusPolicy(Qt::NoFocus);
    keys->setGeometry(pixelRect(KEYS_BUTTON, about.fontPoints).translated(EDGE_WIDTH, EDGE_WIDTH));
    connect(keys, &QPushButton::clicked, this, &AboutDialog::showKeys);

    centreOnPointer(*this);
}

void AboutDialog::showKeys()
{
    KeysDialog dialog(this);
    dialog.exec();
}

KeysDialog::KeysDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("keysDialog"));
    setWindowTitle(tr("Keys"));
    setModal(true);
    const std::vector<KeyHelp> lines = keyHelp();
    auto* table = new QTableWidget(static_cast<int>(lines.size()), 2, this);
    table->setObjectName(QStringLiteral("keyList"));
    table->setHorizontalHeaderLabels({tr("Key"), tr("Does what this button does")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i);
        table->setItem(row, 0, new QTableWidgetItem(fromUtf8(lines[i].keys)));
        table->setItem(row, 1, new QTableWidgetItem(fromUtf8(lines[i].action)));
    }
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + ROW_PADDING);
    table->resizeColumnToContents(0);
    table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(table, 1);
    column->addWidget(buttons);
    resize(KEYS_DIALOG_SIZE);
}

void AboutDialog::reject() { }

void AboutDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

}  // namespace cartscope::ui
