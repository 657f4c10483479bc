#include "display_check.h"
#include "main_window_controller.h"
#include "message_catalogue.h"
#include "stop_signals.h"
#include "window_translations.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Qt aborts when the platform it is given needs a display and there is
    // none; say what to do instead.
    if (!x3f::displayAvailable(QProcessEnvironment::systemEnvironment(), arguments)) {
        const QString message = x3f::noDisplayMessage(arguments.value(0)) + QLatin1Char('\n');
        std::fputs(message.toLocal8Bit().constData(), stderr);
        return 1;
    }
    // Before QApplication, whose threads must inherit the blocked signals.
    x3f::StopSignals stopSignals;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("x3f-timefix"));
    x3f::MessageCatalogue::install(app);
    x3f::installWindowTranslations(app);

    x3f::MainWindowController window;
    // A logout or a kill ends the program as Quit does: the file being
    // treated is finished first.
    stopSignals.watch([&window] { window.close(); });
    window.show();
    return app.exec();
}
