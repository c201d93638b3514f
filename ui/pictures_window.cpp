/*
 * Shows the results of a background search in a table and passes the user's choices on to the
 * viewer. findPictures() starts a search unless the loaded ROM is already listed or being
 * searched, and showFound() fills the table when the results arrive. ROM generations tie the two
 * together: viewChanged() drops a list or search that belongs to another ROM, and showFound()
 * ignores results from one. Separately, the suggested widths are ranked again once the view has
 * rested, and a repeating timer moves the progress bar while a search runs.
 */
#include "ui/pictures_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/pixel_format.h"
#include "scan/image_scan.h"
#include "viewer/viewer.h"

namespace cartscope::ui {
namespace {

// The order is that of the header labels; COLUMNS comes last and so is their number, 6.
enum Column { PICTURE, OFFSET, FORMAT, WIDTH, ROWS, SCORE, COLUMNS };

constexpr QSize THUMBNAIL_SIZE(PictureSearch::THUMBNAIL_WIDTH, PictureSearch::THUMBNAIL_HEIGHT);
// How long the view rests before the suggested widths follow it, in ms.
constexpr int WIDTHS_DELAY_MS = 150;
// How often the progress bar follows the search, in ms: smooth to the eye,
// and a few dozen repaints of a small widget a second.
constexpr int PROGRESS_INTERVAL_MS = 40;

// Makes a table item that can be selected but not edited, so a double click activates the row and
// opens no editor.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

PicturesWindow::PicturesWindow(Viewer& viewer, QWidget* parent)
    : QDialog(parent, Qt::Tool), viewer_(viewer), search_(this)
{
    setObjectName(QStringLiteral("picturesWindow"));
    setWindowTitle(tr("Pictures"));
    setModal(false);

    auto* widths = new QHBoxLayout;
    widths->addWidget(new QLabel(tr("Widths:"), this));
    for (int i = 0; i < SUGGESTED_WIDTHS; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("suggestedWidth%1").arg(i));
        // Push buttons in a QDialog are auto-default, so without this Enter in the table could
        // press a button besides activating the row.
        button->setAutoDefault(false);
        button->setEnabled(false);
        // The width is read from the button's property at the time of the click, so one connection
        // serves however often the suggestions change.
        connect(button, &QPushButton::clicked, this,
                [this, button] { viewer_.applyWidth(button->property("rowWidth").toUInt()); });
        widthButtons_[static_cast<std::size_t>(i)] = button;
        widths->addWidget(button);
    }
    widths->addStretch();

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("searchProgress"));
    progress_->setRange(0, PROGRESS_STEPS);
    progress_->setFormat(tr("Looking for pictures… %p%"));
    progress_->setTextVisible(true);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &PicturesWindow::cancelSearch);
    auto* searching = new QHBoxLayout;
    searching->addWidget(progress_, 1);
    searching->addWidget(cancelButton_);

    table_ = new QTableWidget(0, COLUMNS, this);
    table_->setObjectName(QStringLiteral("pictureList"));
    table_->setHorizontalHeaderLabels(
        {tr("Picture"), tr("Offset"), tr("Format"), tr("Width"), tr("Rows"), tr("Score")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setIconSize(THUMBNAIL_SIZE);
    // Rows are 48 + 4 = 52 pixels high, which leaves a small margin around a full-size thumbnail.
    table_->verticalHeader()->setDefaultSectionSize(THUMBNAIL_SIZE.height() + 4);
    table_->verticalHeader()->hide();
    table_->setColumnWidth(PICTURE, THUMBNAIL_SIZE.width() + 8);
    for (const int text : {OFFSET, FORMAT, WIDTH, ROWS, SCORE})
        table_->horizontalHeader()->setSectionResizeMode(text, QHeaderView::ResizeToContents);
    connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { applyRow(index.row()); });

    addBookmarkButton_ = new QPushButton(tr("Add bookmark"), this);
    addBookmarkButton_->setAutoDefault(false);
    addBookmarkButton_->setEnabled(false);
    connect(addBookmarkButton_, &QPushButton::clicked, this, &PicturesWindow::addBookmarkForRow);
    // The button follows the selection, so emptying the table disables it as well.
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { addBookmarkButton_->setEnabled(!table_->selectedItems().isEmpty()); });

    auto* column = new QVBoxLayout(this);
    column->addLayout(widths);
    column->addLayout(searching);
    column->addWidget(table_, 1);
    column->addWidget(addBookmarkButton_, 0, Qt::AlignRight);
    resize(560, 480);
    showSearching(false);

    connect(&search_, &PictureSearch::found, this, &PicturesWindow::showFound);
    widthsTimer_.setSingleShot(true);
    widthsTimer_.setInterval(WIDTHS_DELAY_MS);
    connect(&widthsTimer_, &QTimer::timeout, this, &PicturesWindow::suggestWidths);
    connect(&widths_, &WidthSuggestion::ranked, this, &PicturesWindow::showSuggestedWidths);
    progressTimer_.setInterval(PROGRESS_INTERVAL_MS);
    connect(&progressTimer_, &QTimer::timeout, this, &PicturesWindow::showProgress);
}

void PicturesWindow::findPictures()
{
    // The window is placed only when it is about to appear; one already open stays where the user
    // put it.
    if (!isVisible() && parentWidget() != nullptr) {
        // Beside the main window, where it covers nothing of it.
        const QRect main = parentWidget()->frameGeometry();
        move(main.right() + 8, main.top());
    }
    show();
    raise();
    activateWindow();
    suggestWidths();
    // After a cancelled search neither condition holds, so asking again starts a new scan.
    if ((scanned_ && listedGeneration_ == viewer_.romGeneration()) || search_.running())
        return;
    clear();
    // Noted before the search starts, so that viewChanged() can tell when a ROM loaded during the
    // search makes it stale.
    listedGeneration_ = viewer_.romGeneration();
    search_.start(viewer_.romImage(), listedGeneration_);
    showSearching(true);
}

void PicturesWindow::viewChanged()
{
    // Without a list or a running search there is nothing to drop, and the generation is left to
    // the next search.
    if (listedGeneration_ != viewer_.romGeneration() && (scanned_ || search_.running())) {
        search_.cancel();
        clear();
        showSearching(false);
    }
    const bool moved = !(viewer_.state == suggestedFor_) || suggestedGeneration_ != viewer_.romGeneration();
    // Each start() restarts the single-shot timer, so a view that keeps moving puts the ranking
    // off until it rests. A hidden window skips this, since findPictures() asks for the widths
    // when it shows the window.
    if (isVisible() && moved)
        widthsTimer_.start();
}

void PicturesWindow::showFound(std::uint64_t generation, const std::vector<FoundPicture>& pictures)
{
    showProgress();
    showSearching(false);
    if (generation != viewer_.romGeneration())
        return;  // a ROM loaded since
    pictures_ = pictures;
    listedGeneration_ = generation;
    scanned_ = true;
    table_->setRowCount(static_cast<int>(pictures_.size()));
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const ImageHit& hit = pictures_[i].hit;
        const int row = static_cast<int>(i);
        // Scaling keeps the shape: a 320 by 96 thumbnail becomes 160 by 48, and a 320 by 40 one
        // becomes 160 by 20.
        const QPixmap picture = QPixmap::fromImage(
            pictures_[i].thumbnail.scaled(THUMBNAIL_SIZE, Qt::KeepAspectRatio, Qt::FastTransformation));
        auto* thumbnail = cell(QString());
        thumbnail->setData(Qt::DecorationRole, picture);
        table_->setItem(row, PICTURE, thumbnail);
        // Upper-casing the digits turns the prefix into "0X" too, so it is put back: 0x1a2b
        // becomes 0X1A2B and then 0x1A2B.
        table_->setItem(row, OFFSET,
                        cell(QStringLiteral("0x%1")
                                 .arg(hit.skad, 0, 16)
                                 .toUpper()
                                 .replace(QStringLiteral("0X"), QStringLiteral("0x"))));
        const std::string_view caption = findFormat(hit.format)->name;
        table_->setItem(row, FORMAT, cell(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()))));
        table_->setItem(row, WIDTH, cell(QString::number(hit.width)));
        table_->setItem(row, ROWS, cell(QString::number(hit.rows)));
        table_->setItem(row, SCORE, cell(QString::number(hit.score, 'f', 4)));
    }
    // Selecting the best hit enables "Add bookmark" but does not activate the row, so the view
    // stays as it is.
    if (!pictures_.empty())
        table_->setCurrentCell(0, OFFSET);
}

// Table rows are filled in the order of pictures_, so a row number is also an index into it. Rows
// outside the list are ignored.
void PicturesWindow::applyRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= pictures_.size())
        return;
    const ImageHit& hit = pictures_[static_cast<std::size_t>(row)].hit;
    viewer_.applyFoundView(hit.format, hit.width, hit.skad);
}

void PicturesWindow::addBookmarkForRow()
{
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty())
        return;
    // With whole-row selection each selected cell lies in the same row, so the first will do. The
    // region has to be applied before the bookmark is added, because addBookmark() is not told
    // which region is meant.
    applyRow(selected.constFirst()->row());
    viewer_.addBookmark();
}

// Leaves scanned_ and the table alone, so a finished list survives closing the window. It does no
// harm when no search is running.
void PicturesWindow::cancelSearch()
{
    search_.cancel();
    showSearching(false);
}

// Closing the window stops its search: F3 starts it again.
void PicturesWindow::closeEvent(QCloseEvent* event)
{
    cancelSearch();
    QDialog::closeEvent(event);
}

// Esc in a dialog calls reject(), so the search is stopped here too; if closing the window also
// leads here, the second cancel changes nothing.
void PicturesWindow::reject()
{
    cancelSearch();
    QDialog::reject();
}

void PicturesWindow::clear()
{
    pictures_.clear();
    scanned_ = false;
    table_->setRowCount(0);
}

// The five widths after the first (which W sets) that the current view's
// rows line up best at, ranked off the window's thread.
void PicturesWindow::suggestWidths()
{
    // Recording the view that is being ranked keeps viewChanged() from starting the timer again
    // until the view or the ROM differs from it.
    suggestedFor_ = viewer_.state;
    suggestedGeneration_ = viewer_.romGeneration();
    widths_.start(viewer_.romImage(), viewer_.state.format, viewer_.state.skad);
}

// A width whose rows are no more alike than unrelated rows (a score of 0
// or less, as every width of a fill or of noise) is no suggestion: its
// button shows "–" and does nothing.
void PicturesWindow::showSuggestedWidths(const std::vector<WidthScore>& ranked)
{
    for (std::size_t i = 0; i < widthButtons_.size(); ++i) {
        QPushButton* button = widthButtons_[i];
        // Button 0 takes ranked[1], so a ranking of three widths can fill buttons 0 and 1 and
        // leaves the rest without an offer.
        const bool offered = i + 1 < ranked.size() && ranked[i + 1].score > 0;
        button->setEnabled(offered);
        button->setText(offered ? QString::number(ranked[i + 1].width) : QStringLiteral("–"));
        button->setProperty("rowWidth", offered ? ranked[i + 1].width : 0u);
    }
}

void PicturesWindow::showSearching(bool searching)
{
    if (searching) {
        // The bar is reset before it becomes visible, so it does not show the end of the previous
        // search.
        progress_->setValue(0);
        progressTimer_.start();
    } else {
        progressTimer_.stop();
    }
    progress_->setVisible(searching);
    cancelButton_->setVisible(searching);
}

void PicturesWindow::showProgress()
{
    // A share of 0.5 puts the bar at 500 of 1000. The cast rounds down, so the bar is full only
    // when the share reaches 1.
    progress_->setValue(static_cast<int>(search_.share() * PROGRESS_STEPS));
}

}  // namespace cartscope::ui
