// The main window driven as a user drives it: clicks, keys, slider moves,
// the right mouse button, the bookmark list and the dialogs it opens.

#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "core/pixel_format.h"
#include "files/bookmarks.h"
#include "files/snapshot.h"
#include "ui/main_window.h"
#include "ui/sunken_edge_button.h"
#include "ui/view_area.h"
#include "ui_test_support.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"
#include "viewer/window_template.h"

namespace cartscope {

// Lets QCOMPARE print a view state.
char* toString(const ViewerState& state)
{
    // QCOMPARE finds this overload by argument-dependent lookup, so it has to stand in the
    // namespace of ViewerState. The returned text is allocated by QTest::toString and freed by
    // QCOMPARE, so no static buffer may be returned here. A field missing from the format would
    // make two states that differ only in it print alike in a failure.
    return QTest::toString(QStringLiteral("{skad %1, width %2, format %3, zoom %4}")
                               .arg(state.skad)
                               .arg(state.width)
                               .arg(state.format)
                               .arg(state.zoom));
}

}  // namespace cartscope

// Makes ViewerState usable as a test data column with addColumn and QFETCH. The macro specialises
// a Qt template and therefore stands at global scope with the full name, outside the namespace.
Q_DECLARE_METATYPE(cartscope::ViewerState)

using cartscope::ViewerState;
using cartscope::testing::control;
using cartscope::testing::CurrentTempDir;
using cartscope::testing::ModalScript;
namespace control_number = cartscope::control;

namespace {

// The state a new Viewer is expected to have, in field order skad, width, format, zoom. Rows that
// never assign a state, such as those of enterPressesOnlyAFocusedButton, compare an untouched
// session with it, so a changed start state has to be changed here too.
constexpr ViewerState START{0, 320, cartscope::FMT_RGB_5_5_6, 1};

// Copies START and replaces one field, as the next three helpers do. An expected state built this
// way also asserts that the other three fields stayed as they were: withWidth(64) fails if the
// click moved the offset as well.
ViewerState withWidth(std::uint32_t width)
{
    ViewerState state = START;
    state.width = width;
    return state;
}

ViewerState withSkad(std::uint32_t skad)
{
    ViewerState state = START;
    state.skad = skad;
    return state;
}

ViewerState withFormat(std::uint16_t format)
{
    ViewerState state = START;
    state.format = format;
    return state;
}

ViewerState withZoom(std::uint32_t zoom)
{
    ViewerState state = START;
    state.zoom = zoom;
    return state;
}

// Apart from the label and the width, the bookmark equals START. Choosing one in a fresh session
// should therefore change the width alone, and the width tells which bookmark was applied, so
// tests give their bookmarks different widths.
cartscope::book bookmark(std::string label, std::uint32_t width)
{
    return {std::move(label), 0, width, cartscope::FMT_RGB_5_5_6, 1};
}

// Takes the length from the string instead of searching for a terminator, and does no text
// decoding. Labels that are not valid UTF-8 keep their exact bytes on the way to the bookmark file
// and in comparisons.
QByteArray bytes(const std::string& text)
{
    return {text.data(), static_cast<qsizetype>(text.size())};
}

// A failing QVERIFY returns from this helper only. The test is marked as failed, but the caller
// carries on after the click that did not happen, so a missing control can cause further failures
// behind the first one.
void click(QWidget* widget)
{
    QVERIFY(widget != nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void clickControl(const QWidget& window, int number)
{
    // Looks the control up as QAbstractButton, the common base of push buttons and radio buttons,
    // so one helper clicks both kinds by their control number. A null lookup result is reported by
    // click().
    click(control<QAbstractButton>(window, number));
}

// A shown main window on a Viewer whose start folder is a fresh current folder.
class Session {
public:
    // An empty katalog selects the session's own temporary folder as the start folder.
    // fileFailuresAreReported passes the path of a plain file instead, so that writing below it
    // has to fail.
    explicit Session(const std::vector<cartscope::book>& bookmarks = {}, const std::string& katalog = {})
    {
        // The bookmark file has to be on disk before the Viewer is made on that folder. With no
        // bookmarks, no file is written at all, so a plain Session also covers a start folder
        // without bookmarks.txt.
        if (!bookmarks.empty())
            folder.write(QStringLiteral("bookmarks.txt"), bytes(cartscope::bookmarksText(bookmarks)));
        viewer = std::make_unique<cartscope::Viewer>(katalog.empty() ? folder.path() : katalog);
    }

    // Builds the window on the existing Viewer, so a test that wants another start state assigns
    // viewer->state before calling this. The helpers below dereference the window and can be used
    // only after show(). The returned reference stays valid as long as the Session keeps this
    // window.
    cartscope::ui::MainWindow& show()
    {
        window = std::make_unique<cartscope::ui::MainWindow>(*viewer);
        window->show();
        return *window;
    }

    // The offset readout is text in upper-case hexadecimal without a prefix, the width readout is
    // decimal: offset 960 reads "3C0", width 320 reads "320". Comparing the text checks what the
    // user sees, separately from viewer->state.
    QString offsetReadout() const { return control<QLineEdit>(*window, control_number::OFFSET_READOUT)->text(); }
    QString widthReadout() const { return control<QLabel>(*window, control_number::WIDTH_READOUT)->text(); }
    QSlider* slider(int number) const { return control<QSlider>(*window, number); }
    QListWidget* list() const { return control<QListWidget>(*window, control_number::BOOKMARK_LIST); }

    // Reads the texts in row order, so a comparison with an expected list checks the sorting as
    // well as the content.
    QStringList listedLabels() const
    {
        QStringList labels;
        for (int row = 0; row < list()->count(); ++row)
            labels << list()->item(row)->text();
        return labels;
    }

    // visualItemRect gives viewport coordinates, and an item view takes its mouse input on the
    // viewport, so the click goes there and not to the list widget itself. The row has to exist
    // and be scrolled into sight.
    void clickListRow(int row, Qt::MouseButton button = Qt::LeftButton) const
    {
        QListWidget* bookmarks = list();
        const QRect item = bookmarks->visualItemRect(bookmarks->item(row));
        QTest::mouseClick(bookmarks->viewport(), button, {}, item.center());
    }

    // Declaration order matters. Members are destroyed in reverse, so the window goes first, then
    // the Viewer it was built on, then the temporary folder. The folder also has to exist before
    // the constructor body writes into it.
    CurrentTempDir folder;
    std::unique_ptr<cartscope::Viewer> viewer;
    std::unique_ptr<cartscope::ui::MainWindow> window;
};

// Where a slider's thumb is drawn.
QRect handleOf(const QSlider* slider)
{
    // QSlider fills such an option itself in initStyleOption, but that method is protected, so the
    // fields that place the thumb are copied by hand. The position is a snapshot: after the slider
    // moves, the rectangle has to be asked for again.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    // Qt draws a plain vertical slider with its minimum at the bottom, which the style knows as
    // upside down. With inverted appearance on a vertical slider this gives true != true, so
    // false, and the minimum is at the top. A horizontal slider without inversion gives false !=
    // false, also false.
    option.upsideDown = slider->invertedAppearance() != (slider->orientation() == Qt::Vertical);
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// A message box's text, then its answer.
ModalScript::Answer answerMessage(QString& text, QMessageBox::StandardButton answer)
{
    // The text is stored through a reference, so the caller's string has to outlive the script. If
    // the modal widget is no message box, nothing is answered and the text stays empty, which the
    // later check of the message then shows.
    return [&text, answer](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        if (box == nullptr)
            return;
        text = box->text();
        // The button has to be one that the box offers, since button() returns null for others.
        // Rows that pass NoButton are those in which no box should appear and this answer should
        // never run.
        box->button(answer)->click();
    };
}

ModalScript::Answer typeFileName(const QString& name)
{
    // "fileNameEdit" is the object name of the name field in Qt's own file dialog, so this reaches
    // that dialog and not one drawn by the platform. The name is captured by value because callers
    // pass temporaries that are gone before the dialog opens.
    return [name](QWidget& modal) { cartscope::testing::typeAndEnter(modal, QStringLiteral("fileNameEdit"), name); };
}

ModalScript::Answer typeBookmark(const QString& romName, const QString& comment, bool& startedEmpty)
{
    // The strings are copied into the answer, while the flag is a reference that the caller must
    // keep alive until the dialog has closed. If either field is missing the flag keeps its old
    // value, false in the callers, and the dialog is not filled in.
    return [=, &startedEmpty](QWidget& modal) {
        auto* first = modal.findChild<QLineEdit*>(QStringLiteral("field1001"));
        auto* second = modal.findChild<QLineEdit*>(QStringLiteral("field1002"));
        if (first == nullptr || second == nullptr)
            return;
        // Read before anything is typed, otherwise the fields would never count as empty. It shows
        // whether text from an earlier use of the dialog is still there.
        startedEmpty = first->text().isEmpty() && second->text().isEmpty();
        cartscope::testing::typeText(first, romName);
        cartscope::testing::typeText(second, comment);
        // Return in the last field confirms the dialog from the keyboard, so the test needs no
        // lookup of its confirm button.
        QTest::keyClick(second, Qt::Key_Return);
    };
}

}  // namespace

// Holds no state of its own: the test functions build their own Session, so they do not depend on
// what an earlier row did. Since the class is declared in a .cpp file, its moc output has to be
// included at the end of that file.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name and runs a slot ending in _data to fill the table for the
    // test of the same name without that ending. A renamed test needs its _data slot renamed with
    // it, or its QFETCH calls find no columns.
    void clickChangesTheView_data();
    void clickChangesTheView();
    void checkMarksFollowTheState_data();
    void checkMarksFollowTheState();
    void userSliderMovesApply_data();
    void userSliderMovesApply();
    void offsetSliderStartsAtTheTop();
    void widthSliderMovedByTheCoreIsNotApplied_data();
    void widthSliderMovedByTheCoreIsNotApplied();
    void rightButtonPicksTheWidth_data();
    void rightButtonPicksTheWidth();
    void onlyExitEndsTheWindow_data();
    void onlyExitEndsTheWindow();
    void enterPressesOnlyAFocusedButton_data();
    void enterPressesOnlyAFocusedButton();
    void repaintShowsTheOffsetOfThePicture_data();
    void repaintShowsTheOffsetOfThePicture();
    void sliderNotificationsApplyWithoutAMove_data();
    void sliderNotificationsApplyWithoutAMove();
    void tabCycleIsTheTemplatesTabStops();
    void viewKeysRunTheirButtons_data();
    void viewKeysRunTheirButtons();
    void focusedControlsKeepTheKeysTheyUse();
    void wheelOverTheViewRunsItsButtons_data();
    void wheelOverTheViewRunsItsButtons();
    void wSetsTheWidthTheRowsLineUpAt();
    void aRomOpenedWithoutTheDialogLoads_data();
    void aRomOpenedWithoutTheDialogLoads();
    void bookmarksAreListedSorted_data();
    void bookmarksAreListedSorted();
    void chosenBookmarkIsApplied_data();
    void chosenBookmarkIsApplied();
    void addedBookmarkIsListed_data();
    void addedBookmarkIsListed();
    void addingABookmarkKeepsTheView();
    void bookmarksAreSavedOnlyOnRequest_data();
    void bookmarksAreSavedOnlyOnRequest();
    void loadReadsTheTypedFile_data();
    void loadReadsTheTypedFile();
    void saveWritesTheSnapshot_data();
    void saveWritesTheSnapshot();
    void fileFailuresAreReported_data();
    void fileFailuresAreReported();
    void labelsFitTheirControls_data();
    void labelsFitTheirControls();
    void navigationButtonsHaveASunkenEdge();
};

// Buttons and radio buttons

void MainWindowTest::clickChangesTheView_data()
{
    // Each row names a control by number, the state put into the Viewer before the window opens,
    // and the state and readouts expected after one click. Column names and types have to match
    // the QFETCH lines of the test exactly.
    QTest::addColumn<int>("number");
    QTest::addColumn<ViewerState>("before");
    QTest::addColumn<ViewerState>("after");
    QTest::addColumn<QString>("offsetText");
    QTest::addColumn<QString>("widthText");

    QTest::newRow("preset 64") << 1028 << START << withWidth(64) << "0"
                               << "64";
    QTest::newRow("preset 640") << 1019 << START << withWidth(640) << "0"
                                << "640";
    // These two rows start at the ends of the width range, 1024 and 1. The click has to leave the
    // width there, neither passing the bound nor wrapping round to the other end.
    QTest::newRow("> at its bound") << 1042 << withWidth(1024) << withWidth(1024) << "0"
                                    << "1024";
    QTest::newRow("< at its bound") << 1141 << withWidth(1) << withWidth(1) << "0"
                                    << "1";
    // The step is 16 pixels down from the start width: 320 - 16 = 304.
    QTest::newRow("<< steps 16") << 1140 << START << withWidth(304) << "0"
                                 << "304";
    // Offsets count bytes of decoded pixels, three to a pixel. One line at width 320 is 320 * 3 =
    // 960 bytes, which the readout shows as 3C0.
    QTest::newRow("v LINE v") << 1014 << START << withSkad(960) << "3C0"
                              << "320";
    // One pixel back from offset 0 is 0 - 3 in unsigned 32-bit arithmetic, so the state becomes
    // 0xFFFFFFFD and is not held at 0. The readout shows that same wrapped value.
    QTest::newRow("PIXEL >> wraps below 0") << 1002 << START << withSkad(0xFFFFFFFDu) << "FFFFFFFD"
                                            << "320";
    // Sixteen pixels of three bytes each: 16 * 3 = 48, shown as 30 in hexadecimal.
    QTest::newRow("<<16 PIXELS") << 1021 << START << withSkad(48) << "30"
                                 << "320";
    QTest::newRow("CrY 8-7") << 1007 << START << withFormat(cartscope::FMT_CRY_8_7) << "0"
                             << "320";
    QTest::newRow("RGB 8-8-8 G/D") << 1027 << START << withFormat(cartscope::FMT_RGB_8_8_8_GD) << "0"
                                   << "320";
    QTest::newRow("zoom 8X") << 1036 << START << withZoom(8) << "0"
                             << "320";
}

void MainWindowTest::clickChangesTheView()
{
    QFETCH(int, number);
    QFETCH(ViewerState, before);
    QFETCH(ViewerState, after);
    QFETCH(QString, offsetText);
    QFETCH(QString, widthText);

    Session session;
    // Has to come before show(), so that the window opens on this state and its controls start out
    // in agreement with it.
    session.viewer->state = before;
    const auto& window = session.show();

    clickControl(window, number);

    QCOMPARE(session.viewer->state, after);
    QCOMPARE(session.offsetReadout(), offsetText);
    QCOMPARE(session.widthReadout(), widthText);
    // The slider has to follow a width set by a button. The widths in the table lie within 1 to
    // 1024, so the slider can show each of them exactly and the cast loses nothing.
    QCOMPARE(session.slider(control_number::WIDTH_SLIDER)->value(), static_cast<int>(after.width));
}

void MainWindowTest::checkMarksFollowTheState_data()
{
    // The first list is clicked in order; the second names the radio buttons that should be
    // checked afterwards. A full answer has two entries, one for the format and one for the zoom.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<int>>("checked");

    QTest::newRow("at the start") << QList<int>{} << QList<int>{1008, 1030};
    // 1X is checked from the start, so this click changes no zoom, and its mark has to survive
    // both the format change and the click.
    QTest::newRow("PAL 8 BIT, then 1X") << QList<int>{1026, 1030} << QList<int>{1026, 1030};
    QTest::newRow("CrY 8-8 and 16X") << QList<int>{1006, 1037} << QList<int>{1006, 1037};
    // A click on a radio button that is already checked must not clear it, and the format mark
    // beside it stays too.
    QTest::newRow("the checked 2X clicked again") << QList<int>{1031, 1031} << QList<int>{1008, 1031};
    QTest::newRow("a width preset keeps them") << QList<int>{1032, 1019} << QList<int>{1008, 1032};
    QTest::newRow("a format replaces the format") << QList<int>{1009, 1010} << QList<int>{1010, 1030};
}

void MainWindowTest::checkMarksFollowTheState()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, checked);

    Session session;
    const auto& window = session.show();
    for (const int number : clicks)
        clickControl(window, number);

    // Goes through the whole table of check buttons and not just the expected ones, so a mark left
    // behind on a former format or zoom fails as surely as a missing one.
    for (const cartscope::CheckButton& button : cartscope::checkButtons()) {
        auto* radio = control<QRadioButton>(window, button.control);
        QVERIFY(radio != nullptr);
        QVERIFY2(radio->isChecked() == checked.contains(button.control), radio->text().toUtf8().constData());
    }
}

// Sliders

enum class SliderInput { Key, ClickRightOfHandle, DragToEnd };
// Test data columns need a registered metatype, and the macro has to stand at global scope before
// the first addColumn<SliderInput>.
Q_DECLARE_METATYPE(SliderInput)

void MainWindowTest::userSliderMovesApply_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<SliderInput>("input");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<QString>("offsetText");

    // The offset slider spans the decoded ROM: 4 MiB as 16-bit pixels, 6 MiB of pixel bytes.
    const int width = control_number::WIDTH_SLIDER;
    // The offset slider runs from 0 to 100 over 6 MiB, 6291456 bytes, and the result is rounded
    // down. One step is 62914.56, so 62914 or F5C2; a page of ten steps is 629145.6, so 629145 or
    // 99999; the end is 600000.
    const int offset = control_number::OFFSET_SLIDER;
    QTest::newRow("width: Right") << width << SliderInput::Key << int(Qt::Key_Right) << "321"
                                  << "0";
    QTest::newRow("width: Left") << width << SliderInput::Key << int(Qt::Key_Left) << "319"
                                 << "0";
    QTest::newRow("width: End") << width << SliderInput::Key << int(Qt::Key_End) << "1024"
                                << "0";
    QTest::newRow("width: Home") << width << SliderInput::Key << int(Qt::Key_Home) << "1"
                                 << "0";
    // A click in the channel beside the thumb moves by one page, here ten pixels of width: 320 +
    // 10 = 330. The thumb does not jump to the place clicked.
    QTest::newRow("width: click in the channel") << width << SliderInput::ClickRightOfHandle << 0 << "330"
                                                 << "0";
    QTest::newRow("width: drag to the end") << width << SliderInput::DragToEnd << 0 << "1024"
                                            << "0";
    QTest::newRow("offset: Down") << offset << SliderInput::Key << int(Qt::Key_Down) << "320"
                                  << "F5C2";
    QTest::newRow("offset: Page Down") << offset << SliderInput::Key << int(Qt::Key_PageDown) << "320"
                                       << "99999";
    QTest::newRow("offset: End") << offset << SliderInput::Key << int(Qt::Key_End) << "320"
                                 << "600000";
    QTest::newRow("offset: Up at the top") << offset << SliderInput::Key << int(Qt::Key_Up) << "320"
                                           << "0";
    QTest::newRow("offset: drag to the end") << offset << SliderInput::DragToEnd << 0 << "320"
                                             << "600000";
}

void MainWindowTest::userSliderMovesApply()
{
    QFETCH(int, number);
    QFETCH(SliderInput, input);
    QFETCH(int, key);
    QFETCH(QString, widthText);
    QFETCH(QString, offsetText);

    Session session;
    // The expected offsets are fractions of the decoded picture data, so the conversion is run
    // before the window opens and the slider is used.
    session.viewer->make_conv();
    session.show();
    QSlider* slider = session.slider(number);
    QVERIFY(slider != nullptr);

    // Measured before any input, because the thumb moves as soon as the slider does.
    const QRect handle = handleOf(slider);
    // The last pixel at the far end of the slider, level with the middle of the thumb: the right
    // end for the horizontal width slider, the bottom for the vertical offset slider. The -1 keeps
    // the point inside the widget.
    const QPoint end = slider->orientation() == Qt::Horizontal ? QPoint(slider->width() - 1, handle.center().y())
                                                               : QPoint(handle.center().x(), slider->height() - 1);

    switch (input) {
    case SliderInput::Key:
        QTest::keyClick(slider, Qt::Key(key));
        break;
    case SliderInput::ClickRightOfHandle:
        // Twenty pixels beyond the thumb's right edge is clear of the thumb and still in the
        // channel, so the press counts as a page step and not as the start of a drag.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(handle.right() + 20, handle.center().y()));
        break;
    case SliderInput::DragToEnd:
        // A drag has to begin on the thumb, since a press elsewhere would page. The move through
        // the halfway point makes the slider pass an intermediate position, and the expected text
        // shows that the last position is the one that stays.
        QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
        QTest::mouseMove(slider, (handle.center() + end) / 2);
        QTest::mouseMove(slider, end);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
        break;
    }

    QCOMPARE(session.widthReadout(), widthText);
    QCOMPARE(session.offsetReadout(), offsetText);
}

void MainWindowTest::offsetSliderStartsAtTheTop()
{
    // Tells by clicks alone which end of the vertical slider is the minimum. With the minimum at
    // the bottom, as Qt has it by default, both comparisons below would fail.
    Session session;
    session.show();
    QSlider* slider = session.slider(control_number::OFFSET_SLIDER);
    QVERIFY(slider != nullptr);

    // A click near the top end of the channel pages towards 0, one near the bottom towards 100.
    QTest::keyClick(slider, Qt::Key_PageDown);
    // Not the middle of the range but the value after one page step away from 0, which leaves room
    // to move in both directions.
    const int middle = slider->value();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() - 2));
    QVERIFY(slider->value() > middle);
    // Two clicks are needed. With pages of ten the value went 0, 10, then 20 by the click near the
    // bottom. The first click near the top only returns it to 10, which is not below the
    // remembered value; the second reaches 0.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 1));
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 1));
    QVERIFY(slider->value() < middle);
}

void MainWindowTest::widthSliderMovedByTheCoreIsNotApplied_data()
{
    // The second row is the telling one. The slider ends at 1024 and clamps 2000 to it; if that
    // movement were applied like a user's, the state would drop from 2000 to 1024.
    QTest::addColumn<std::uint32_t>("bookmarkWidth");
    QTest::addColumn<int>("sliderPosition");

    QTest::newRow("within the slider") << std::uint32_t{500} << 500;
    QTest::newRow("beyond the slider") << std::uint32_t{2000} << 1024;
}

void MainWindowTest::widthSliderMovedByTheCoreIsNotApplied()
{
    QFETCH(std::uint32_t, bookmarkWidth);
    QFETCH(int, sliderPosition);

    Session session({bookmark("wide", bookmarkWidth)});
    session.show();
    session.clickListRow(0);

    // The slider shows the clamped position, while the state and the readout keep the bookmark's
    // own width. For a width of 500 all three agree.
    QCOMPARE(session.slider(control_number::WIDTH_SLIDER)->value(), sliderPosition);
    QCOMPARE(session.viewer->state.width, bookmarkWidth);
    QCOMPARE(session.widthReadout(), QString::number(bookmarkWidth));
}

// The right mouse button

void MainWindowTest::rightButtonPicksTheWidth_data()
{
    // A right click in the picture sets the width to the clicked column divided by the zoom. Rows
    // that expect 320 are those in which the start width has to stay.
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("onPicture");
    QTest::addColumn<QPoint>("where");  // in the picture's pixels, or in the window's
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<std::uint32_t>("width");

    QTest::newRow("inside") << 1 << true << QPoint(100, 50) << Qt::RightButton << std::uint32_t{100};
    QTest::newRow("last column") << 1 << true << QPoint(639, 239) << Qt::RightButton << std::uint32_t{639};
    // Column 0 would mean a width of 0, so the click is ignored and the width stays 320.
    QTest::newRow("first column") << 1 << true << QPoint(0, 50) << Qt::RightButton << std::uint32_t{320};
    // At zoom 16 a column of the ROM's picture covers 16 columns on screen, so a click at 320
    // gives 320 / 16 = 20.
    QTest::newRow("zoom 16 divides") << 16 << true << QPoint(320, 120) << Qt::RightButton << std::uint32_t{20};
    QTest::newRow("outside the picture") << 1 << false << QPoint(5, 440) << Qt::RightButton << std::uint32_t{320};
    QTest::newRow("left button") << 1 << true << QPoint(100, 50) << Qt::LeftButton << std::uint32_t{320};
}

void MainWindowTest::rightButtonPicksTheWidth()
{
    QFETCH(int, zoom);
    QFETCH(bool, onPicture);
    QFETCH(QPoint, where);
    QFETCH(Qt::MouseButton, button);
    QFETCH(std::uint32_t, width);

    Session session;
    session.viewer->state.zoom = static_cast<std::uint32_t>(zoom);
    auto& window = session.show();
    auto* area = control<cartscope::ui::ViewArea>(window, control_number::VIEW_AREA);
    QVERIFY(area != nullptr);

    // Points on the picture are offset by the top left corner of the contents rectangle, so a
    // frame round the view area does not shift the column. Only a press is sent, without a
    // release: the width has to change on the press already.
    if (onPicture)
        QTest::mousePress(area, button, {}, area->contentsRect().topLeft() + where);
    else
        QTest::mousePress(&window, button, {}, where);

    QCOMPARE(session.viewer->state.width, width);
    QCOMPARE(session.widthReadout(), QString::number(width));
}

// Ending the window

enum class EndAttempt { Escape, CloseRequest, Exit };
Q_DECLARE_METATYPE(EndAttempt)

void MainWindowTest::onlyExitEndsTheWindow_data()
{
    // Esc and a close request are the two usual ways to dismiss a QDialog, and the window has to
    // stay open for both.
    QTest::addColumn<EndAttempt>("attempt");
    QTest::addColumn<bool>("ends");

    QTest::newRow("Esc") << EndAttempt::Escape << false;
    QTest::newRow("close request") << EndAttempt::CloseRequest << false;
    QTest::newRow("EXIT") << EndAttempt::Exit << true;
}

void MainWindowTest::onlyExitEndsTheWindow()
{
    QFETCH(EndAttempt, attempt);
    QFETCH(bool, ends);

    Session session;
    auto& window = session.show();
    switch (attempt) {
    case EndAttempt::Escape:
        QTest::keyClick(&window, Qt::Key_Escape);
        break;
    case EndAttempt::CloseRequest:
        window.close();
        break;
    case EndAttempt::Exit:
        clickControl(window, control_number::EXIT);
        break;
    }

    // Visibility tells whether the dialog ended, as the test shows the window without running a
    // modal loop of its own. For EXIT the result code is checked as well, so being hidden for
    // another reason, or being rejected, does not pass.
    QCOMPARE(window.isVisible(), !ends);
    if (ends)
        QCOMPARE(window.result(), int(QDialog::Accepted));
}

// Enter presses the push button that has the focus, as Space does; anywhere
// else it ends nothing and changes nothing. Nor does Esc.
void MainWindowTest::enterPressesOnlyAFocusedButton_data()
{
    // The expected state matters as much as whether the window ends. A dialog's default button
    // could react to Enter in a text field or a list without closing anything, and a state other
    // than START would reveal that.
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<ViewerState>("after");
    QTest::addColumn<bool>("ends");

    const int list = control_number::BOOKMARK_LIST;
    QTest::newRow("Enter in the offset readout") << 1001 << int(Qt::Key_Return) << START << false;
    QTest::newRow("Enter in the bookmark list") << list << int(Qt::Key_Return) << START << false;
    QTest::newRow("keypad Enter in the bookmark list") << list << int(Qt::Key_Enter) << START << false;
    QTest::newRow("Esc in the bookmark list") << list << int(Qt::Key_Escape) << START << false;
    QTest::newRow("Enter on the width slider") << 1038 << int(Qt::Key_Return) << START << false;
    QTest::newRow("Enter on the offset slider") << 1047 << int(Qt::Key_Return) << START << false;
    // The focused button moves the view by one line, 320 * 3 = 960 bytes, and Enter and Space have
    // to give the same result. START in the rows above shows that Enter on other controls presses
    // no button.
    QTest::newRow("Enter on v LINE v") << 1014 << int(Qt::Key_Return) << withSkad(960) << false;
    QTest::newRow("Space on v LINE v") << 1014 << int(Qt::Key_Space) << withSkad(960) << false;
    QTest::newRow("Enter on EXIT") << 1016 << int(Qt::Key_Return) << START << true;
}

void MainWindowTest::enterPressesOnlyAFocusedButton()
{
    QFETCH(int, focused);
    QFETCH(int, key);
    QFETCH(ViewerState, after);
    QFETCH(bool, ends);

    // The list holds an entry, so Enter has something it could activate. Its width of 64 differs
    // from the 320 of START, so a bookmark applied by mistake would show in the state.
    Session session({bookmark("kept", 64)});
    auto& window = session.show();
    // Keyboard focus belongs to the active window, and activation is settled through the event
    // loop, so the test waits for it before it sets the focus.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* target = control<QWidget>(window, focused);
    QVERIFY(target != nullptr);
    target->setFocus(Qt::TabFocusReason);
    // Makes sure that the control really took the focus. Without this check the rows that expect
    // nothing to happen could pass although the intended control was never focused.
    QCOMPARE(window.focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));

    QCOMPARE(window.isVisible(), !ends);
    QCOMPARE(session.viewer->state, after);
}

// The view area's repaint refreshes the readouts too: after a LOAD, which
// starts the next picture at offset 0, the readout shows 0 with it.
void MainWindowTest::repaintShowsTheOffsetOfThePicture_data()
{
    // Both rows expect offset 0 afterwards. LOAD goes back to the start of the ROM even when its
    // dialog is cancelled, so only the way the dialog is answered differs.
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("LOAD") << false;
    QTest::newRow("cancelled LOAD") << true;
}

void MainWindowTest::repaintShowsTheOffsetOfThePicture()
{
    QFETCH(bool, cancelled);

    Session session;
    session.folder.write(QStringLiteral("tiny.rom"), cartscope::testing::randomBytes(5000, 3));
    auto& window = session.show();
    // Leaves offset 0 first, as otherwise the 0 expected at the end would prove nothing.
    clickControl(window, 1014);  // v LINE v
    QCOMPARE(session.offsetReadout(), QStringLiteral("3C0"));

    // The answer has to be in place before LOAD is clicked: the dialog is modal, so the click does
    // not return until the dialog has been closed.
    const ModalScript script{cancelled ? ModalScript::Answer([](QWidget& modal) {
        if (auto* dialog = qobject_cast<QDialog*>(&modal))
            dialog->reject();
    })
                                       : typeFileName(QStringLiteral("tiny.rom"))};
    clickControl(window, control_number::LOAD);
    QVERIFY(script.finished());

    // The state is already reset when the click returns and is compared at once. The readout is
    // refreshed with the repaint, which comes through the event loop, so it is polled.
    QCOMPARE(session.viewer->state.skad, 0u);
    QTRY_COMPARE(session.offsetReadout(), QStringLiteral("0"));
}

// Every notification of a slider applies its position, moved or not: a click
// on the offset slider's thumb at the top, or Home there, brings the view
// back to offset 0 after the buttons moved it.
enum class StillInput { ClickOnHandle, Home, PageUpAtTheTop };
Q_DECLARE_METATYPE(StillInput)

void MainWindowTest::sliderNotificationsApplyWithoutAMove_data()
{
    // In none of these rows does the slider's value change: it stands at 0 before and after. Qt
    // emits valueChanged only for a change, so a handler tied to that signal alone would miss all
    // three inputs.
    QTest::addColumn<StillInput>("input");

    QTest::newRow("click on the thumb") << StillInput::ClickOnHandle;
    QTest::newRow("Home at the top") << StillInput::Home;
    QTest::newRow("Page Up at the top") << StillInput::PageUpAtTheTop;
}

void MainWindowTest::sliderNotificationsApplyWithoutAMove()
{
    QFETCH(StillInput, input);

    Session session;
    auto& window = session.show();
    // The line button puts the view at 960 while the slider's value still rounds to its top
    // position, so view and slider disagree until the slider is used.
    clickControl(window, 1014);  // v LINE v
    QCOMPARE(session.offsetReadout(), QStringLiteral("3C0"));
    QSlider* slider = session.slider(control_number::OFFSET_SLIDER);
    QVERIFY(slider != nullptr);

    switch (input) {
    case StillInput::ClickOnHandle: {
        QTest::mouseClick(slider, Qt::LeftButton, {}, handleOf(slider).center());
        break;
    }
    case StillInput::Home:
        QTest::keyClick(slider, Qt::Key_Home);
        break;
    case StillInput::PageUpAtTheTop:
        QTest::keyClick(slider, Qt::Key_PageUp);
        break;
    }

    // The first check confirms that the slider did not move. The other two show that its position
    // was applied all the same, bringing the offset from 3C0 back to 0.
    QCOMPARE(slider->value(), 0);
    QCOMPARE(session.viewer->state.skad, 0u);
    QCOMPARE(session.offsetReadout(), QStringLiteral("0"));
}

// Tab visits the template's tab stops in template order, and nothing else:
// the radio buttons are no tab stops.
void MainWindowTest::tabCycleIsTheTemplatesTabStops()
{
    Session session;
    const auto& window = session.show();

    // The expected order is taken from the template itself, so a control added there with TAB_STOP
    // is covered without a change here. Controls carry the object name "control" followed by their
    // number.
    QStringList expected;
    for (const cartscope::ControlTemplate& entry : cartscope::mainWindowTemplate()) {
        if (entry.styles & cartscope::TAB_STOP)
            expected << QStringLiteral("control%1").arg(entry.number);
    }
    QStringList cycle;
    // "control" has seven letters, so mid(7) leaves the number: "control1001" gives 1001. The walk
    // starts at the first tab stop so that both lists begin with the same control.
    QWidget* first = control<QWidget>(window, expected.constFirst().mid(7).toInt());
    QWidget* widget = first;
    // The focus chain is a ring through all the window's widgets, so it is walked until it comes
    // back to the start. The size limit lets one surplus entry into the list, enough to make the
    // comparison fail, and then ends the walk.
    do {
        // The chain also contains labels, radio buttons and inner widgets. Those that Tab would
        // pass over are filtered out the way Qt does it: by focus policy, enabled state and
        // visibility.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() && widget->isVisible())
            cycle << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first && cycle.size() <= expected.size());
    QCOMPARE(cycle, expected);
}

// Each view key, pressed with a push button focused (which would otherwise
// take the arrows to move the focus), does what its button does.
void MainWindowTest::viewKeysRunTheirButtons_data()
{
    // The expected result is not written out but named as the button that should have the same
    // effect. Key and modifiers are stored as int, which needs no further metatype, and are cast
    // back when the key is sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("button");
    QTest::addColumn<ViewerState>("before");

    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    // 96000 bytes are 100 lines of 320 pixels at three bytes each, so a step back by a line or
    // some pixels lands on an ordinary offset and does not wrap below 0.
    const ViewerState moved = withSkad(96000);
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 1034 << START;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 1002 << moved;
    QTest::newRow("Shift+Right") << int(Qt::Key_Right) << shift << 1021 << START;
    QTest::newRow("Shift+Left") << int(Qt::Key_Left) << shift << 1004 << moved;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 1014 << START;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 1005 << moved;
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << shift << 1143 << START;
    QTest::newRow("Shift+Up") << int(Qt::Key_Up) << shift << 1142 << moved;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << 1013 << START;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << 1012 << moved;
    // Zoom goes by doubling, and each row names the button of the step it should reach: + from 1X
    // gives 2X (1031), + from 2X gives 4X (1032), and - from 8X gives 4X too. The modifiers differ
    // because + comes with Shift on some layouts and with the keypad flag on the number block.
    QTest::newRow("+") << int(Qt::Key_Plus) << shift << 1031 << START;
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 1032 << withZoom(2);
    QTest::newRow("-") << int(Qt::Key_Minus) << none << 1032 << withZoom(8);
    QTest::newRow("[") << int(Qt::Key_BracketLeft) << none << 1141 << START;
    QTest::newRow("]") << int(Qt::Key_BracketRight) << none << 1042 << START;
}

void MainWindowTest::viewKeysRunTheirButtons()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, button);
    QFETCH(ViewerState, before);

    // Two independent sessions start from the same state. This one is worked by mouse and serves
    // as the reference for the one worked by key.
    Session byButton;
    byButton.viewer->state = before;
    clickControl(byButton.show(), button);

    Session byKey;
    byKey.viewer->state = before;
    auto& window = byKey.show();
    // LOAD is a plain push button with no arrow key use of its own, so the key has to be caught
    // for the view before Qt moves the focus to a neighbour.
    QWidget* focused = control<QWidget>(window, control_number::LOAD);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(byKey.viewer->state, byButton.viewer->state);
    QCOMPARE(byKey.offsetReadout(), byButton.offsetReadout());
    QCOMPARE(byKey.widthReadout(), byButton.widthReadout());
    // Equal states do not prove that the marks were redrawn, so each format and zoom mark is
    // compared between the two windows as well.
    for (const cartscope::CheckButton& check : cartscope::checkButtons())
        QCOMPARE(control<QRadioButton>(window, check.control)->isChecked(),
                 control<QRadioButton>(*byButton.window, check.control)->isChecked());
}

// The list box keeps its arrows, the sliders theirs, the offset readout its
// Left and Right; a key they do not use still reaches the view.
void MainWindowTest::focusedControlsKeepTheKeysTheyUse()
{
    // The two widths tell the outcomes apart: a key used by the list or the slider changes the
    // width, while one that went to the view would change skad.
    Session session({bookmark("alpha", 100), bookmark("beta", 200)});
    auto& window = session.show();
    session.clickListRow(0);
    QCOMPARE(session.viewer->state.width, 100u);

    QTest::keyClick(session.list(), Qt::Key_Down);
    QCOMPARE(session.viewer->state.width, 200u);  // the next bookmark, not a line down
    QCOMPARE(session.viewer->state.skad, 0u);

    QSlider* width = session.slider(control_number::WIDTH_SLIDER);
    // One step of the slider, 200 to 201. Had the key reached the view, it would have moved skad
    // by one pixel, three bytes, and left the width alone.
    QTest::keyClick(width, Qt::Key_Right);
    QCOMPARE(session.viewer->state.width, 201u);
    QCOMPARE(session.viewer->state.skad, 0u);

    // Right moves the text cursor in the readout, so the view has to stay at offset 0.
    QTest::keyClick(control<QLineEdit>(window, control_number::OFFSET_READOUT), Qt::Key_Right);
    QCOMPARE(session.viewer->state.skad, 0u);

    // A slider has no use for +, so the key is passed on and doubles the zoom from 1 to 2, even
    // though the slider was the control addressed.
    QTest::keyClick(width, Qt::Key_Plus, Qt::ShiftModifier);
    QCOMPARE(session.viewer->state.zoom, 2u);
}

void MainWindowTest::wheelOverTheViewRunsItsButtons_data()
{
    // Qt reports a wheel notch as 120. The times column is the number of button clicks that should
    // have the same effect: three for scrolling, one for zooming.
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("times");

    QTest::newRow("a notch towards the user") << -120 << int(Qt::NoModifier) << 1014 << 3;
    QTest::newRow("a notch away") << 120 << int(Qt::NoModifier) << 1005 << 3;
    QTest::newRow("Shift: pixels") << -120 << int(Qt::ShiftModifier) << 1034 << 3;
    QTest::newRow("Ctrl: zoom") << 120 << int(Qt::ControlModifier) << 1031 << 1;
    // Two notches in one event count in full: 240 / 120 = 2, times 3 lines = 6 clicks.
    QTest::newRow("two notches") << -240 << int(Qt::NoModifier) << 1014 << 6;
    // Less than a notch must not be rounded up to a step. With zero clicks the reference session
    // stays at its start state, so the button number in this row has no effect.
    QTest::newRow("half a notch does nothing yet") << -60 << int(Qt::NoModifier) << 1014 << 0;
}

void MainWindowTest::wheelOverTheViewRunsItsButtons()
{
    QFETCH(int, delta);
    QFETCH(int, modifiers);
    QFETCH(int, button);
    QFETCH(int, times);

    Session byButton;
    // Starting at 96000 gives the upward row room: three lines back is 96000 - 3 * 960 = 93120,
    // with no wrap below 0.
    byButton.viewer->state = withSkad(96000);
    auto& buttons = byButton.show();
    for (int i = 0; i < times; ++i)
        clickControl(buttons, button);

    Session byWheel;
    byWheel.viewer->state = withSkad(96000);
    auto& window = byWheel.show();
    auto* area = control<cartscope::ui::ViewArea>(window, control_number::VIEW_AREA);
    const QPointF inArea = area->rect().center();
    // The notch goes into the angle delta, and the pixel delta is left empty as with an ordinary
    // mouse wheel. The modifiers travel in the event itself, so no key has to be held down for the
    // Shift and Ctrl rows.
    QWheelEvent wheel(inArea, area->mapToGlobal(inArea), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the states can be compared straight away.
    QApplication::sendEvent(area, &wheel);

    QCOMPARE(byWheel.viewer->state, byButton.viewer->state);
    QCOMPARE(byWheel.offsetReadout(), byButton.offsetReadout());
}

// W sets the width that `cartscope-cli widths` ranks first for the view, as
// a width button sets one: here a 100-pixel-wide gradient at offset 0.
void MainWindowTest::wSetsTheWidthTheRowsLineUpAt()
{
    Session session;
    QByteArray rom;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Each channel is scaled to its full range by integer division: red reaches 31 at x =
            // 99, green 63 at y = 79, and blue 31 at x + y = 178. Colours change slowly both ways,
            // so rows look alike only when they are laid out 100 pixels wide.
            const int red = x * 31 / 99, green = y * 63 / 79, blue = (x + y) * 31 / 178;
            // Packs the pixel in the 5-5-6 layout of the start format: red in bits 15 to 11, blue
            // in 10 to 6, green in 5 to 0. The high byte is written first.
            const int word = red << 11 | blue << 6 | green;
            rom.append(static_cast<char>(word >> 8)).append(static_cast<char>(word & 0xFF));
        }
    }
    // The gradient fills 80 * 100 * 2 = 16000 bytes. Random bytes follow it, so the rows that line
    // up are at the start of the ROM, where the view stands.
    rom.append(cartscope::testing::randomBytes(20000, 5));
    session.folder.write(QStringLiteral("gradient.rom"), rom);
    auto& window = session.show();
    window.openRom(session.folder.file(QStringLiteral("gradient.rom")));
    clickControl(window, 1036);  // 8X: the check marks follow the state after W too

    QTest::keyClick(control<QWidget>(window, control_number::LOAD), Qt::Key_W);

    // Polled because the new width need not be there when the key event returns. Once it is, the
    // readout, the slider and the zoom mark are expected to agree with it without further waiting.
    QTRY_COMPARE(session.viewer->state.width, 100u);
    QCOMPARE(session.widthReadout(), QStringLiteral("100"));
    QCOMPARE(session.slider(control_number::WIDTH_SLIDER)->value(), 100);
    QVERIFY(control<QRadioButton>(window, 1036)->isChecked());
}

// A ROM named at start or dropped on the window loads as LOAD loads it,
// without the dialog; one that cannot be read gives LOAD's warning and
// changes nothing.
enum class Opened { ByName, ByDrop };
Q_DECLARE_METATYPE(Opened)

void MainWindowTest::aRomOpenedWithoutTheDialogLoads_data()
{
    // The two unreadable rows fail in different ways: one path does not exist, the other exists
    // but is a folder, which can be dropped like a file.
    QTest::addColumn<Opened>("how");
    QTest::addColumn<bool>("readable");

    QTest::newRow("named") << Opened::ByName << true;
    QTest::newRow("dropped") << Opened::ByDrop << true;
    QTest::newRow("named, missing") << Opened::ByName << false;
    QTest::newRow("dropped, a folder") << Opened::ByDrop << false;
}

void MainWindowTest::aRomOpenedWithoutTheDialogLoads()
{
    QFETCH(Opened, how);
    QFETCH(bool, readable);

    Session session;
    const QByteArray content = cartscope::testing::randomBytes(3000, 11);
    session.folder.write(QStringLiteral("game.rom"), content);
    QVERIFY(QDir(QString::fromStdString(session.folder.path())).mkdir(QStringLiteral("folder.rom")));
    // The readable rows share one file. Otherwise the kind of opening decides which path is used:
    // a missing name for ByName, the folder made above for ByDrop.
    const QString path = session.folder.file(readable                ? QStringLiteral("game.rom")
                                             : how == Opened::ByName ? QStringLiteral("missing.rom")
                                                                     : QStringLiteral("folder.rom"));
    auto& window = session.show();
    // Moves to offset 960 so that success and failure can be told apart: a loaded ROM returns the
    // view to 0, and a failed one has to leave it at 960.
    clickControl(window, 1014);  // v LINE v

    QString message;
    std::vector<ModalScript::Answer> answers;
    // A readable ROM should raise no dialog, so its script holds no answers. The message box is
    // modal, so its answer has to be prepared before the ROM is opened.
    if (!readable)
        answers.push_back(answerMessage(message, QMessageBox::Ok));
    const ModalScript script(std::move(answers));
    if (how == Opened::ByName) {
        window.openRom(path);
    } else {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // In a real drag the drop follows only if the window accepted the drag on entry. The
        // events are sent by hand here, so acceptance has to be checked explicitly. The mime data
        // is passed by pointer and has to outlive both events.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
    }

    QVERIFY(script.finished());
    const auto rom = session.viewer->rom();
    // Compares as many bytes as the file has, so the Viewer's ROM buffer may be longer than the
    // file but not shorter. The cast is needed because char may be signed: byte 0xFF would be -1
    // and not equal to 255.
    const bool loaded = std::equal(content.begin(), content.end(), rom.begin(),
                                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    QCOMPARE(loaded, readable);
    // Unlike a cancelled LOAD dialog, which returns the view to 0, a ROM that cannot be opened
    // this way leaves the offset alone.
    QCOMPARE(session.viewer->state.skad, readable ? 0u : 960u);
    QTRY_COMPARE(session.offsetReadout(), readable ? QStringLiteral("0") : QStringLiteral("3C0"));
    // The warning has to name the path that failed, and the message is printed if it does not.
    if (!readable)
        QVERIFY2(message.contains(path), qPrintable(message));
}

// Bookmarks

void MainWindowTest::bookmarksAreListedSorted_data()
{
    // Labels go in as raw bytes, as the bookmark file holds them, and are compared with the
    // decoded text the list shows.
    QTest::addColumn<QList<QByteArray>>("labels");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("ignoring case") << QList<QByteArray>{"beta", "Alpha", "gamma"}
                                   << QStringList{"Alpha", "beta", "gamma"};
    // When labels differ only in case, byte order decides: "O" (0x4F) comes before "o" (0x6F) and
    // "R" (0x52) before "r" (0x72), which gives ROM, Rom, rom whatever the order in the file.
    QTest::newRow("same letters by bytes")
        << QList<QByteArray>{"rom", "ROM", "Rom"} << QStringList{"ROM", "Rom", "rom"};
    // The accented letter is the bytes C3 89, and C3 is greater than "z" (7A), so the label sorts
    // after "zebra" and not beside "eclair". The literal is split because the "c" that follows
    // would otherwise be read as one more hexadecimal digit of the escape.
    QTest::newRow("UTF-8 shown decoded") << QList<QByteArray>{"zebra",
                                                              "\xc3\x89"
                                                              "clair",
                                                              "eclair"}
                                         << QStringList{"eclair", "zebra", QStringLiteral(u"\u00C9clair")};
}

void MainWindowTest::bookmarksAreListedSorted()
{
    QFETCH(QList<QByteArray>, labels);
    QFETCH(QStringList, listed);

    std::vector<cartscope::book> books;
    for (const QByteArray& label : labels)
        books.push_back(bookmark(label.toStdString(), 64));
    Session session(books);
    session.show();

    QCOMPARE(session.listedLabels(), listed);
}

// The first three values are 0, 1 and 2 and are cast straight to row numbers in the test, so they
// have to stay first and in this order.
enum class Choice { ClickRow0, ClickRow1, ClickRow2, Down, Up, End, RightClickRow1, Preset640 };
Q_DECLARE_METATYPE(Choice)

void MainWindowTest::chosenBookmarkIsApplied_data()
{
    // The choices are made one after the other in the same window, and the final width names the
    // bookmark applied last. 320 means that none was.
    QTest::addColumn<QList<Choice>>("choices");
    QTest::addColumn<std::uint32_t>("width");

    // Listed: "alpha" (100), "beta" (200), then the label that is not UTF-8 (300).
    QTest::newRow("click") << QList<Choice>{Choice::ClickRow1} << std::uint32_t{200};
    QTest::newRow("click, Down") << QList<Choice>{Choice::ClickRow0, Choice::Down} << std::uint32_t{200};
    QTest::newRow("click, Down, Down") << QList<Choice>{Choice::ClickRow0, Choice::Down, Choice::Down}
                                       << std::uint32_t{300};
    QTest::newRow("click, Up at the top") << QList<Choice>{Choice::ClickRow0, Choice::Up} << std::uint32_t{100};
    QTest::newRow("click, End") << QList<Choice>{Choice::ClickRow0, Choice::End} << std::uint32_t{300};
    QTest::newRow("label that is not UTF-8") << QList<Choice>{Choice::ClickRow2} << std::uint32_t{300};
    QTest::newRow("right click chooses nothing") << QList<Choice>{Choice::RightClickRow1} << std::uint32_t{320};
    // The row is still the current one at the second click, so the list reports no change of row.
    // The bookmark has to be applied again nevertheless and turn the preset's 640 back into 200.
    QTest::newRow("the chosen one clicked again after a move")
        << QList<Choice>{Choice::ClickRow1, Choice::Preset640, Choice::ClickRow1} << std::uint32_t{200};
}

void MainWindowTest::chosenBookmarkIsApplied()
{
    QFETCH(QList<Choice>, choices);
    QFETCH(std::uint32_t, width);

    // The byte 0xFF occurs in no valid UTF-8 text, so this label cannot survive a round trip
    // through QString. Choosing it works only if the entry is found by something other than its
    // displayed text. It sorts last, as 0xFF is above the letters.
    cartscope::book odd = bookmark("\xff raw", 300);
    odd.skad = 0x1234;
    odd.format = cartscope::FMT_CRY_8_8;
    odd.zoom = 4;
    Session session({bookmark("beta", 200), odd, bookmark("alpha", 100)});
    const auto& window = session.show();

    for (const Choice choice : choices) {
        switch (choice) {
        case Choice::ClickRow0:
        case Choice::ClickRow1:
        case Choice::ClickRow2:
            session.clickListRow(static_cast<int>(choice));
            break;
        case Choice::Down:
            QTest::keyClick(session.list(), Qt::Key_Down);
            break;
        case Choice::Up:
            QTest::keyClick(session.list(), Qt::Key_Up);
            break;
        case Choice::End:
            QTest::keyClick(session.list(), Qt::Key_End);
            break;
        case Choice::RightClickRow1:
            session.clickListRow(1, Qt::RightButton);
            break;
        case Choice::Preset640:
            clickControl(window, 1019);
            break;
        }
    }

    QCOMPARE(session.viewer->state.width, width);
    QCOMPARE(session.widthReadout(), QString::number(width));
    // The odd one also moves, changes the format and zooms; the check marks follow.
    const bool oddChosen = width == odd.width;
    QCOMPARE(session.offsetReadout(), oddChosen ? QStringLiteral("1234") : QStringLiteral("0"));
    QCOMPARE(control<QRadioButton>(window, 1006)->isChecked(), oddChosen);
    QCOMPARE(control<QRadioButton>(window, 1032)->isChecked(), oddChosen);
}

void MainWindowTest::addedBookmarkIsListed_data()
{
    // The label joins both fields with " - ". Empty fields are accepted and leave just the
    // separator. The expected label is given in bytes because the Viewer stores UTF-8.
    QTest::addColumn<QString>("romName");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("label");

    QTest::newRow("plain") << "Tempest"
                           << "title logo" << QByteArray("Tempest - title logo");
    QTest::newRow("accented") << QStringLiteral(u"Zo\u00EB") << "font" << QByteArray("Zo\xc3\xab - font");
    QTest::newRow("nothing typed") << ""
                                   << "" << QByteArray(" - ");
}

void MainWindowTest::addedBookmarkIsListed()
{
    QFETCH(QString, romName);
    QFETCH(QString, comment);
    QFETCH(QByteArray, label);

    Session session({bookmark("existing", 64)});
    auto& window = session.show();
    // 640 differs from both the start width 320 and the existing bookmark's 64, so it proves that
    // the new bookmark recorded the current view.
    clickControl(window, 1019);  // width 640

    bool firstStartedEmpty = false;
    bool secondStartedEmpty = false;
    {
        // The block ends this script before the next one is created, so the two dialogs are
        // answered by separate scripts.
        const ModalScript script{typeBookmark(romName, comment, firstStartedEmpty)};
        clickControl(window, control_number::ADD_BOOKMARK);
        QVERIFY(script.finished());
    }
    // The dialog forgets what was typed: a second bookmark starts from empty fields.
    {
        const ModalScript script{typeBookmark(QStringLiteral("second"), QString(), secondStartedEmpty)};
        clickControl(window, control_number::ADD_BOOKMARK);
        QVERIFY(script.finished());
    }

    QVERIFY(firstStartedEmpty);
    QVERIFY(secondStartedEmpty);
    QVERIFY(session.listedLabels().contains(QString::fromUtf8(label)));
    const auto& books = session.viewer->bookmarki();
    // Searches the Viewer's own bookmarks by exact bytes. The check above covers the decoded text
    // in the list; this one covers what was stored.
    const auto added =
        std::find_if(books.begin(), books.end(), [&](const cartscope::book& b) { return bytes(b.label) == label; });
    QVERIFY(added != books.end());
    QCOMPARE(added->width, 640u);
}

void MainWindowTest::addingABookmarkKeepsTheView()
{
    // Adding an entry changes the rows while "beta" stays the chosen one. If the list's adjustment
    // were taken for a choice by the user, the view would jump from 640 back to beta's 200.
    Session session({bookmark("beta", 200)});
    auto& window = session.show();
    session.clickListRow(0);
    clickControl(window, 1019);  // width 640, away from the chosen bookmark

    // "aaa" is listed before "beta": the chosen item moves down a row.
    bool startedEmpty = false;
    const ModalScript script{typeBookmark(QStringLiteral("aaa"), QString(), startedEmpty)};
    clickControl(window, control_number::ADD_BOOKMARK);

    QVERIFY(script.finished());
    QCOMPARE(session.viewer->state.width, 640u);
    // The selection has to follow the bookmark and not the row number: "beta" was in row 0 and is
    // in row 1 once "aaa - " stands above it.
    QCOMPARE(session.list()->selectedItems().constFirst()->text(), QStringLiteral("beta"));
}

void MainWindowTest::bookmarksAreSavedOnlyOnRequest_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("saved");

    QTest::newRow("EXIT does not save") << int(control_number::EXIT) << false;
    QTest::newRow("SAVE BOOKMARKS saves") << int(control_number::SAVE_BOOKMARKS) << true;
}

void MainWindowTest::bookmarksAreSavedOnlyOnRequest()
{
    QFETCH(int, number);
    QFETCH(bool, saved);

    // Starts without a bookmark file, so a label found in the file at the end can only have been
    // saved by the button under test.
    Session session;
    auto& window = session.show();
    bool startedEmpty = false;
    const ModalScript script{typeBookmark(QStringLiteral("kept"), QStringLiteral("here"), startedEmpty)};
    clickControl(window, control_number::ADD_BOOKMARK);
    QVERIFY(script.finished());

    clickControl(window, number);

    QStringList inFile;
    // Reads the file back from disk instead of asking the Viewer, which holds the added bookmark
    // in either case. In the EXIT row no file was ever written, and reading it has to give an
    // empty list.
    for (const cartscope::book& b : cartscope::readBookmarksFile(session.folder.path() + "/bookmarks.txt"))
        inFile << QString::fromStdString(b.label);
    QCOMPARE(inFile, saved ? QStringList{"kept - here"} : QStringList{});
}

// Files

void MainWindowTest::loadReadsTheTypedFile_data()
{
    // The file dialog's name filter only limits what is listed; a typed name outside it has to
    // load as well. Relative names are taken from the current folder, which is the session's own.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("typedAbsolute");

    QTest::newRow("name in the filter") << "roms/tiny.jag" << false;
    QTest::newRow("name outside the filter") << "roms/tiny.dat" << false;
    QTest::newRow("absolute path") << "roms/tiny.rom" << true;
}

void MainWindowTest::loadReadsTheTypedFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, typedAbsolute);

    Session session;
    QVERIFY(QDir(QString::fromStdString(session.folder.path())).mkdir(QStringLiteral("roms")));
    const QByteArray content = cartscope::testing::randomBytes(1000, 7);
    session.folder.write(fileName, content);
    auto& window = session.show();

    // Both forms name the same file, one relative to the current folder and one in full, and the
    // rest of the test does not distinguish them.
    const QString typed = typedAbsolute ? session.folder.file(fileName) : fileName;
    const ModalScript script{typeFileName(typed)};
    clickControl(window, control_number::LOAD);

    QVERIFY(script.finished());
    const auto rom = session.viewer->rom();
    // Only the length of the file is compared, as the ROM buffer may be longer. The cast makes
    // bytes above 0x7F compare correctly where char is signed.
    QVERIFY(std::equal(content.begin(), content.end(), rom.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    // The chosen file's folder is the current one now.
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(),
             QFileInfo(session.folder.file(QStringLiteral("roms"))).canonicalFilePath());
}

// SameName and LongerName both put an old shot.bmp in the folder. They differ in what is typed:
// "shot.bmp" itself, or "shot", which becomes that name only when the extension is added.
enum class Existing { None, SameName, LongerName };
Q_DECLARE_METATYPE(Existing)

void MainWindowTest::saveWritesTheSnapshot_data()
{
    // The LongerName rows matter most: the question about replacing has to be asked for the final
    // name "shot.bmp", not for "shot", which does not exist. NoButton stands in the row where no
    // question should come.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Existing>("existing");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("written");

    QTest::newRow("new name gains .bmp") << "shot" << Existing::None << QMessageBox::NoButton << true;
    QTest::newRow("longer name exists, replace") << "shot" << Existing::LongerName << QMessageBox::Yes << true;
    QTest::newRow("longer name exists, keep") << "shot" << Existing::LongerName << QMessageBox::No << false;
    QTest::newRow("typed name exists, replace") << "shot.bmp" << Existing::SameName << QMessageBox::Yes << true;
    QTest::newRow("typed name exists, keep") << "shot.bmp" << Existing::SameName << QMessageBox::No << false;
}

void MainWindowTest::saveWritesTheSnapshot()
{
    QFETCH(QString, typed);
    QFETCH(Existing, existing);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, written);

    Session session;
    const QString target = session.folder.file(QStringLiteral("shot.bmp"));
    if (existing != Existing::None)
        session.folder.write(QStringLiteral("shot.bmp"), "old");
    auto& window = session.show();

    QString question;
    const ModalScript script{typeFileName(typed), answerMessage(question, answer)};
    clickControl(window, control_number::SAVE);

    // The script holds two answers. With no old file the question never appears, its answer is
    // left over and finished() has to be false; a needless question would use it up and fail here.
    QCOMPARE(script.finished(), existing != Existing::None);
    if (existing != Existing::None)
        QVERIFY2(question.contains(QStringLiteral("replace"), Qt::CaseInsensitive), qPrintable(question));
    const QByteArray content = cartscope::testing::readFile(target);
    // A written snapshot starts with "BM", the signature of a BMP file, and has its fixed full
    // size. After the answer No, the old content has to be there unchanged.
    if (written)
        QVERIFY(content.startsWith("BM") && content.size() == qsizetype{cartscope::SNAPSHOT_BYTES});
    else
        QCOMPARE(content, existing == Existing::None ? QByteArray() : QByteArray("old"));
}

void MainWindowTest::fileFailuresAreReported_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("typed");           // in the file dialog, if one comes
    QTest::addColumn<bool>("startFolderIsFile");  // "bookmarks.txt" cannot be written
    QTest::addColumn<QString>("reported");

    // "plain" is a regular file, so nothing can be created below it. Both rows use this to make a
    // write fail in a way that does not depend on access rights.
    QTest::newRow("snapshot into a file taken for a folder")
        << int(control_number::SAVE) << "plain/shot.bmp" << false << "plain/shot.bmp";
    QTest::newRow("bookmarks in a start folder that is a file")
        << int(control_number::SAVE_BOOKMARKS) << "" << true << "plain/bookmarks.txt";
}

void MainWindowTest::fileFailuresAreReported()
{
    QFETCH(int, number);
    QFETCH(QString, typed);
    QFETCH(bool, startFolderIsFile);
    QFETCH(QString, reported);

    // A folder apart from the session's own, declared first so that it outlives the Session whose
    // start folder may lie in it.
    const CurrentTempDir outer;
    const std::string plainFile = outer.write(QStringLiteral("plain"), "not a folder");
    Session session({}, startFolderIsFile ? plainFile : std::string());
    auto& window = session.show();

    QString message;
    // Typed in full because the session's folder is the current one by the time the dialog opens,
    // and a relative name would be looked up there and not in the outer folder.
    const QString typedPath = QDir(QString::fromStdString(outer.path())).filePath(typed);
    std::vector<ModalScript::Answer> answers;
    // SAVE BOOKMARKS opens no file dialog, so its script has to start with the message box. A file
    // name answer in front would be spent on the wrong dialog.
    if (!typed.isEmpty())
        answers.push_back(typeFileName(typedPath));
    answers.push_back(answerMessage(message, QMessageBox::Ok));
    const ModalScript script(std::move(answers));
    clickControl(window, number);

    QVERIFY(script.finished());
    const QString path = QDir(QString::fromStdString(outer.path())).filePath(reported);
    // It is not enough that some warning came: it has to contain the full path that could not be
    // written.
    QVERIFY2(message.contains(path), qPrintable(message));
}

// Layout

void MainWindowTest::labelsFitTheirControls_data()
{
    // Rows hold the position in the template and not the control number, since some controls have
    // no number of their own and could not be told apart by it.
    QTest::addColumn<int>("index");
    const auto controls = cartscope::mainWindowTemplate();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const cartscope::ControlKind kind = controls[i].kind;
        // Limited to the kinds that draw their template label. The std::string supplies the
        // terminating null that newRow needs, and Qt copies the row name, so the temporary may go
        // at the end of the statement.
        if (kind == cartscope::ControlKind::PushButton || kind == cartscope::ControlKind::RadioButton ||
            kind == cartscope::ControlKind::GroupBox || kind == cartscope::ControlKind::StaticText)
            QTest::newRow(std::string(controls[i].label).c_str()) << static_cast<int>(i);
    }
}

void MainWindowTest::labelsFitTheirControls()
{
    QFETCH(int, index);
    const cartscope::ControlTemplate& entry = cartscope::mainWindowTemplate()[static_cast<std::size_t>(index)];

    Session session;
    const auto& window = session.show();
    const QString label = QString::fromUtf8(entry.label.data(), static_cast<qsizetype>(entry.label.size()));
    // A negative number in the template means that there is no control to look up, so the widget
    // is searched for by its label in the loop below.
    QWidget* widget = entry.number >= 0 ? control<QWidget>(window, entry.number) : nullptr;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // Labels carry their caption in the "text" property and group boxes in "title"; a widget
        // without the property yields an empty string. The first match is kept, because widget is
        // no longer null afterwards.
        if (widget == nullptr &&
            (child->property("text").toString() == label || child->property("title").toString() == label))
            widget = child;
    }
    QVERIFY(widget != nullptr);

    // This default serves labels and group boxes. Buttons draw their caption in a smaller area, so
    // the branches below ask the style for it.
    QRect room = widget->contentsRect();
    QString text;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);

        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // A button with a sunken edge loses further room to that edge, so its own label rectangle
        // replaces the one from the style.
        if (auto* edged = qobject_cast<cartscope::ui::SunkenEdgeButton*>(button))
            room = edged->labelRect();
        text = button->text();
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        // The contents rectangle leaves out the round indicator and its spacing. The full widget
        // width would make a caption seem to fit that is in fact cut off.
        room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        text = radio->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        text = group->title();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    }
    // Uses the widget's own font, so a font set on a single control is measured as it is drawn.
    const QFontMetrics metrics(widget->font());
    const QString message = QStringLiteral("%1 needs %2 x %3, has %4 x %5")
                                .arg(text)
                                .arg(metrics.horizontalAdvance(text))
                                .arg(metrics.height())
                                .arg(room.width())
                                .arg(room.height());
    // Width and height are checked apart, but the same message with both sizes is printed for
    // either, so a failure shows how many pixels are missing.
    QVERIFY2(metrics.horizontalAdvance(text) <= room.width(), qPrintable(message));
    QVERIFY2(metrics.height() <= room.height(), qPrintable(message));
}

// The navigation and width buttons sit in a sunken edge; the six action
// buttons do not.
void MainWindowTest::navigationButtonsHaveASunkenEdge()
{
    Session session;
    const auto& window = session.show();
    int edged = 0;
    for (const cartscope::ControlTemplate& entry : cartscope::mainWindowTemplate()) {
        if (entry.kind != cartscope::ControlKind::PushButton)
            continue;
        auto* button = control<QPushButton>(window, entry.number);
        QVERIFY(button != nullptr);
        const bool hasEdge = qobject_cast<cartscope::ui::SunkenEdgeButton*>(button) != nullptr;
        // Checks both directions: a button flagged in the template has to be of the edged class,
        // and one without the flag must not be.
        QVERIFY2(hasEdge == ((entry.styles & cartscope::SUNKEN_EDGE) != 0), qPrintable(button->text()));
        edged += hasEdge ? 1 : 0;
    }
    // Rows 26 to 49 inclusive are 49 - 26 + 1 = 24 buttons. The comparison in the loop takes its
    // expectation from the template, so a flag lost there would go unnoticed without this fixed
    // count.
    QCOMPARE(edged, 24);  // template rows 26 to 49
}

// Supplies main() with the QApplication that widgets need and runs the slots of the test class.
// The .moc include has to follow the class declaration, as it defines the meta-object code for the
// Q_OBJECT in it.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
