// The Pictures window: what it lists, applying a row, cancelling, a new
// ROM, the suggested widths, and view buttons pressed while it searches.

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "scan/image_scan.h"
#include "ui/main_window.h"
#include "ui/pictures_window.h"
#include "ui_test_support.h"
#include "viewer/viewer.h"

using cartscope::testing::control;
using cartscope::testing::CurrentTempDir;

namespace {

// A 200 x 120 gradient in RGB 5-5-6 after a little noise, then noise.
QByteArray gradientRom()
{
    // The ROM is 84000 bytes: 6000 of noise, 200 * 120 * 2 = 48000 of picture, then 30000 of
    // noise. The fixed seeds make it the same in every run, so the pixels begin at byte 6000,
    // which suggestedWidthsSetTheWidth relies on.
    QByteArray rom = cartscope::testing::randomBytes(6000, 3);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The divisors keep the channels in range: red reaches 31 at x = 199 and green 63 at y
            // = 119, while blue stops at 437 * 31 / 438 = 30.
            const int red = x * 31 / 199, green = y * 63 / 119, blue = (x + 2 * y) * 31 / 438;
            // Red takes the top five bits, blue the next five and green the low six, stored high
            // byte first. The last pixel is 31 << 11 | 30 << 6 | 63 = 0xFFBF, written as FF BF.
            const int word = red << 11 | blue << 6 | green;
            rom.append(static_cast<char>(word >> 8)).append(static_cast<char>(word & 0xFF));
        }
    }
    return rom.append(cartscope::testing::randomBytes(30000, 4));
}

// 4 MiB of noise with the gradient in its middle: a scan long enough to be
// stopped half way.
QByteArray largeRom()
{
    constexpr qsizetype LARGE_ROM_BYTES = 4 * 1024 * 1024;
    QByteArray rom = cartscope::testing::randomBytes(LARGE_ROM_BYTES, 5);
    const QByteArray picture = gradientRom();
    // As many bytes are taken out as are put in, so the ROM stays at exactly 4 MiB. The inserted
    // block brings its own 6000 bytes of noise, so the pixels start 6000 bytes past the middle.
    rom.replace(LARGE_ROM_BYTES / 2, picture.size(), picture);
    return rom;
}

// One running program per test: a temporary folder, a viewer and a shown main window with a ROM
// already loaded. The Pictures window is not opened here; tests do that themselves, because the
// search starts with it.
class Session {
public:
    explicit Session(const QByteArray& rom = gradientRom())
    {
        viewer = std::make_unique<cartscope::Viewer>(folder.path());
        window = std::make_unique<cartscope::ui::MainWindow>(*viewer);
        window->show();
        load(rom);
    }

    // Rewrites the same file name, so a second call hands the window new content under an
    // unchanged path. That is how the tests bring in another ROM.
    void load(const QByteArray& content)
    {
        folder.write(QStringLiteral("game.rom"), content);
        window->openRom(folder.file(QStringLiteral("game.rom")));
    }

    // Dereferences the pointer as it comes, so the Pictures window has to exist: call this, and
    // the helpers built on it, after F3 or showPictures.
    cartscope::ui::PicturesWindow& pictures() const { return *window->picturesWindow(); }
    QTableWidget* table() const { return pictures().findChild<QTableWidget*>(QStringLiteral("pictureList")); }
    QProgressBar* bar() const { return pictures().findChild<QProgressBar*>(QStringLiteral("searchProgress")); }
    QPushButton* cancelButton() const
    {
        // The button is looked up by its caption, so a changed caption gives nullptr here.
        for (QPushButton* button : pictures().findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Cancel"))
                return button;
        return nullptr;
    }

    // What `cartscope-cli scan` prints for the loaded ROM.
    std::vector<cartscope::ImageHit> cliScan() const
    {
        // Scans synchronously in the calling thread, without the Pictures window, which gives the
        // tests an independent result to hold its list against.
        return cartscope::scanImages(cartscope::scannedPart(viewer->rom()));
    }

    // Order matters: members are destroyed in reverse, so the window goes before the viewer it was
    // built on, and the folder goes last.
    CurrentTempDir folder;
    std::unique_ptr<cartscope::Viewer> viewer;
    std::unique_ptr<cartscope::ui::MainWindow> window;
};

// Two hits count as the same picture when position, format, width and row count agree.
bool sameHit(const cartscope::ImageHit& a, const cartscope::ImageHit& b)
{
    return a.skad == b.skad && a.format == b.format && a.width == b.width && a.rows == b.rows;
}

// Two minutes is only an upper bound: the waiting macros return as soon as their condition holds,
// so a passing test does not pay for it.
constexpr int SEARCH_TIMEOUT_MS = 120000;

}  // namespace

// Qt Test runs the private slots as tests, with the _data slot supplying the rows for its
// namesake. Each test builds its own Session, so no state passes from one to the next.
class PicturesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void f3ListsWhatTheScanPrintsInItsOrder();
    void enterShowsTheRowKeepingTheZoom();
    void cancelledSearchListsNothing();
    void aNewRomClearsTheList();
    void suggestedWidthsSetTheWidth();
    void noWidthsAreSuggestedInAFill();
    void viewButtonsWhileItSearchesLoseNothing();
    void theBarMovesToItsEnd();
    void stoppingALargeScanEndsItsThread_data();
    void stoppingALargeScanEndsItsThread();
    void buttonsPressedAsTheBarMovesAllCount();
};

void PicturesWindowTest::f3ListsWhatTheScanPrintsInItsOrder()
{
    Session session;
    // Qt matches window shortcuts against the active window, so the key press has to wait until
    // activation has really happened.
    session.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(session.window.get()));
    QTest::keyClick(session.window.get(), Qt::Key_F3);
    QVERIFY(session.window->picturesWindow() != nullptr);
    QVERIFY(session.pictures().isVisible());
    QCOMPARE(session.pictures().windowTitle(), QStringLiteral("Pictures"));
    QTRY_VERIFY_WITH_TIMEOUT(!session.pictures().searching(), SEARCH_TIMEOUT_MS);

    const auto printed = session.cliScan();
    const auto& listed = session.pictures().listed();
    QVERIFY(!printed.empty());
    // The window may list more than the scan prints, but the printed hits must come first and in
    // the same order. This check also keeps listed[i] in range in the loop below.
    QVERIFY(listed.size() >= printed.size());
    for (std::size_t i = 0; i < printed.size(); ++i)
        QVERIFY2(sameHit(listed[i].hit, printed[i]), qPrintable(QString::number(i)));
    QCOMPARE(session.table()->rowCount(), static_cast<int>(listed.size()));
    QVERIFY(!listed.front().thumbnail.isNull());
    // The thumbnail has one pixel per picture column, not a scaled width.
    QCOMPARE(listed.front().thumbnail.width(), static_cast<int>(listed.front().hit.width));
}

void PicturesWindowTest::enterShowsTheRowKeepingTheZoom()
{
    Session session;
    session.viewer->state.zoom = 4;
    session.window->showPictures();
    QTRY_VERIFY_WITH_TIMEOUT(!session.pictures().searching(), SEARCH_TIMEOUT_MS);
    QVERIFY(!session.pictures().listed().empty());
    // A copy, so the comparisons below do not depend on the list staying untouched while the row
    // is applied.
    const cartscope::ImageHit hit = session.pictures().listed().front().hit;

    // Row 0 of the table stands for the front of listed(). Return goes to the table itself and
    // acts on its current row.
    session.table()->setCurrentCell(0, 1);
    QTest::keyClick(session.table(), Qt::Key_Return);

    QCOMPARE(session.viewer->state.skad, hit.skad);
    QCOMPARE(session.viewer->state.width, hit.width);
    QCOMPARE(session.viewer->state.format, hit.format);
    // Position, width and format come from the hit; the zoom set before the search must survive,
    // both in the state and in the main window's button.
    QCOMPARE(session.viewer->state.zoom, 4u);
    QVERIFY(control<QRadioButton>(*session.window, 1032)->isChecked());  // 4X
}

void PicturesWindowTest::cancelledSearchListsNothing()
{
    Session session;
    session.window->showPictures();
    QPushButton* cancel = nullptr;
    // The search is already under way when showPictures returns, so there is something to cancel
    // without waiting.
    QVERIFY(session.pictures().searching());
    for (QPushButton* button : session.pictures().findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    QVERIFY(cancel != nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // No wait here: the click is handled before mouseClick returns, and the search must count as
    // over at once.
    QVERIFY(!session.pictures().searching());
    // However long the scan goes on, its results are dropped.
    QTest::qWait(3000);
    QVERIFY(session.pictures().listed().empty());
    QCOMPARE(session.table()->rowCount(), 0);
}

void PicturesWindowTest::aNewRomClearsTheList()
{
    Session session;
    session.window->showPictures();
    QTRY_VERIFY_WITH_TIMEOUT(!session.pictures().searching(), SEARCH_TIMEOUT_MS);
    // Without this check an empty list after the load would prove nothing.
    QVERIFY(!session.pictures().listed().empty());

    session.load(cartscope::testing::randomBytes(5000, 9));

    // Checked without waiting, since the list has to be emptied during the load itself and not by
    // some later event.
    QVERIFY(session.pictures().listed().empty());
    QCOMPARE(session.table()->rowCount(), 0);
}

void PicturesWindowTest::suggestedWidthsSetTheWidth()
{
    Session session;
    // The noise before the gradient is 6000 / 2 = 3000 two-byte pixels, and 3000 * 3 = 9000 is the
    // position. The view and rankWidths below must be given the same format and position, or the
    // two rankings would not be comparable.
    session.viewer->applyFoundView(cartscope::FMT_RGB_5_5_6, 320, 6000 / 2 * 3);
    session.window->showPictures();
    const auto ranked = cartscope::rankWidths(session.viewer->rom(), cartscope::FMT_RGB_5_5_6, 6000 / 2 * 3);
    QVERIFY(ranked.size() > 1);
    // Button numbers lag the ranking by one: suggestedWidth0 offers ranked[1], the second best.
    // Hence the check above that there are at least two entries.
    auto* second = session.pictures().findChild<QPushButton*>(QStringLiteral("suggestedWidth0"));
    QVERIFY(second != nullptr);
    // The caption may be filled in after the window is shown, so it is polled. Clicking before it
    // is there would test nothing.
    QTRY_COMPARE(second->text(), QString::number(ranked[1].width));

    QTest::mouseClick(second, Qt::LeftButton);

    QCOMPARE(session.viewer->state.width, ranked[1].width);
}

// In a fill no width lines up better than another: none is offered.
void PicturesWindowTest::noWidthsAreSuggestedInAFill()
{
    Session session(QByteArray(65536, '\x00'));
    session.window->showPictures();
    // The five buttons exist even with nothing to offer; they then show a dash and are disabled.
    for (int i = 0; i < 5; ++i) {
        auto* button = session.pictures().findChild<QPushButton*>(QStringLiteral("suggestedWidth%1").arg(i));
        QVERIFY(button != nullptr);
        QTRY_COMPARE(button->text(), QStringLiteral("–"));
        QVERIFY(!button->isEnabled());
    }
}

// The search scans a copy of the ROM: buttons pressed meanwhile act at once,
// and what it lists afterwards is what the scan of that ROM gives.
void PicturesWindowTest::viewButtonsWhileItSearchesLoseNothing()
{
    Session session;
    session.window->showPictures();
    QVERIFY(session.pictures().searching());
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(control<QAbstractButton>(*session.window, 1014), Qt::LeftButton);  // v LINE v
    QTest::mouseClick(control<QAbstractButton>(*session.window, 1028), Qt::LeftButton);      // 64
    // Five presses of 960 each from position 0 give 4800, and the width button pressed afterwards
    // must leave that position alone.
    QCOMPARE(session.viewer->state.skad, 5u * 960u);
    QCOMPARE(session.viewer->state.width, 64u);

    QTRY_VERIFY_WITH_TIMEOUT(!session.pictures().searching(), SEARCH_TIMEOUT_MS);
    const auto printed = session.cliScan();
    QVERIFY(!printed.empty());
    QVERIFY(sameHit(session.pictures().listed().front().hit, printed.front()));
    // Checked again because the end of the search must not move the view either.
    QCOMPARE(session.viewer->state.skad, 5u * 960u);
}

void PicturesWindowTest::theBarMovesToItsEnd()
{
    Session session;
    session.window->showPictures();
    QVERIFY(session.bar() != nullptr);
    QVERIFY(session.bar()->isVisible());
    QCOMPARE(session.bar()->value(), 0);
    // Attached after the value is seen to be 0 and before the wait below runs the event loop, so
    // the later moves are recorded.
    QSignalSpy moves(session.bar(), &QProgressBar::valueChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!session.pictures().searching(), SEARCH_TIMEOUT_MS);

    QVERIFY(!moves.isEmpty());
    int previous = 0;
    for (const QList<QVariant>& move : moves) {
        // The bar may not step back, which also rules out a reset to 0 once the search is over.
        // After the loop, previous holds the last value shown.
        QVERIFY(move.front().toInt() >= previous);
        previous = move.front().toInt();
    }
    QCOMPARE(previous, cartscope::ui::PicturesWindow::PROGRESS_STEPS);
    QVERIFY(!session.bar()->isVisible());
    QVERIFY(!session.pictures().listed().empty());
}

// Each way of stopping a search of a large ROM half way: its thread ends
// before the scan's end, nothing is listed, and the view is as it was.
void PicturesWindowTest::stoppingALargeScanEndsItsThread_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("closing the window") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("a new ROM") << QStringLiteral("load");
}

void PicturesWindowTest::stoppingALargeScanEndsItsThread()
{
    QFETCH(QString, how);
    Session session(largeRom());
    session.window->showPictures();
    QVERIFY(session.pictures().searching());
    // Under way, and far from its end.
    QTRY_VERIFY_WITH_TIMEOUT(session.bar()->value() > 0, SEARCH_TIMEOUT_MS);
    // A copy taken while the search runs, to be compared once it has been stopped.
    const cartscope::ViewerState before = session.viewer->state;

    if (how == QStringLiteral("cancel"))
        QTest::mouseClick(session.cancelButton(), Qt::LeftButton);
    else if (how == QStringLiteral("close"))
        session.pictures().close();
    else if (how == QStringLiteral("escape"))
        QTest::keyClick(&session.pictures(), Qt::Key_Escape);
    else
        session.load(cartscope::testing::randomBytes(5000, 9));

    // Two separate moments: the window stops searching at once, while the thread may need a little
    // longer to notice, so only the thread is polled.
    QVERIFY(!session.pictures().searching());
    QTRY_VERIFY_WITH_TIMEOUT(!session.pictures().searchThreadRunning(), SEARCH_TIMEOUT_MS);
    // The thread stopped with the scan, not after it: the search never got
    // to its end.
    QVERIFY(session.pictures().searchShare() < cartscope::ui::PictureSearch::SCAN_SHARE);
    QVERIFY(session.pictures().listed().empty());
    QCOMPARE(session.table()->rowCount(), 0);
    // The load case is left out because the earlier state belongs to the previous ROM.
    if (how != QStringLiteral("load"))
        QVERIFY(session.viewer->state == before);
}

// Presses that come while the bar moves act at once and all of them count,
// and the list, when it comes, is the whole of what the scan finds.
void PicturesWindowTest::buttonsPressedAsTheBarMovesAllCount()
{
    constexpr int MOST_PRESSES = 40;
    Session session;
    session.window->showPictures();
    auto* lineDown = control<QAbstractButton>(*session.window, 1014);  // v LINE v
    auto* lineUp = control<QAbstractButton>(*session.window, 1005);    // ^ LINE ^
    int presses = 0;
    while (session.pictures().searching() && presses < MOST_PRESSES) {
        // Presses 3, 7, 11 and so on go up and the others down. Three downs come before the first
        // up, so the position does not have to go below 0.
        QTest::mouseClick(presses % 4 == 3 ? lineUp : lineDown, Qt::LeftButton);
        ++presses;
        // Runs the event loop between presses, which lets the search report progress and the bar
        // move.
        QTest::qWait(10);
    }
    // With 10 presses, numbers 3 and 7 went up: ups = 2, downs = 8, and the position is 6 * 960 =
    // 5760. The sum also holds when the search ends before the limit.
    const int ups = presses / 4, downs = presses - ups;
    QCOMPARE(session.viewer->state.skad, static_cast<std::uint32_t>((downs - ups) * 960));
    QTRY_VERIFY_WITH_TIMEOUT(!session.pictures().searching(), SEARCH_TIMEOUT_MS);

    const auto printed = session.cliScan();
    const auto& listed = session.pictures().listed();
    QVERIFY(listed.size() >= printed.size());
    for (std::size_t i = 0; i < printed.size(); ++i)
        QVERIFY2(sameHit(listed[i].hit, printed[i]), qPrintable(QString::number(i)));
    for (const auto& picture : listed)
        QVERIFY(!picture.thumbnail.isNull());
    QCOMPARE(session.table()->rowCount(), static_cast<int>(listed.size()));
    QCOMPARE(session.viewer->state.skad, static_cast<std::uint32_t>((downs - ups) * 960));
}

// Supplies a main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PicturesWindowTest)
#include "pictures_window_test.moc"
