#include "cli/arguments.h"

#include "cli/exit_status.h"
#include "cli/texts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace x3f::cli {

std::variant<Request, Answer> parseArguments(const QStringList &arguments, const std::vector<std::string> &given)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(CommandLine::description());
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                   CommandLine::quietOption());
    const QCommandLineOption noBackup(QStringLiteral("no-backup"), CommandLine::noBackupOption());
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), CommandLine::dryRunOption());
    // Not addHelpOption(): its --help-all would promise Qt options that a
    // program without a window does not have.
    const QCommandLineOption preserveTime(QStringLiteral("preserve-time"), CommandLine::preserveTimeOption());
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  CommandLine::helpOption());
    parser.addOption(quiet);
    parser.addOption(noBackup);
    parser.addOption(dryRun);
    parser.addOption(preserveTime);
    // Not addVersionOption(): its text does not read like the others.
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     CommandLine::versionOption());
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("PATH"), CommandLine::pathArgument(), QStringLiteral("PATH..."));

    const auto usageError = [](const QString &reason) {
        return Answer{UsageError,
                      QStringLiteral("x3f-timefix-cli: %1\n%2\n%3\n")
                          .arg(reason, CommandLine::usageLine(), CommandLine::tryHelp()),
                      false};
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        // Qt's first line says "[options]"; ours says it as coreutils do.
        QString text = parser.helpText();
        text.replace(0, text.indexOf(QLatin1Char('\n')), CommandLine::usageLine());
        return Answer{EveryFileSettled, text + QLatin1Char('\n') + CommandLine::helpDetails(), true};
    }
    if (parser.isSet(version))
        return Answer{EveryFileSettled,
                      QCoreApplication::applicationName() + QLatin1Char(' ') +
                          QCoreApplication::applicationVersion() + QLatin1Char('\n') +
                          CommandLine::versionDetails(QStringLiteral(X3F_COPYRIGHT)),
                      true};
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(CommandLine::noPath());

    // The paths come in argv's order, so each is the next element that reads
    // as it; an earlier option that reads the same has the same bytes.
    Request request{!parser.isSet(noBackup), parser.isSet(dryRun), parser.isSet(quiet), parser.isSet(preserveTime), {}};
    auto next = given.begin();
    for (const QString &path : positional) {
        next = std::find_if(next, given.end(), [&](const std::string &g) { return QString::fromLocal8Bit(g) == path; });
        request.paths.push_back(next != given.end() ? *next++ : path.toStdString());
    }
    return request;
}

} // namespace x3f::cli
