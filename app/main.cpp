#include "ui/display_check.h"
#include "ui/main_window_controller.h"
#include "batch/message_catalogue.h"
#include "ui/single_instance.h"
#include "batch/stop_signals.h"
#include "ui/window_arguments.h"
#include "ui/window_translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
}

// Without a display the window cannot start, but --help and --version can
// still answer; anything else gets the one line that says what to use.
int withoutDisplay(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setApplicationNames();
    x3f::installWindowTranslations(app);
    QCommandLineParser parser;
    x3f::describeWindowArguments(parser);
    // Qt's own options (-platform xcb) are not known here; they do not
    // matter when only --help or --version can be answered.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    const QString message = x3f::noDisplayMessage(QString::fromLocal8Bit(argv[0])) + QLatin1Char('\n');
    std::fputs(message.toLocal8Bit().constData(), stderr);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Qt aborts when the platform it is given needs a display and there is
    // none, or none that answers; say what to do instead.
    if (!x3f::displayAvailable(QProcessEnvironment::systemEnvironment(), arguments))
        return withoutDisplay(argc, argv);

    // Before QApplication, whose threads must inherit the blocked signals.
    x3f::StopSignals stopSignals;
    QApplication app(argc, argv);
    setApplicationNames();
    // Wayland and task bars match the window to its desktop entry by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("x3f-timefix"));
    x3f::MessageCatalogue::install(app);
    x3f::installWindowTranslations(app);
    QCommandLineParser parser;
    x3f::describeWindowArguments(parser);
    parser.process(app);

    // One window per user: a second start hands what it was given to the
    // first, which comes to the front.
    const QStringList named = x3f::absoluteNames(parser.positionalArguments());
    if (x3f::handToRunningWindow(named))
        return 0;
    x3f::MainWindowController window;
    x3f::WindowInstanceServer instances;
    QObject::connect(&instances, &x3f::WindowInstanceServer::namesReceived, &window,
                     &x3f::MainWindowController::namesFromAnotherStart);
    instances.listen();
    // A file manager's "Open With" names the files (or folders), as a drop
    // would bring them.
    window.addNamedPaths(named);
    // A logout or a kill ends the program as Quit does: the file being
    // treated is finished first.
    stopSignals.watch([&window] { window.close(); });
    window.show();
    return app.exec();
}
