/*
 * Gives UI tests a temporary current directory, repeatable file contents and scripted answers to
 * modal dialogs. A modal dialog blocks the code that opened it, so a ModalScript must be created
 * beforehand: its timer fires inside the dialog's own event loop and gives the next answer to each
 * newly seen dialog.
 */
#include "ui_test_support.h"

#include <random>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace cartscope::testing {
namespace {

constexpr int POLL_MILLISECONDS = 10;

}  // namespace

CurrentTempDir::CurrentTempDir() : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

CurrentTempDir::~CurrentTempDir()
{
    // Members are destroyed after this body, so the process has left the folder before dir_ goes.
    QDir::setCurrent(previous_);
}

std::string CurrentTempDir::path() const
{
    return QFile::encodeName(dir_.path()).toStdString();
}

QString CurrentTempDir::file(const QString& name) const
{
    return dir_.filePath(name);
}

std::string CurrentTempDir::write(const QString& name, const QByteArray& content) const
{
    QFile out(file(name));
    if (out.open(QIODevice::WriteOnly))
        out.write(content);
    return QFile::encodeName(out.fileName()).toStdString();
}

QByteArray readFile(const QString& path)
{
    QFile in(path);
    // A file that cannot be opened reads the same as an empty one.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QByteArray randomBytes(qsizetype count, unsigned seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes everywhere.
    std::mt19937 generator(seed);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

ModalScript::ModalScript(std::initializer_list<Answer> answers) : ModalScript(std::vector<Answer>(answers)) { }

ModalScript::ModalScript(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()), count_(answers.size())
{
    timer_.setInterval(POLL_MILLISECONDS);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalScript::~ModalScript()
{
    timer_.stop();
}

void ModalScript::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The last answered dialog is skipped while it stays up, so it does not use up a second
    // answer.
    if (answers_.empty() || modal == nullptr || modal == answered_.data())
        return;
    answered_ = modal;
    // Copied because pop_front destroys the original.
    const Answer answer = answers_.front();
    answers_.pop_front();
    if (answers_.empty())
        timer_.stop();
    // Answered from an event of its own: an answer that brings up another
    // modal dialog leaves this timer free to answer that one too.
    QTimer::singleShot(0, &timer_, [this, answer, target = QPointer<QWidget>(modal)] {
        if (target != nullptr)
            answer(*target);
        ++given_;
    });
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

void typeAndEnter(QWidget& dialog, const QString& name, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(name);
    if (edit != nullptr) {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // A dialog still open after Return, or one without the named field, is rejected so that its
    // event loop ends and the test goes on.
    if (auto* stillUp = qobject_cast<QDialog*>(&dialog); stillUp != nullptr && stillUp->isVisible())
        stillUp->reject();
}

}  // namespace cartscope::testing
