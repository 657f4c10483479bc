#include "cli/arguments.h"

#include "cli/exit_status.h"
#include "batch/columns.h"
#include "cli/texts.h"
#include "batch/option_errors.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace x3f::cli {

namespace {

std::variant<Request, Answer> parseOptions(const QStringList &arguments, const std::vector<std::string> &given,
                                           const std::optional<std::string> &undoRun, qsizetype undoRunsNamed);

// The help lays each option's names out in a column, and its description
// beside it; Qt wraps a description at 79 characters, which Japanese fills
// twice over. Each is broken into lines that fit in 79 columns instead,
// which Qt keeps. Returns the columns left for a description.
qsizetype fitToColumns(std::initializer_list<QCommandLineOption *> options)
{
    qsizetype namesWidth = 0;
    for (const QCommandLineOption *option : options) {
        QStringList names;
        for (const QString &name : option->names())
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        namesWidth = std::max(namesWidth, names.join(QStringLiteral(", ")).size());
    }
    // Qt's layout: two spaces, the names' column (the longest names and a
    // space, at most 50), a space, the description.
    const qsizetype columns = 79 - (2 + std::min<qsizetype>(50, namesWidth + 1) + 1);
    for (QCommandLineOption *option : options)
        option->setDescription(wrapToColumns(option->description(), columns));
    return columns;
}

} // namespace

std::variant<Request, Answer> parseArguments(const QStringList &arguments, const std::vector<std::string> &given)
{
    // --undo takes a value or none, which the parser does not offer: the
    // "--undo=RUN" form is taken out first, up to a "--" after which every
    // argument is a PATH.
    QStringList options;
    std::vector<std::string> rest;
    std::optional<std::string> undoRun;
    qsizetype undoRunsNamed = 0;
    bool pathsOnly = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        pathsOnly = pathsOnly || (i > 0 && argument == QStringLiteral("--"));
        if (i > 0 && !pathsOnly && argument.startsWith(QStringLiteral("--undo="))) {
            undoRun = argument.mid(7).toStdString();
            ++undoRunsNamed;
            continue;
        }
        options.push_back(argument);
        if (i > 0 && std::size_t(i - 1) < given.size())
            rest.push_back(given[std::size_t(i - 1)]);
    }
    return parseOptions(options, rest, undoRun, undoRunsNamed);
}

namespace {

std::variant<Request, Answer> parseOptions(const QStringList &arguments, const std::vector<std::string> &given,
                                           const std::optional<std::string> &undoRun, qsizetype undoRunsNamed)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(CommandLine::description());
    QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}, CommandLine::quietOption());
    QCommandLineOption noBackup(QStringLiteral("no-backup"), CommandLine::noBackupOption());
    QCommandLineOption dryRun(QStringLiteral("dry-run"), CommandLine::dryRunOption());
    QCommandLineOption preserveTime(QStringLiteral("preserve-time"), CommandLine::preserveTimeOption());
    QCommandLineOption undo(QStringLiteral("undo"), CommandLine::undoOption());
    QCommandLineOption listRuns(QStringLiteral("list-runs"), CommandLine::listRunsOption());
    QCommandLineOption json(QStringLiteral("json"), CommandLine::jsonOption());
    // Not addHelpOption(): its --help-all would promise Qt options that a
    // program without a window does not have.
    QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, CommandLine::helpOption());
    // Not addVersionOption(): its text does not read like the others.
    QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               CommandLine::versionOption());
    const qsizetype columns =
        fitToColumns({&quiet, &noBackup, &dryRun, &preserveTime, &undo, &listRuns, &json, &help, &version});
    for (const QCommandLineOption *option :
         {&quiet, &noBackup, &dryRun, &preserveTime, &undo, &listRuns, &json, &help, &version})
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("PATH"), wrapToColumns(CommandLine::pathArgument(), columns),
                                 QStringLiteral("PATH..."));

    const auto usageError = [](const QString &reason) {
        return Answer{UsageError,
                      QStringLiteral("x3f-timefix-cli: %1\n%2\n%3\n")
                          .arg(reason, CommandLine::usageLine(), CommandLine::tryHelp()),
                      false};
    };
    if (!parser.parse(arguments))
        return usageError(optionErrorText(parser, arguments));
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
    const bool undoing = parser.isSet(undo) || undoRun;
    if (undoing || parser.isSet(listRuns)) {
        if (undoing && parser.isSet(listRuns))
            return usageError(CommandLine::undoAndListRuns());
        // Of two runs named, one would be undone and the other silently
        // not; and an empty name, as an unset shell variable gives, would
        // undo the newest run in place of the one meant.
        if (undoRunsNamed + parser.optionNames().count(QStringLiteral("undo")) > 1)
            return usageError(CommandLine::undoTwice());
        if (undoRun && undoRun->empty())
            return usageError(CommandLine::undoWithoutRun());
        if (!positional.isEmpty() || parser.isSet(noBackup) || parser.isSet(dryRun) || parser.isSet(preserveTime) ||
            (undoing && parser.isSet(json)))
            return usageError(undoing ? CommandLine::undoAlone() : CommandLine::listRunsAlone());
        Request request;
        request.action = undoing ? Request::Action::Undo : Request::Action::ListRuns;
        request.run = undoRun.value_or(std::string());
        request.quiet = parser.isSet(quiet);
        request.json = parser.isSet(json);
        return request;
    }
    if (positional.isEmpty())
        return usageError(CommandLine::noPath());

    // The paths come in argv's order, so each is the next element that reads
    // as it; an earlier option that reads the same has the same bytes.
    Request request;
    request.backup = !parser.isSet(noBackup);
    request.dryRun = parser.isSet(dryRun);
    request.quiet = parser.isSet(quiet);
    request.preserveTime = parser.isSet(preserveTime);
    request.json = parser.isSet(json);
    auto next = given.begin();
    for (const QString &path : positional) {
        next = std::find_if(next, given.end(), [&](const std::string &g) { return QString::fromLocal8Bit(g) == path; });
        request.paths.push_back(next != given.end() ? *next++ : path.toStdString());
    }
    return request;
}

} // namespace

} // namespace x3f::cli
