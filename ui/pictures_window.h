#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "core/viewer_state.h"
#include "ui/picture_search.h"
#include "ui/width_suggestion.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace cartscope {
class Viewer;
}

namespace cartscope::ui {

// "Pictures": a tool window of the main window that lists what the image
// scan finds in the loaded ROM, best first, each with a picture of its first
// rows, and offers the widths the current view's rows line up best at.
// Enter or a double click on a row shows that region, as a bookmark of it
// would; "Add bookmark" adds one. A bar shows how far a search is; Cancel,
// closing the window or loading a new ROM stops it. A new ROM clears the
// list.
class PicturesWindow : public QDialog {
    Q_OBJECT

public:
    explicit PicturesWindow(Viewer& viewer, QWidget* parent = nullptr);

    // Shows the window and, unless the loaded ROM was scanned already, scans it.
    void findPictures();
    // Called whenever the view may have changed: a new ROM clears the list,
    // and the suggested widths follow the view.
    void viewChanged();

    // The regions listed, in order.
    const std::vector<FoundPicture>& listed() const { return pictures_; }
    bool searching() const { return search_.running(); }
    // Whether a search's thread, cancelled or not, is still running.
    bool searchThreadRunning() const { return search_.threadsRunning(); }
    // How far the latest search got, from 0 to 1.
    double searchShare() const { return search_.share(); }

    // The progress bar runs from 0 to this.
    static constexpr int PROGRESS_STEPS = 1000;

    static constexpr int SUGGESTED_WIDTHS = 5;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showFound(std::uint64_t generation, const std::vector<FoundPicture>& pictures);
    void applyRow(int row);
    void addBookmarkForRow();
    void cancelSearch();
    void clear();
    void suggestWidths();
    void showSuggestedWidths(const std::vector<WidthScore>& ranked);
    void showSearching(bool searching);
    void showProgress();

    Viewer& viewer_;
    PictureSearch search_;
    WidthSuggestion widths_;  // ranks the view's widths off the window's thread
    std::vector<FoundPicture> pictures_;
    std::uint64_t listedGeneration_ = 0;  // of the ROM listed, or being searched
    bool scanned_ = false;
    std::array<QPushButton*, SUGGESTED_WIDTHS> widthButtons_{};
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* addBookmarkButton_ = nullptr;
    QTimer widthsTimer_;    // the widths follow the view once it rests
    QTimer progressTimer_;  // the bar follows the search while it runs
    ViewerState suggestedFor_{};
    std::uint64_t suggestedGeneration_ = ~std::uint64_t{0};
};

}  // namespace cartscope::ui
