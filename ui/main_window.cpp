#include "ui/main_window.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "ui/about_dialog.h"
#include "ui/add_bookmark_dialog.h"
#include "ui/bookmark_item.h"
#include "ui/dialog_builder.h"
#include "ui/pictures_window.h"
#include "ui/placement.h"
#include "ui/sunken_edge_button.h"
#include "ui/view_area.h"
#include "viewer/controls.h"
#include "viewer/view_keys.h"
#include "viewer/viewer.h"
#include "viewer/window_template.h"

namespace cartscope::ui {
namespace {

QString controlName(int number)
{
    return QStringLiteral("control%1").arg(number);
}

QString text(std::string_view label)
{
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// A name for a control without a number of its own: "FORMAT" group box -> "formatGroup".
QString descriptiveName(const ControlTemplate& control, const char* suffix)
{
    return text(control.label).toLower().remove(QLatin1Char(' ')) + QLatin1String(suffix);
}

std::optional<ViewKey> viewKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return ViewKey::Left;
    case Qt::Key_Right:
        return ViewKey::Right;
    case Qt::Key_Up:
        return ViewKey::Up;
    case Qt::Key_Down:
        return ViewKey::Down;
    case Qt::Key_PageUp:
        return ViewKey::PageUp;
    case Qt::Key_PageDown:
        return ViewKey::PageDown;
    case Qt::Key_Plus:
        return ViewKey::Plus;
    case Qt::Key_Minus:
        return ViewKey::Minus;
    case Qt::Key_BracketLeft:
        return ViewKey::BracketLeft;
    case Qt::Key_BracketRight:
        return ViewKey::BracketRight;
    default:
        return std::nullopt;
    }
}

// The first local file among dropped URLs.
std::optional<QString> droppedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return std::nullopt;
}

std::string bytes(const QByteArray& array)
{
    return {array.constData(), static_cast<std::size_t>(array.size())};
}

QByteArray byteArray(const std::string& string)
{
    return {string.data(), static_cast<qsizetype>(string.size())};
}

// File names are handed to the core as the bytes the system uses.
std::string fileNameBytes(const QString& path)
{
    return bytes(QFile::encodeName(path));
}

// A file chosen in a dialog makes its folder the current one, as the classic
// file dialogs did; the next dialog starts there.
std::optional<std::string> chosenFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return fileNameBytes(chosen);
}

}  // namespace

MainWindow::MainWindow(Viewer& viewer, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), viewer_(viewer)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(text(MAIN_WINDOW_CAPTION));
    setFont(arialFont(MAIN_WINDOW_FONT_POINTS));
    setFixedSize(horizontalPixels(MAIN_WINDOW_WIDTH_UNITS), verticalPixels(MAIN_WINDOW_HEIGHT_UNITS));
    setAcceptDrops(true);

    createControls();
    findControls();
    createFindButton();
    viewer_.setWindow(*this);
    initialiseState();
    connectSliders();
    connect(&widthForW_, &WidthSuggestion::ranked, this, [this](const std::vector<WidthScore>& ranked) {
        if (viewer_.state == widthAskedFor_ && viewer_.romGeneration() == widthAskedGeneration_)
            viewer_.applySuggestedWidth(ranked);
    });
}

MainWindow::~MainWindow()
{
    viewer_.detachWindow();
}

// Controls

void MainWindow::createControls()
{
    for (const ControlTemplate& control : mainWindowTemplate()) {
        QWidget* widget = createControl(control);
        if (control.number >= 0)
            widget->setObjectName(controlName(control.number));
        widget->setEnabled((control.styles & DISABLED) == 0);
        // The Tab cycle is the template's tab stops in template order, which
        // is the order they are made in; the radio buttons take the focus
        // only when clicked.
        if (control.kind == ControlKind::RadioButton)
            widget->setFocusPolicy(Qt::ClickFocus);
        if (control.kind != ControlKind::Picture)
            widget->setGeometry(pixelRect(control));
        // A radio button's label may need a few pixels more than the template
        // gives at this font; there is room to its right.
        if (control.kind == ControlKind::RadioButton)
            widget->resize(std::max(widget->width(), widget->sizeHint().width()), widget->height());
    }
    // Group boxes frame the radio buttons from behind; they must not catch
    // the buttons' clicks.
    for (QGroupBox* group : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        group->lower();
}

QWidget* MainWindow::createControl(const ControlTemplate& control)
{
    switch (control.kind) {
    case ControlKind::PushButton:
        return createPushButton(control);
    case ControlKind::RadioButton:
        return createRadioButton(control);
    case ControlKind::GroupBox:
        return createGroupBox(control);
    case ControlKind::Picture: {
        // The template's rectangle is the picture itself; the sunken edge lies around it.
        auto* area = new ViewArea(viewer_, this);
        const QRect picture = pixelRect(control);
        area->move(picture.topLeft() - QPoint(area->frameWidth(), area->frameWidth()));
        return area;
    }
    case ControlKind::Edit:
        return createReadout(control);
    case ControlKind::StaticText:
        return createStaticText(control);
    case ControlKind::Slider:
        return createSlider(control);
    case ControlKind::ListBox:
        return createBookmarkList(control);
    }
    return new QWidget(this);
}

QWidget* MainWindow::createPushButton(const ControlTemplate& control)
{
    QPushButton* button = control.styles & SUNKEN_EDGE ? new SunkenEdgeButton(text(control.label), this)
                                                       : new QPushButton(text(control.label), this);
    // The window has no default button: Enter presses only a focused button.
    button->setAutoDefault(false);
    const int number = control.number;
    connect(button, &QPushButton::clicked, this, [this, number] { runCommand(number); });
    // A button would take the arrows to move the focus; here they move the view.
    button->installEventFilter(this);
    return button;
}

QWidget* MainWindow::createRadioButton(const ControlTemplate& control)
{
    // Only the Viewer's check marks decide which buttons are checked.
    auto* button = new QRadioButton(text(control.label), this);
    button->setAutoExclusive(false);
    const int number = control.number;
    connect(button, &QRadioButton::clicked, this, [this, number] { runCommand(number); });
    button->installEventFilter(this);
    return button;
}

QWidget* MainWindow::createGroupBox(const ControlTemplate& control)
{
    auto* group = new QGroupBox(text(control.label), this);
    group->setObjectName(descriptiveName(control, "Group"));
    group->setAlignment(Qt::AlignHCenter);
    return group;
}

QWidget* MainWindow::createReadout(const ControlTemplate&)
{
    auto* readout = new QLineEdit(this);
    readout->setReadOnly(true);
    readout->setAlignment(Qt::AlignCenter);
    return readout;
}

QWidget* MainWindow::createStaticText(const ControlTemplate& control)
{
    auto* label = new QLabel(text(control.label), this);
    if (control.number < 0)
        label->setObjectName(descriptiveName(control, "Label"));
    if (control.styles & SUNKEN)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (control.styles & CENTERED)
        label->setAlignment(control.styles & VERTICALLY_CENTERED ? Qt::AlignCenter : Qt::AlignHCenter);
    return label;
}

QWidget* MainWindow::createSlider(const ControlTemplate& control)
{
    const bool vertical = (control.styles & VERTICAL) != 0;
    auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, this);
    slider->setTickPosition(QSlider::NoTicks);
    if (vertical) {
        // The start of the ROM at the top: Up and Page Up move towards it.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
    }
    return slider;
}

QWidget* MainWindow::createBookmarkList(const ControlTemplate&)
{
    auto* list = new QListWidget(this);
    list->setSortingEnabled(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    connect(list, &QListWidget::itemSelectionChanged, this, &MainWindow::applySelectedBookmark);
    // Only the left button chooses a bookmark.
    list->viewport()->installEventFilter(this);
    return list;
}

void MainWindow::createFindButton()
{
    auto* find = new QPushButton(text(FIND_BUTTON.label), this);
    find->setObjectName(QStringLiteral("findButton"));
    find->setGeometry(pixelRect(FIND_BUTTON));
    find->setAutoDefault(false);
    find->setFocusPolicy(Qt::NoFocus);
    connect(find, &QPushButton::clicked, this, &MainWindow::showPictures);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F3), QKeySequence(QKeySequence::Find)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &MainWindow::showPictures);
}

void MainWindow::showPictures()
{
    if (pictures_ == nullptr)
        pictures_ = new PicturesWindow(viewer_, this);
    pictures_->findPictures();
}

void MainWindow::findControls()
{
    viewArea_ = findChild<ViewArea*>(controlName(control::VIEW_AREA));
    // The mouse wheel over the view moves it.
    viewArea_->installEventFilter(this);
    offsetReadout_ = findChild<QLineEdit*>(controlName(control::OFFSET_READOUT));
    widthReadout_ = findChild<QLabel*>(controlName(control::WIDTH_READOUT));
    widthSlider_ = findChild<QSlider*>(controlName(control::WIDTH_SLIDER));
    offsetSlider_ = findChild<QSlider*>(controlName(control::OFFSET_SLIDER));
    bookmarkList_ = findChild<QListWidget*>(controlName(control::BOOKMARK_LIST));
    const auto buttons = checkButtons();
    std::transform(buttons.begin(), buttons.end(), checkButtons_.begin(),
                   [this](const CheckButton& button) { return findChild<QRadioButton*>(controlName(button.control)); });
}

// The window's first state; the picture and the offset readout come with the
// first refresh, when the window is shown.
void MainWindow::initialiseState()
{
    viewer_.checkboxy();
    startFailure_ = viewer_.initbook();
    widthSlider_->setRange(control::WIDTH_SLIDER_MIN, control::WIDTH_SLIDER_MAX);
    offsetSlider_->setRange(control::OFFSET_SLIDER_MIN, control::OFFSET_SLIDER_MAX);
    setWidthSlider(viewer_.state.width);
    widthReadout_->setNum(static_cast<int>(viewer_.state.width));
}

// Every notification of a slider applies its position, whether or not it
// moved: a press, a release, a step, a page, a drag, Home at the top.
void MainWindow::connectSliders()
{
    const auto connectSlider = [this](QSlider* slider, void (MainWindow::*apply)()) {
        connect(slider, &QSlider::actionTriggered, this, apply);
        connect(slider, &QSlider::sliderPressed, this, apply);
        connect(slider, &QSlider::sliderReleased, this, apply);
    };
    connectSlider(widthSlider_, &MainWindow::applyWidthSlider);
    connectSlider(offsetSlider_, &MainWindow::applyOffsetSlider);
}

// What the user does

void MainWindow::runCommand(int number)
{
    reportFailure(viewer_.command(static_cast<std::uint16_t>(number)));
}

void MainWindow::applySelectedBookmark()
{
    reportFailure(viewer_.command(control::BOOKMARK_LIST, control::SELECTION_CHANGED));
}

// The slider's position is read, not its value: during an action the
// position has moved already and the value follows after.
void MainWindow::applyWidthSlider()
{
    viewer_.setWidthFromSlider(static_cast<std::uint32_t>(widthSlider_->sliderPosition()));
}

void MainWindow::applyOffsetSlider()
{
    viewer_.setOffsetFromSlider(static_cast<std::uint32_t>(offsetSlider_->sliderPosition()));
}

void MainWindow::reportFailure(const FileResult& result)
{
    if (result)
        QMessageBox::warning(this, windowTitle(), QString::fromLocal8Bit(result->message()));
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint inArea = viewArea_->mapFrom(this, event->position().toPoint());
    const QPoint inPicture = inArea - viewArea_->contentsRect().topLeft();
    viewer_.pickWidth(inPicture.x(), inPicture.y());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched == viewArea_) {
        applyWheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::KeyPress && qobject_cast<QAbstractButton*>(watched) != nullptr)
        return applyViewKey(*static_cast<QKeyEvent*>(event));

    const bool pressOrDoubleClick =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (!pressOrDoubleClick || bookmarkList_ == nullptr || watched != bookmarkList_->viewport())
        return QDialog::eventFilter(watched, event);

    // Only the left button chooses a bookmark. A click on the bookmark that
    // is chosen already changes no selection, yet chooses it again: it is
    // the way back to it after the view has moved on.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return true;
    const QListWidgetItem* item = bookmarkList_->itemAt(mouse->position().toPoint());
    if (item != nullptr && item->isSelected() && mouse->modifiers() == Qt::NoModifier)
        applySelectedBookmark();
    return QDialog::eventFilter(watched, event);
}

bool MainWindow::applyViewKey(const QKeyEvent& event)
{
    const std::optional<ViewKey> key = viewKey(event.key());
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!key || (modifiers & ~Qt::ShiftModifier) != 0)
        return false;
    if (const auto command = commandForKey(*key, modifiers == Qt::ShiftModifier, viewer_.state))
        runCommand(*command);
    return true;
}

void MainWindow::applyWheel(QWheelEvent* event)
{
    event->accept();
    const QPoint delta = event->angleDelta();
    wheelTurn_ += delta.y() != 0 ? delta.y() : delta.x();
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    // A notch is 120; a fine-grained wheel adds up to one first.
    constexpr int NOTCH = 120;
    for (; std::abs(wheelTurn_) >= NOTCH; wheelTurn_ -= wheelTurn_ > 0 ? NOTCH : -NOTCH) {
        const auto move = commandForWheel(wheelTurn_ > 0, shift, control, viewer_.state);
        for (int i = 0; move && i < move->times; ++i)
            runCommand(move->command);
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (const auto file = droppedFile(event->mimeData())) {
        event->acceptProposedAction();
        openRom(*file);
    }
}

void MainWindow::openRom(const QString& path)
{
    reportFailure(viewer_.openRom(fileNameBytes(path)));
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // The list box, the sliders and the offset readout keep their arrow and
    // page keys, also where they do nothing with them (Up at the top).
    const QWidget* focused = focusWidget();
    const bool keepsMoves = qobject_cast<const QAbstractItemView*>(focused) != nullptr ||
                            qobject_cast<const QAbstractSlider*>(focused) != nullptr ||
                            qobject_cast<const QLineEdit*>(focused) != nullptr;
    const auto key = viewKey(event->key());
    const bool move = key && *key != ViewKey::Plus && *key != ViewKey::Minus && *key != ViewKey::BracketLeft &&
                      *key != ViewKey::BracketRight;
    if (keepsMoves && move)
        return;
    if (applyViewKey(*event))
        return;
    if (event->key() == Qt::Key_W && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
        widthAskedFor_ = viewer_.state;
        widthAskedGeneration_ = viewer_.romGeneration();
        widthForW_.start(viewer_.romImage(), viewer_.state.format, viewer_.state.skad);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter presses the focused push button; anywhere else it is the
    // window's OK command, which only sets the check marks again.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
    else
        reportFailure(viewer_.command(control::OK));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        centreOnPointer(*this);
        viewer_.ref();
        // What went wrong at the start is told over the window, once it is up.
        if (startFailure_)
            QTimer::singleShot(0, this, [this] { reportFailure(std::exchange(startFailure_, std::nullopt)); });
    }
}

// Esc and the window manager's close request are the Cancel command, which
// only sets the check marks again.
void MainWindow::reject()
{
    reportFailure(viewer_.command(control::CANCEL));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    reject();
}

// ViewerWindow

void MainWindow::showFrame()
{
    viewArea_->repaintFrame();
    if (pictures_ != nullptr)
        pictures_->viewChanged();
}

void MainWindow::setOffsetReadout(const std::string& text)
{
    // Every repaint sets the readout; an unchanged text keeps the user's selection in it.
    const QString shown = QString::fromStdString(text);
    if (offsetReadout_->text() != shown)
        offsetReadout_->setText(shown);
}

void MainWindow::setWidthSlider(std::uint32_t position)
{
    const QSignalBlocker quiet(widthSlider_);
    widthSlider_->setValue(static_cast<int>(std::min<std::uint32_t>(position, control::WIDTH_SLIDER_MAX)));
}

void MainWindow::setWidthReadout(const std::string& text)
{
    widthReadout_->setText(QString::fromStdString(text));
}

void MainWindow::setCheckMarks(const CheckMarks& marks)
{
    for (std::size_t i = 0; i < marks.size(); ++i)
        checkButtons_[i]->setChecked(marks[i]);
}

void MainWindow::addBookmarkItem(const std::string& label)
{
    // A new item is no choice of the user's.
    const QSignalBlocker quiet(bookmarkList_);
    bookmarkList_->addItem(new BookmarkItem(byteArray(label)));
}

std::optional<std::string> MainWindow::selectedBookmarkLabel()
{
    const QList<QListWidgetItem*> selected = bookmarkList_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return bytes(selected.constFirst()->data(Qt::UserRole).toByteArray());
}

std::optional<std::string> MainWindow::chooseRomFile()
{
    QFileDialog dialog(this, QString(), QDir::currentPath(), tr("Jaguar ROM Images (*.jag *.rom *.bin)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

std::optional<std::string> MainWindow::chooseSnapshotFile()
{
    QFileDialog dialog(this, QString(), QDir::currentPath(), tr("Bitmaps (*.bmp)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return chosenFile(dialog);
}

bool MainWindow::confirmReplace(const std::string& path)
{
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QString::fromLocal8Bit(byteArray(path)), tr("replace existing file?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

BookmarkTexts MainWindow::askBookmarkTexts()
{
    AddBookmarkDialog dialog(this);
    dialog.exec();
    return {bytes(dialog.romName()), bytes(dialog.comment())};
}

void MainWindow::showAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::endMainWindow()
{
    done(QDialog::Accepted);
}

}  // namespace cartscope::ui
