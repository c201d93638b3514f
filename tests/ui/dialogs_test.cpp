// The splash, "ABOUT" and "ADD BOOKMARK": what ends them, and where they appear.

#include <memory>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include "ui/about_dialog.h"
#include "ui/add_bookmark_dialog.h"
#include "ui/dialog_builder.h"
#include "ui/main_window.h"
#include "ui/splash_dialog.h"
#include "ui_test_support.h"
#include "viewer/view_keys.h"
#include "viewer/viewer.h"

using cartscope::testing::CurrentTempDir;
using cartscope::testing::ModalScript;

namespace {

enum class Kind { Splash, About, AddBookmark };

// Ways a user may try to end a dialog. The table below pairs them with dialogs and says whether
// the dialog must end.
enum class Input {
    Escape,
    Enter,
    CloseRequest,
    RightClick,
    LeftPress,
    LeftReleaseOutside,
    LeftClick,
    LeftClickOnBorder,
    DefaultButtonClick,
    EnterInSecondField,
};

std::unique_ptr<QDialog> makeDialog(Kind kind, QWidget* parent)
{
    switch (kind) {
    case Kind::Splash:
        return std::make_unique<cartscope::ui::SplashDialog>(parent);
    case Kind::About:
        return std::make_unique<cartscope::ui::AboutDialog>(parent);
    case Kind::AddBookmark:
        return std::make_unique<cartscope::ui::AddBookmarkDialog>(parent);
    }
    return nullptr;
}

void give(Input input, QDialog& dialog)
{
    const QPoint middle = dialog.rect().center();
    switch (input) {
    case Input::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case Input::Enter:
        QTest::keyClick(&dialog, Qt::Key_Return);
        break;
    case Input::CloseRequest:
        // Asks through a close event, which the dialog can refuse.
        dialog.close();
        break;
    case Input::RightClick:
        QTest::mouseClick(&dialog, Qt::RightButton, {}, middle);
        break;
    case Input::LeftPress:
        // The release is left out on purpose: a press alone is one of the cases.
        QTest::mousePress(&dialog, Qt::LeftButton, {}, middle);
        break;
    case Input::LeftReleaseOutside:
        QTest::mousePress(&dialog, Qt::LeftButton, {}, middle);
        // Pressed inside, released 10 pixels past the right edge: the dialog still gets both
        // events and must judge the release by its position.
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(dialog.width() + 10, middle.y()));
        break;
    case Input::LeftClick:
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, middle);
        break;
    case Input::LeftClickOnBorder:
        // One pixel in from the left is still inside the widget, so the dialog itself receives
        // this click.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(1, middle.y()));
        break;
    case Input::DefaultButtonClick:
        // Without a default button nothing is clicked and the dialog stays up, which fails the
        // rows that expect it to end.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->isDefault())
                QTest::mouseClick(button, Qt::LeftButton);
        }
        break;
    case Input::EnterInSecondField:
        if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("field1002")))
            QTest::keyClick(field, Qt::Key_Return);
        break;
    }
}

}  // namespace

// Lets the enums be columns of Qt Test's data tables, which store values by metatype.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Input)

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for every row made by the slot of the same name with _data added.
    void onlyTheirOwnWayEndsThem_data();
    void onlyTheirOwnWayEndsThem();
    void appearCentredOnThePointer_data();
    void appearCentredOnThePointer();
    void addBookmarkAppearsAtTheMainWindowsCorner();
    void smallDialogsFollowTheirTemplates_data();
    void smallDialogsFollowTheirTemplates();
    void aboutShowsTheKeysOfTheKeyTable();
};

void DialogsTest::onlyTheirOwnWayEndsThem_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("ends");

    // The splash is expected to end only on the last of these rows, a left press and release both
    // in its middle; the mouse rows before it vary the button, the release or the place.
    QTest::newRow("splash: Esc") << Kind::Splash << Input::Escape << false;
    QTest::newRow("splash: Enter") << Kind::Splash << Input::Enter << false;
    QTest::newRow("splash: close request") << Kind::Splash << Input::CloseRequest << false;
    QTest::newRow("splash: right click") << Kind::Splash << Input::RightClick << false;
    QTest::newRow("splash: left press") << Kind::Splash << Input::LeftPress << false;
    QTest::newRow("splash: left release elsewhere") << Kind::Splash << Input::LeftReleaseOutside << false;
    QTest::newRow("splash: left click on its border") << Kind::Splash << Input::LeftClickOnBorder << false;
    QTest::newRow("splash: left click") << Kind::Splash << Input::LeftClick << true;

    QTest::newRow("about: Esc") << Kind::About << Input::Escape << false;
    QTest::newRow("about: close request") << Kind::About << Input::CloseRequest << false;
    QTest::newRow("about: click outside CONTINUE") << Kind::About << Input::LeftClick << false;
    QTest::newRow("about: Enter") << Kind::About << Input::Enter << true;
    QTest::newRow("about: CONTINUE") << Kind::About << Input::DefaultButtonClick << true;

    QTest::newRow("add bookmark: Esc") << Kind::AddBookmark << Input::Escape << false;
    QTest::newRow("add bookmark: close request") << Kind::AddBookmark << Input::CloseRequest << false;
    QTest::newRow("add bookmark: Enter in a field") << Kind::AddBookmark << Input::EnterInSecondField << true;
    QTest::newRow("add bookmark: OK") << Kind::AddBookmark << Input::DefaultButtonClick << true;
}

void DialogsTest::onlyTheirOwnWayEndsThem()
{
    QFETCH(Kind, kind);
    QFETCH(Input, input);
    QFETCH(bool, ends);

    const std::unique_ptr<QDialog> dialog = makeDialog(kind, nullptr);
    bool wasModal = false;
    bool endedByInput = false;
    // exec() returns only when the dialog has ended, so the input must come from a script set up
    // beforehand, which is handed the modal widget.
    const ModalScript script{[&](QWidget& modal) {
        wasModal = &modal == dialog.get();
        give(input, *dialog);
        // Must be read before done(), which hides the dialog as well and would make every input
        // look as if it had ended it.
        endedByInput = !dialog->isVisible();
        if (!endedByInput)
            dialog->done(QDialog::Rejected);  // so that the test goes on
    }};
    dialog->exec();

    // Had the script not run, endedByInput would still be false and the rows expecting false would
    // prove nothing, so these checks come first.
    QVERIFY(script.finished());
    QVERIFY(wasModal);
    QCOMPARE(endedByInput, ends);
}

// Separate from Kind because the main window is not built by makeDialog; the add-bookmark dialog
// is missing because its place follows the main window, which has its own test.
enum class Shown { Splash, About, MainWindow };
Q_DECLARE_METATYPE(Shown)

void DialogsTest::appearCentredOnThePointer_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<QPoint>("pointer");  // from the screen's centre
    QTest::addColumn<bool>("centred");

    QTest::newRow("splash") << Shown::Splash << QPoint(-30, 20) << true;
    QTest::newRow("about") << Shown::About << QPoint(25, -15) << true;
    QTest::newRow("main window") << Shown::MainWindow << QPoint(10, 5) << true;
    // An offset this large is clamped to 2 pixels inside a screen corner, where a centred window
    // would hang over the edge; these rows ask only that the window stay on the screen.
    QTest::newRow("splash near a corner") << Shown::Splash << QPoint(-10000, -10000) << false;
    QTest::newRow("main window near a corner") << Shown::MainWindow << QPoint(10000, 10000) << false;
}

void DialogsTest::appearCentredOnThePointer()
{
    QFETCH(Shown, shown);
    QFETCH(QPoint, pointer);
    QFETCH(bool, centred);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // With an available area of 1920x1080 at 0,0 the centre is 959,539: the offset -30,20 gives
    // 929,559, while -10000,-10000 is held at 2,2.
    const QPoint at(std::clamp(screen.center().x() + pointer.x(), screen.left() + 2, screen.right() - 2),
                    std::clamp(screen.center().y() + pointer.y(), screen.top() + 2, screen.bottom() - 2));
    QCursor::setPos(at);
    // Some platforms do not let a program move the pointer; checking here keeps that from looking
    // like a misplaced window.
    QCOMPARE(QCursor::pos(), at);

    // The order of these declarations matters: the window is destroyed first, then the viewer it
    // was built on, and the folder last.
    const CurrentTempDir folder;
    cartscope::Viewer viewer(folder.path());
    std::unique_ptr<QWidget> window;
    switch (shown) {
    case Shown::Splash:
        window = std::make_unique<cartscope::ui::SplashDialog>();
        break;
    case Shown::About:
        window = std::make_unique<cartscope::ui::AboutDialog>();
        break;
    case Shown::MainWindow:
        window = std::make_unique<cartscope::ui::MainWindow>(viewer);
        break;
    }
    window->show();

    // The fit on the screen is judged with the window frame included, the centring below without
    // it.
    const QRect placed = window->frameGeometry();
    QVERIFY2(
        screen.contains(placed),
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    // QRect rounds its centre down for even sizes (pixels 0 to 199 give 99), hence the tolerance:
    // one pixel over both axes together, not one on each.
    if (centred)
        QVERIFY((window->geometry().center() - at).manhattanLength() <= 1);
}

void DialogsTest::addBookmarkAppearsAtTheMainWindowsCorner()
{
    const CurrentTempDir folder;
    cartscope::Viewer viewer(folder.path());
    cartscope::ui::MainWindow window(viewer);
    window.show();
    // Moved after showing, so the dialog has to follow the window's present place and not the one
    // where it opened.
    window.move(40, 30);

    QPoint where;
    const ModalScript script{[&](QWidget& modal) {
        where = modal.pos();
        // Pressing the default button ends the dialog, which lets askBookmarkTexts return; the
        // texts it returns play no part here.
        give(Input::DefaultButtonClick, static_cast<QDialog&>(modal));
    }};
    window.askBookmarkTexts();

    QVERIFY(script.finished());
    // mapToGlobal gives the corner of the client area, below a title bar if there is one, so this
    // is not the same as window.pos().
    QCOMPARE(where, window.mapToGlobal(QPoint(0, 0)));
}

// The About box and the add-bookmark dialog are laid out by their templates,
// in the dialog units of their own fonts: their size, each control's place,
// captions centred where the template centres them, and the control that
// has the focus when they open.
void DialogsTest::smallDialogsFollowTheirTemplates_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("focused");

    QTest::newRow("about") << Kind::About << "control1044";
    QTest::newRow("add bookmark") << Kind::AddBookmark << "control1045";
}

// Builds the dialog, then finds the widget for each control of its template and compares the
// widget's place with the pixel rectangle worked out from the template.
void DialogsTest::smallDialogsFollowTheirTemplates()
{
    QFETCH(Kind, kind);
    QFETCH(QString, focused);

    // Any kind but About is measured against the add-bookmark template, so a row for another
    // dialog needs a case of its own here.
    const cartscope::DialogTemplate& layout =
        kind == Kind::About ? cartscope::aboutTemplate() : cartscope::addBookmarkTemplate();
    const std::unique_ptr<QDialog> dialog = makeDialog(kind, nullptr);
    dialog->show();

    // The About box has no window frame and draws its edge inside its client area.
    const QSize client = cartscope::ui::pixelSize(layout);
    // Half of what the dialog has beyond the template's size is its edge: a 204x154 dialog around
    // a 200x150 layout gives 2,2. The edge must be equally wide both ways and at most 4 pixels.
    const QPoint origin((dialog->width() - client.width()) / 2, (dialog->height() - client.height()) / 2);
    QVERIFY(origin.x() >= 0 && origin.x() <= 4 && origin.y() == origin.x());
    // The sides may differ by less than a fifth of the width: 200x170 passes (150 < 200), 200x160
    // does not (200 < 200).
    if (kind == Kind::About)
        QVERIFY2(std::abs(client.width() - client.height()) * 5 < client.width(), "the About box is nearly square");

    for (const cartscope::ControlTemplate& control : layout.controls) {
        const QString label = QString::fromUtf8(control.label.data(), static_cast<qsizetype>(control.label.size()));
        const QRect expected = cartscope::ui::pixelRect(control, layout.fontPoints).translated(origin);
        QWidget* widget = nullptr;
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            // Control 1044 is looked for as "control1044" or "field1044". A negative number names
            // no widget, so such a control is found by its text; if several children match, the
            // last one is compared.
            const bool numbered = child->objectName() == QStringLiteral("control%1").arg(control.number) ||
                                  child->objectName() == QStringLiteral("field%1").arg(control.number);
            if (control.number >= 0 ? numbered : child->property("text").toString() == label)
                widget = child;
        }
        QVERIFY2(widget != nullptr, qPrintable(label));
        if (control.kind == cartscope::ControlKind::StaticText) {
            // A caption's widget may be larger than its template rectangle as long as it covers it
            // and shares its centre; that leaves room for a wider font, and the text must then
            // fit. Other controls must match exactly.
            QCOMPARE(widget->geometry().center(), expected.center());
            QVERIFY(widget->geometry().contains(expected));
            const QFontMetrics metrics(widget->font());
            QVERIFY2(metrics.horizontalAdvance(label) <= widget->width(), qPrintable(label));
        } else {
            QCOMPARE(widget->geometry(), expected);
        }
    }
    // Checked on the shown dialog without any input before it, so this is the focus the user meets
    // on opening.
    QCOMPARE(dialog->focusWidget()->objectName(), focused);
}

// "KEYS" in the About box lists every key binding in the words of the
// buttons it presses, and closing the list leaves the About box up.
void DialogsTest::aboutShowsTheKeysOfTheKeyTable()
{
    // Shown with show() and not exec(), so the box does not block and the script below deals with
    // the list that the button opens.
    cartscope::ui::AboutDialog about;
    about.show();
    auto* keys = about.findChild<QPushButton*>(QStringLiteral("keysButton"));
    QVERIFY(keys != nullptr);
    QVERIFY(about.rect().contains(keys->geometry()));
    // Clear of the template's buttons and texts (the raised edge frames them all).
    for (QWidget* child : about.findChildren<QWidget*>())
        if (child != keys && child->parentWidget() == &about && child->geometry() != about.rect())
            QVERIFY2(!child->geometry().intersects(keys->geometry()), qPrintable(child->property("text").toString()));
    QCOMPARE(about.focusWidget()->objectName(), QStringLiteral("control1044"));

    QStringList keyColumn, actionColumn;
    // The texts are copied while the list is open, because Esc closes it before the checks run. If
    // no list is found the columns stay empty and the size check below fails.
    ModalScript script({[&](QWidget& modal) {
        auto* list = modal.findChild<QTableWidget*>(QStringLiteral("keyList"));
        if (list != nullptr) {
            for (int row = 0; row < list->rowCount(); ++row) {
                keyColumn << list->item(row, 0)->text();
                actionColumn << list->item(row, 1)->text();
            }
        }
        QTest::keyClick(&modal, Qt::Key_Escape);
    }});
    QTest::mouseClick(keys, Qt::LeftButton);
    QVERIFY(script.finished());
    // Esc must end only the list. result() is 0 both for a dialog not yet ended and for a rejected
    // one, so visibility has to be checked too.
    QVERIFY(about.isVisible());
    QCOMPARE(about.result(), 0);

    const auto bindings = cartscope::keyBindings();
    // The list must have rows beyond the key table, such as the one for the wheel; this also keeps
    // the row lookups below in range.
    QVERIFY(keyColumn.size() > static_cast<qsizetype>(bindings.size()));
    // Row i must describe binding i, so the list has to keep the table's order and put its further
    // rows after it.
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const int row = static_cast<int>(i);
        // Works both ways: a binding with shift needs the prefix, and one without must not have
        // it.
        QCOMPARE(keyColumn[row].startsWith(QStringLiteral("Shift+")), bindings[i].shift);
        // A binding with command 0 presses no button, so there is no label to look for and its row
        // must speak of zoom.
        if (bindings[i].command != 0) {
            const cartscope::ControlTemplate* button = cartscope::findControl(bindings[i].command);
            QVERIFY(button != nullptr);
            QVERIFY2(actionColumn[row].contains(
                         QString::fromUtf8(button->label.data(), static_cast<qsizetype>(button->label.size()))),
                     qPrintable(actionColumn[row]));
        } else {
            QVERIFY2(actionColumn[row].contains(QStringLiteral("zoom")), qPrintable(actionColumn[row]));
        }
    }
    for (const QString& wanted : {QStringLiteral("Wheel"), QStringLiteral("W"), QStringLiteral("F3")})
        QVERIFY2(keyColumn.filter(wanted).size() > 0, qPrintable(wanted));
}

// The test class is declared in this source file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
