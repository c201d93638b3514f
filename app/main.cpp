// Cartscope: shows the bytes of Atari Jaguar cartridge ROM images as pictures.
//
//     cartscope [ROM]

#include <filesystem>
#include <string>
#include <system_error>

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <QTimer>

#include "artwork.h"
#include "ui/main_window.h"
#include "ui/splash_dialog.h"
#include "viewer/viewer.h"

namespace {

// The folder the program was started in; "bookmarks.txt" lives there.
std::string startFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string katalog = startFolder();
    cartscope::Viewer viewer(katalog);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cartscope"));
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(cartscope::artwork::kIcon)));

    {
        cartscope::ui::SplashDialog splash;
        splash.exec();
    }
    {
        cartscope::ui::MainWindow window(viewer);
        // `cartscope ROM` (as a file manager's "Open with" starts it) loads
        // ROM once the window is up, as "LOAD" would.
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() > 1) {
            const QString& rom = arguments.at(1);
            QTimer::singleShot(0, &window, [&window, rom] { window.openRom(rom); });
        }
        window.exec();
    }

    viewer.frame().free_bitmap();
    return 0;
}
