#include "ui/display_check.h"
#include "ui/main_window_controller.h"
#include "batch/message_catalogue.h"
#include "batch/option_errors.h"
#include "ui/single_instance.h"
#include "batch/stop_signals.h"
#include "ui/window_arguments.h"
#include "ui/window_translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
}

void say(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Qt's own options, which QGuiApplication takes out of the arguments
// (-platform xcb, -style fusion). Without a display there is none to take
// them, and they are no mistake of the user's.
bool isQtOption(const QString &name)
{
    static const QStringList names{
        QStringLiteral("platform"),   QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),     QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("display"),          QStringLiteral("geometry"),
        QStringLiteral("style"),      QStringLiteral("stylesheet"),         QStringLiteral("session"),
        QStringLiteral("reverse"),    QStringLiteral("widgetcount"),        QStringLiteral("qmljsdebugger"),
        QStringLiteral("nograb"),     QStringLiteral("dograb"),             QStringLiteral("sync")};
    return names.contains(name);
}

// The options are read before anything else is done: a mistyped one is
// said as such, with a display or without; --help and --version answer.
// nullopt when the program goes on.
std::optional<int> answerOptions(QCommandLineParser &parser, bool qtOptionsLeft)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        const bool onlyQtOptions =
            qtOptionsLeft && !unknown.isEmpty() && std::all_of(unknown.begin(), unknown.end(), isQtOption);
        if (!onlyQtOptions) {
            say(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") +
                            x3f::optionErrorText(parser, arguments) + QLatin1Char('\n'));
            return 1;
        }
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();
    // Qt offers no call for the help with its own options but this one.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(arguments);
    if (parser.isSet(QStringLiteral("version"))) {
        say(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                        QCoreApplication::applicationVersion() + QStringLiteral("\n" X3F_COPYRIGHT "\n"));
        return 0;
    }
    return std::nullopt;
}

// Without a display the window cannot start, but its options can still be
// read, and --help and --version answered; anything else gets the one line
// that says what to use.
int withoutDisplay(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setApplicationNames();
    x3f::installWindowTranslations(app, x3f::textLocale());
    QCommandLineParser parser;
    // Qt's own options come whole, as QGuiApplication reads them: one dash
    // and a word.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    x3f::describeWindowArguments(parser);
    if (const auto status = answerOptions(parser, true))
        return *status;
    say(stderr, x3f::noDisplayMessage(QString::fromLocal8Bit(argv[0])) + QLatin1Char('\n'));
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
    x3f::installWindowTranslations(app, x3f::textLocale());
    QCommandLineParser parser;
    x3f::describeWindowArguments(parser);
    if (const auto status = answerOptions(parser, false))
        return *status;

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
