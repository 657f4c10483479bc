#include "display_check.h"
#include "main_window_controller.h"
#include "message_catalogue.h"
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
