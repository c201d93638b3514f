#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

namespace cartscope::testing {

// A fresh folder that is the current directory while the object lives; it
// is removed with everything in it afterwards.
class CurrentTempDir {
public:
    CurrentTempDir();
    ~CurrentTempDir();
    CurrentTempDir(const CurrentTempDir&) = delete;
    CurrentTempDir& operator=(const CurrentTempDir&) = delete;

    std::string path() const;
    // The path of `name` in the folder.
    QString file(const QString& name) const;
    // Writes `content` as `name` in the folder and returns its path.
    std::string write(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

QByteArray readFile(const QString& path);
// Bytes from a fixed seed, the same in every run.
QByteArray randomBytes(qsizetype count, unsigned seed);

// Answers the modal dialogs that come up, one answer each, in order: each
// answer gets the next modal widget that is not the one answered before.
// Poll-driven from the event loop of whatever runs the dialog.
class ModalScript {
public:
    using Answer = std::function<void(QWidget& modal)>;

    ModalScript(std::initializer_list<Answer> answers);
    explicit ModalScript(std::vector<Answer> answers);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // True once every answer has been given.
    bool finished() const { return given_ == count_; }

private:
    void poll();

    std::deque<Answer> answers_;
    std::size_t count_ = 0;
    std::size_t given_ = 0;
    QPointer<QWidget> answered_;
    QTimer timer_;
};

// The control the main window made for `number`: "control<number>".
template <class Widget>
Widget* control(const QWidget& window, int number)
{
    return window.findChild<Widget*>(QStringLiteral("control%1").arg(number));
}

// Types `text` key by key into `widget`, as a keyboard with every character on it would.
void typeText(QWidget* widget, const QString& text);

// Types `text` into the line edit named `name` in `dialog` and presses Enter
// there; a dialog that stays up after that is rejected, so no test waits for
// ever on it.
void typeAndEnter(QWidget& dialog, const QString& name, const QString& text);

}  // namespace cartscope::testing
