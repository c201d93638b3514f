#pragma once

#include <array>
#include <cstdint>

#include <QDialog>

#include "platform/file_error.h"
#include "ui/width_suggestion.h"
#include "viewer/view_commands.h"
#include "viewer/viewer_window.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;

namespace cartscope {
class Viewer;
struct ControlTemplate;
}  // namespace cartscope

namespace cartscope::ui {

class PicturesWindow;
class ViewArea;

// The main window, laid out from the window template. It hands every click,
// slider move, list selection and right-button press to the Viewer, and shows
// what the Viewer asks it to show.
//
// The view keys (arrows, pages, "+" "-" "[" "]") and the mouse wheel over the
// view run the buttons' commands wherever the focused control does not use
// the key itself: the list box, the sliders and the offset readout keep
// theirs. A ROM file dropped on the window is loaded.
//
// Only "EXIT" ends it: Esc and the window manager's close request are the
// Cancel command, and Enter outside a push button is the OK command; both
// only set the check marks again.
class MainWindow : public QDialog, public ViewerWindow {
    Q_OBJECT

public:
    explicit MainWindow(Viewer& viewer, QWidget* parent = nullptr);
    ~MainWindow() override;

    // ViewerWindow
    void showFrame() override;
    void setOffsetReadout(const std::string& text) override;
    void setWidthSlider(std::uint32_t position) override;
    void setWidthReadout(const std::string& text) override;
    void setCheckMarks(const CheckMarks& marks) override;
    void addBookmarkItem(const std::string& label) override;
    std::optional<std::string> selectedBookmarkLabel() override;
    std::optional<std::string> chooseRomFile() override;
    std::optional<std::string> chooseSnapshotFile() override;
    bool confirmReplace(const std::string& path) override;
    BookmarkTexts askBookmarkTexts() override;
    void showAbout() override;
    void endMainWindow() override;

    // Loads a ROM named on the command line or dropped on the window, as
    // "LOAD" does but without its dialog; a failure is reported as LOAD's.
    void openRom(const QString& path);
    // F3, Ctrl+F and "FIND…": the Pictures window, which scans the ROM.
    void showPictures();
    PicturesWindow* picturesWindow() const { return pictures_; }

public slots:
    // Esc does not end the main window.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void runCommand(int number);
    void applySelectedBookmark();
    void applyWidthSlider();
    void applyOffsetSlider();

private:
    void createControls();
    void createFindButton();
    QWidget* createControl(const ControlTemplate& control);
    QWidget* createPushButton(const ControlTemplate& control);
    QWidget* createRadioButton(const ControlTemplate& control);
    QWidget* createGroupBox(const ControlTemplate& control);
    QWidget* createReadout(const ControlTemplate& control);
    QWidget* createStaticText(const ControlTemplate& control);
    QWidget* createSlider(const ControlTemplate& control);
    QWidget* createBookmarkList(const ControlTemplate& control);
    void findControls();
    void initialiseState();
    void connectSliders();
    void reportFailure(const FileResult& result);
    // Runs the view key's command; false when `event` is no view key.
    bool applyViewKey(const QKeyEvent& event);
    void applyWheel(QWheelEvent* event);

    Viewer& viewer_;
    ViewArea* viewArea_ = nullptr;
    QLineEdit* offsetReadout_ = nullptr;
    QLabel* widthReadout_ = nullptr;
    QSlider* widthSlider_ = nullptr;
    QSlider* offsetSlider_ = nullptr;
    QListWidget* bookmarkList_ = nullptr;
    PicturesWindow* pictures_ = nullptr;
    // W ranks the view's widths off the window's thread; the first is set if
    // the view is still the one W was pressed on when the ranking comes.
    WidthSuggestion widthForW_;
    ViewerState widthAskedFor_{};
    std::uint64_t widthAskedGeneration_ = 0;
    std::array<QRadioButton*, CHECK_BUTTON_COUNT> checkButtons_{};
    bool shown_ = false;
    int wheelTurn_ = 0;  // of the mouse wheel, in eighths of a degree, short of a notch
    FileResult startFailure_;
};

}  // namespace cartscope::ui
