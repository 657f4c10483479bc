// x3f-timefix-cli: the window's run, driven from a terminal or a script.
// Qt Core only; it needs no display.

#include "batch/conversion_worker.h"
#include "batch/file_selection.h"
#include "batch/shown_path.h"
#include "core/converter.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/path_order.h"
#include "disk/leftovers.h"
#include "disk/posix_file_services.h"
#include "batch/stop_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

enum ExitStatus : int {
    EveryFileSettled = 0,
    SomeFileLeft = 1,
    UsageError = 2,
    Interrupted = 130,
};

void writeTo(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

class CommandLine {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    static QString usageLine() { return tr("Usage: x3f-timefix-cli [OPTION]... PATH..."); }
    static QString tryHelp() { return tr("Try 'x3f-timefix-cli --help' for more information."); }
    static QString noPath() { return tr("No PATH given."); }
    static QString description()
    {
        return tr("Sets the capture time (TIME) of X3F raw files to the date in their Exif\n"
                  "preview. A folder stands for every X3F file under it; hidden files and\n"
                  "folders are left out.");
    }
    static QString helpDetails()
    {
        return tr("Each file is corrected in place. Unless --no-backup is given, a copy of it\n"
                  "is made beside it first, with the extension replaced by \"old\" (an existing\n"
                  "one is never overwritten). The file as it was goes to your Trash, from where\n"
                  "a file manager can restore it.\n"
                  "\n"
                  "Standard output gets the log of the run, one timestamped line per event.\n"
                  "The lines about a file that could not be treated, with the cause, go to\n"
                  "standard error instead, and so does the summary at the end. Control\n"
                  "characters and bytes that are not UTF-8 in a path are shown escaped (\\n,\n"
                  "\\xe9); a backslash is shown as \\\\.\n"
                  "\n"
                  "Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT) finishes the file being treated,\n"
                  "starts no other, and leaves every file either corrected or as it was.\n"
                  "\n"
                  "Exit status:\n"
                  "  0    every file was corrected or needed no correction\n"
                  "  1    a file could not be treated, or a PATH is not an X3F file or a folder\n"
                  "  2    the command line is wrong\n"
                  "  130  stopped by Ctrl+C or a signal\n");
    }
    static QString quietOption() { return tr("Show only the files that could not be treated, and the summary."); }
    static QString noBackupOption() { return tr("Make no backup copy (the file's name with the extension old)."); }
    static QString dryRunOption() { return tr("Only report what would be done; change nothing on disk."); }
    static QString helpOption() { return tr("Show this help and exit."); }
    static QString preserveTimeOption()
    {
        return tr("Keep the file's modification time instead of setting it to the time of the correction.");
    }
    // What the disk layer noticed about a file beyond its result.
    static QString diskNote(const QString &path, x3f::disk::DiskNote note, const QString &detail)
    {
        using x3f::disk::DiskNote;
        switch (note) {
        case DiskNote::OtherNamesKeepOldBytes:
            return tr("%1 has other names (hard links); they still show the file as it was.").arg(path);
        case DiskNote::OwnerNotKept:
            return tr("%1 could not be given the original's owner and group.").arg(path);
        case DiskNote::ModeNotKept:
            return tr("%1 could not be given the original's permissions.").arg(path);
        case DiskNote::AttributeNotKept:
            return tr("%1 could not be given the original's extended attribute %2.").arg(path, detail);
        case DiskNote::TimesNotKept:
            return tr("%1 could not be given the original's times.").arg(path);
        case DiskNote::LinkOfAnotherUser:
            return tr("%1 passes through a link that another user made in a folder not theirs; it is not followed.")
                .arg(path);
        case DiskNote::TooLargeToRead:
            return tr("%1 is larger than any X3F file (%2 bytes) and is not read.").arg(path, detail);
        case DiskNote::ChangedMeanwhile:
            return tr("%1 was changed by another program while it was treated; that program's file is left as it is.")
                .arg(path);
        case DiskNote::ReplacedByAnotherFile:
            return tr("%1 is not the corrected file: another file took its place before it was renamed there. "
                      "The file as it was is in the Trash: %2")
                .arg(path, detail);
        case DiskNote::MayNotSurvivePowerCut:
            return tr("%1 was corrected, but its folder could not be synced: the change may not survive a power cut.")
                .arg(path);
        }
        return path;
    }
    static QString pathArgument() { return tr("An X3F file or a folder."); }
    // Follows a path and a space, as the catalogue's file texts do.
    static QString notTreated() { return tr("is not an X3F file or a folder, and is not treated."); }
    static QString progressLine(qsizetype done, qsizetype total, const QString &percentText)
    {
        return tr("%1 of %2 files, %3").arg(QString::number(done), QString::number(total), percentText);
    }
    static QString wouldCorrect(const QString &path, const QString &oldValue, const QString &oldDate,
                                const QString &newValue, const QString &newDate)
    {
        // A single multi-argument arg(): a "%1" inside the path stays as it is.
        return tr("%1 would be corrected: TIME %2 (%3) becomes %4 (%5).")
            .arg(path, oldValue, oldDate, newValue, newDate);
    }
    static QString notADate() { return tr("not a date"); }

    // A failure's line, then what caused it.
    static QString withCause(const QString &line, const QString &cause)
    {
        return tr("%1 (%2)", "a failure line and its cause").arg(line, cause);
    }
    // The causes that one catalogue text stands for, in words. Empty when the
    // text says it all.
    static QString causeOf(x3f::ConversionResult result)
    {
        using x3f::ConversionResult;
        switch (result) {
        case ConversionResult::BackupOrTrashFailed:
            return tr("the backup or the move to the Trash failed");
        case ConversionResult::NoSectionDirectory:
            return tr("no section directory");
        case ConversionResult::NoProperties:
            return tr("no property list");
        case ConversionResult::NoTimeProperty:
            return tr("no TIME property");
        case ConversionResult::NoExifPointer:
            return tr("no Exif IFD pointer in the preview");
        case ConversionResult::ExifDateInvalid:
            return tr("the Exif date is not a date");
        case ConversionResult::TimeValueMalformed:
            return tr("the TIME value is not ten characters");
        case ConversionResult::WriteFailed:
            return tr("the corrected file could not be written");
        case ConversionResult::Converted:
        case ConversionResult::AlreadyCorrect:
        case ConversionResult::NoUsableExifDate:
        case ConversionResult::NotWritable:
        case ConversionResult::NotReadable:
            break;
        }
        return {};
    }

    struct Counts {
        qsizetype corrected = 0;
        qsizetype unchanged = 0; // needed no correction, or had no usable Exif date
        qsizetype failed = 0;
        qsizetype notStarted = 0;
    };
    static QString summary(const Counts &n, bool dryRun)
    {
        const QString corrected = dryRun ? tr("%n file(s) would be corrected", "summary", int(n.corrected))
                                         : tr("%n file(s) corrected", "summary", int(n.corrected));
        const QString unchanged =
            dryRun ? tr("%n would need no correction or have no usable Exif date", "summary", int(n.unchanged))
                   : tr("%n needed no correction or had no usable Exif date", "summary", int(n.unchanged));
        const QString failed = tr("%n could not be treated", "summary", int(n.failed));
        if (n.notStarted == 0)
            return tr("%1, %2, %3.", "summary").arg(corrected, unchanged, failed);
        return tr("%1, %2, %3; stopped before %4.", "summary")
            .arg(corrected, unchanged, failed, tr("%n file(s)", "summary: not started", int(n.notStarted)));
    }
};

// "2008-01-01 00:00:00 UTC" for a count of seconds since 1970.
QString utcDateText(double seconds)
{
    // The last moment that a four-digit year can show.
    constexpr double lastShown = 253402300799.0;
    if (!(seconds >= 0 && seconds <= lastShown))
        return CommandLine::notADate();
    const x3f::CivilTimeFields f = x3f::civilTimeFields(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
    return QStringLiteral("%1-%2-%3 %4:%5:%6 UTC").arg(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

struct Request {
    bool backup = true;
    bool dryRun = false;
    bool quiet = false;
    bool preserveTime = false;
    std::vector<std::string> paths; // as given, in bytes
};

// Qt's own texts (the parser's "Options:", "Unknown option") in the user's
// language, from the catalogues that Qt installs.
void installQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

// Parses the arguments. Help, version and usage errors end the process here.
// `given` is argv as it came, whose bytes name the files: the parser's text
// has lost the bytes of names that are not UTF-8.
Request parseArguments(const QCoreApplication &app, const std::vector<std::string> &given)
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
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("PATH"), CommandLine::pathArgument(), QStringLiteral("PATH..."));

    const auto usageError = [](const QString &reason) {
        writeTo(stderr, QStringLiteral("x3f-timefix-cli: %1\n%2\n%3\n")
                            .arg(reason, CommandLine::usageLine(), CommandLine::tryHelp()));
        std::exit(UsageError);
    };
    if (!parser.parse(app.arguments()))
        usageError(parser.errorText());
    if (parser.isSet(help)) {
        // Qt's first line says "[options]"; ours says it as coreutils do.
        QString text = parser.helpText();
        text.replace(0, text.indexOf(QLatin1Char('\n')), CommandLine::usageLine());
        writeTo(stdout, text + QLatin1Char('\n') + CommandLine::helpDetails());
        std::exit(EveryFileSettled);
    }
    if (parser.isSet(version))
        parser.showVersion();
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        usageError(CommandLine::noPath());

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

void quitEventLoop()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

// Where each line goes. The log of the run goes to standard output; the
// lines about a file that was not treated, and the summary, go to standard
// error. On a terminal, a progress line on standard error is drawn below the
// log and cleared around each line. Safe to call from any thread.
class Console {
public:
    Console(bool quiet, bool dryRun, qsizetype total)
        : _quiet(quiet), _dryRun(dryRun), _total(total), _showProgress(!quiet && ::isatty(STDERR_FILENO) == 1)
    {
    }

    void logLine(const QString &message)
    {
        if (!_quiet)
            write(stdout, {message});
    }
    void fileLine(const QString &path, const QString &text) { logLine(x3f::fileMessage(x3f::shownPath(path), text)); }

    // The window's lines for a result; a failure's first line also names
    // the cause.
    void result(const QString &path, x3f::ConversionResult result)
    {
        const x3f::Reaction reaction = x3f::reactionTo(result);
        if (reaction.removeFromList) {
            for (const char *key : reaction.keys)
                fileLine(path, x3f::MessageCatalogue::text(key));
            const std::lock_guard lock(_mutex);
            ++(result == x3f::ConversionResult::Converted ? _counts.corrected : _counts.unchanged);
            return;
        }
        failed(x3f::shownPath(path), reaction.keys, CommandLine::causeOf(result));
    }
    void wouldCorrect(const QString &line)
    {
        logLine(line);
        const std::lock_guard lock(_mutex);
        ++_counts.corrected;
    }
    void refused(const std::string &path) { failed(x3f::shownPath(path), {}, {}, CommandLine::notTreated()); }
    void unreadable(const std::string &path)
    {
        failed(x3f::shownPath(path), x3f::reactionTo(x3f::ConversionResult::NotReadable).keys, {});
    }

    // What the disk layer noticed about a file beyond its result.
    void note(const QString &message) { write(stderr, {message}); }

    void progress(double percent)
    {
        const std::lock_guard lock(_mutex);
        ++_done;
        _percent = percent;
        drawProgress();
    }
    // Ends the progress line and writes the summary; `notStarted` files
    // were left when the run was stopped.
    void finish(qsizetype notStarted)
    {
        const std::lock_guard lock(_mutex);
        if (_showProgress && _done > 0)
            writeTo(stderr, QStringLiteral("\n"));
        _showProgress = false;
        _counts.notStarted = notStarted;
        writeTo(stderr, CommandLine::summary(_counts, _dryRun) + QLatin1Char('\n'));
    }
    bool everyFileSettled() const
    {
        const std::lock_guard lock(_mutex);
        return _counts.failed == 0 && _counts.notStarted == 0;
    }

private:
    void failed(const QString &shown, const std::vector<const char *> &keys, const QString &cause,
                const QString &firstText = {})
    {
        QStringList lines;
        if (!firstText.isEmpty())
            lines.append(x3f::fileMessage(shown, firstText));
        for (const char *key : keys)
            lines.append(x3f::fileMessage(shown, x3f::MessageCatalogue::text(key)));
        if (!cause.isEmpty() && !lines.isEmpty())
            lines.first() = CommandLine::withCause(lines.first(), cause);
        write(stderr, lines);
        const std::lock_guard lock(_mutex);
        ++_counts.failed;
    }

    void write(std::FILE *stream, const QStringList &messages)
    {
        const std::lock_guard lock(_mutex);
        clearProgress();
        for (const QString &message : messages)
            writeTo(stream, x3f::timestampedLogLine(message));
        drawProgress();
    }
    void clearProgress()
    {
        if (_showProgress && _done > 0)
            writeTo(stderr, QStringLiteral("\r\x1b[K"));
    }
    void drawProgress()
    {
        if (_showProgress && _done > 0)
            writeTo(stderr, QStringLiteral("\r") +
                                CommandLine::progressLine(_done, _total, x3f::progressText(_percent)));
    }

    mutable std::mutex _mutex;
    const bool _quiet;
    const bool _dryRun;
    const qsizetype _total;
    bool _showProgress;
    qsizetype _done = 0;
    double _percent = 0;
    CommandLine::Counts _counts;
};

// Hands the worker's reports to the console.
class ConsoleObserver final : public x3f::RunObserver {
public:
    explicit ConsoleObserver(Console &console) : _console(console) {}

    void logLine(const QString &message) override { _console.logLine(message); }
    void fileStarted(const QString &path) override
    {
        _console.fileLine(path, x3f::MessageCatalogue::text(x3f::keys::FileStart));
    }
    void fileFinished(const QString &path, x3f::ConversionResult result) override { _console.result(path, result); }
    void removePath(const QString &) override {}
    void progress(double percent) override
    {
        _console.progress(percent);
        ++_done;
    }
    void runFinished() override { quitEventLoop(); }

    qsizetype done() const { return _done.load(); }

private:
    Console &_console;
    std::atomic<qsizetype> _done{0};
};

// Reads each file and reports what a run would do, on a thread of its own so
// that the event loop stays free for the stop signals.
class DryRun {
public:
    DryRun(x3f::FileServices &files, Console &console) : _files(files), _console(console) {}
    ~DryRun()
    {
        _thread.request_stop();
    }

    void start(QStringList paths)
    {
        _thread = std::jthread([this, paths = std::move(paths)](std::stop_token stop) {
            inspect(stop, paths);
            quitEventLoop();
        });
    }
    void requestStop() { _thread.request_stop(); }
    void wait()
    {
        if (_thread.joinable())
            _thread.join();
    }
    qsizetype done() const { return _done.load(); }

private:
    void inspect(const std::stop_token &stop, const QStringList &paths)
    {
        x3f::X3FDateConverter converter(_files, x3f::Pauses::none());
        x3f::PropertyList propListDict;
        for (const QString &path : paths) {
            if (stop.stop_requested())
                return;
            const auto native = x3f::nativePath(path);
            x3f::Inspection found;
            if (native)
                found = converter.inspectX3FDate(*native, propListDict);
            else
                found.result = x3f::ConversionResult::NotReadable;
            ++_done;
            if (found.result == x3f::ConversionResult::Converted && found.patch) {
                const QString oldValue = QString::fromStdString(found.currentValue);
                _console.wouldCorrect(CommandLine::wouldCorrect(
                    x3f::shownPath(path), oldValue, utcDateText(x3f::leadingNumber(found.currentValue)),
                    QString::number(found.patch->newTime), utcDateText(found.patch->newTime)));
                continue;
            }
            _console.result(path, found.result);
        }
    }

    x3f::FileServices &_files;
    Console &_console;
    std::atomic<qsizetype> _done{0};
    std::jthread _thread;
};

} // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> given(argv + 1, argv + argc);
    x3f::StopSignals stopSignals;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
    installQtTranslations(app);
    x3f::MessageCatalogue::install(app);

    const Request request = parseArguments(app, given);
    // A run that changes files first finishes, in each folder it walks,
    // what an interrupted one left there; a dry run touches nothing.
    const x3f::FileSelection selection(request.paths, request.dryRun ? x3f::FileSelection::BeforeListing()
                                                                     : [](const std::string &folder) {
                                                                           x3f::disk::settleFolder(folder);
                                                                       });
    Console console(request.quiet, request.dryRun, selection.paths.size());
    for (const std::string &path : selection.refused)
        console.refused(path);
    for (const std::string &path : selection.unreadable)
        console.unreadable(path);

    x3f::disk::PosixFileServices files({
        .preserveModificationTime = request.preserveTime,
        .observer =
            [&console](const std::string &path, x3f::disk::DiskNote note, const std::string &detail) {
                console.note(CommandLine::diskNote(x3f::shownPath(path), note, QString::fromStdString(detail)));
            },
    });
    qsizetype done = 0;
    if (request.dryRun) {
        DryRun dryRun(files, console);
        stopSignals.watch([&dryRun] { dryRun.requestStop(); });
        dryRun.start(selection.paths);
        QCoreApplication::exec();
        dryRun.wait();
        done = dryRun.done();
    } else {
        ConsoleObserver observer(console);
        // Without a window there is no desktop to keep responsive: the same
        // correction, without the window's pauses.
        x3f::ConversionWorker worker(files, observer, x3f::ConversionWorker::Timing::unpaced());
        worker.setBackupEnabled(request.backup);
        stopSignals.watch([&worker] { worker.requestStop(); });
        worker.start(selection.paths);
        QCoreApplication::exec();
        worker.wait();
        done = observer.done();
    }
    console.finish(selection.paths.size() - done);

    if (stopSignals.received())
        return Interrupted;
    return console.everyFileSettled() ? EveryFileSettled : SomeFileLeft;
}
