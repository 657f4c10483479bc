// x3f-timefix-cli: the window's run, driven from a terminal or a script.
// Qt Core only; it needs no display.

#include "batch/stop_signals.h"
#include "cli/arguments.h"
#include "cli/output_stream.h"
#include "cli/run.h"
#include "cli/texts.h"
#include "cli/undo.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

int main(int argc, char *argv[])
{
    x3f::cli::takeClosedStandardDescriptors();
    // A reader of standard output that goes away asks for a stop, which the
    // console sees as EPIPE; SIGPIPE would end the run mid-file.
    std::signal(SIGPIPE, SIG_IGN);
    // The bytes of the names, which the application's text may have lost.
    const std::vector<std::string> given(argv + 1, argv + argc);
    // Before QCoreApplication, whose threads must inherit the blocked signals.
    x3f::StopSignals stopSignals;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
    x3f::cli::installCommandLineTranslations(app);

    x3f::cli::OutputStream out(stdout);
    x3f::cli::OutputStream err(stderr);
    const auto parsed = x3f::cli::parseArguments(QCoreApplication::arguments(), given);
    if (const auto *answer = std::get_if<x3f::cli::Answer>(&parsed))
        return x3f::cli::answer(*answer, out, err);
    const auto &request = std::get<x3f::cli::Request>(parsed);
    switch (request.action) {
    case x3f::cli::Request::Action::Undo:
        return x3f::cli::undo(request, stopSignals, out, err);
    case x3f::cli::Request::Action::ListRuns:
        return x3f::cli::listRuns(request.json, out, err);
    case x3f::cli::Request::Action::Correct:
        break;
    }
    return x3f::cli::run(request, stopSignals, out, err);
}
