// x3f-timefix-cli: the window's run, driven from a terminal or a script.
// Qt Core only; it needs no display.

#include "batch/stop_signals.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/run.h"
#include "cli/texts.h"
#include "cli/undo.h"

#include <QCoreApplication>

#include <string>
#include <variant>
#include <vector>

int main(int argc, char *argv[])
{
    // The bytes of the names, which the application's text may have lost.
    const std::vector<std::string> given(argv + 1, argv + argc);
    // Before QCoreApplication, whose threads must inherit the blocked signals.
    x3f::StopSignals stopSignals;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
    x3f::cli::installCommandLineTranslations(app);

    const auto parsed = x3f::cli::parseArguments(QCoreApplication::arguments(), given);
    if (const auto *answer = std::get_if<x3f::cli::Answer>(&parsed)) {
        x3f::cli::writeTo(answer->onStandardOutput ? stdout : stderr, answer->text);
        return answer->exitStatus;
    }
    const auto &request = std::get<x3f::cli::Request>(parsed);
    switch (request.action) {
    case x3f::cli::Request::Action::Undo:
        return x3f::cli::undo(request, stopSignals);
    case x3f::cli::Request::Action::ListRuns:
        return x3f::cli::listRuns();
    case x3f::cli::Request::Action::Correct:
        break;
    }
    return x3f::cli::run(request, stopSignals);
}
