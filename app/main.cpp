#include "main_window_controller.h"
#include "message_catalogue.h"
#include "window_translations.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Qt aborts when it finds no display; say what to do instead.
bool displayAvailable(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable(argc, argv)) {
        std::fputs("x3f-timefix: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "use x3f-timefix-cli instead.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("x3f-timefix"));
    x3f::MessageCatalogue::install(app);
    x3f::installWindowTranslations(app);

    x3f::MainWindowController window;
    window.show();
    return app.exec();
}
