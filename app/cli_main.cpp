// x3f-timefix-cli: the window's run, driven from a terminal or a script.
// Qt Core only; it needs no display.

#include "conversion_worker.h"
#include "converter.h"
#include "log_lines.h"
#include "message_catalogue.h"
#include "path_order.h"
#include "posix_file_services.h"
#include "stop_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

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
    static QString usageLine() { return tr("Usage: x3f-timefix-cli [--no-backup] [--dry-run] [--preserve-time] PATH..."); }
    static QString tryHelp() { return tr("Try 'x3f-timefix-cli --help' for more information."); }
    static QString noPath() { return tr("No PATH given."); }
    static QString description()
    {
        return tr("Sets the capture time (TIME) of X3F raw files to the date in their Exif preview.\n"
                  "A folder stands for every X3F file under it.");
    }
    static QString noBackupOption() { return tr("Make no backup copy (the file's name with the extension old)."); }
    static QString dryRunOption() { return tr("Only report what would be done; change nothing on disk."); }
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
    bool preserveTime = false;
    QStringList arguments;
};

// Parses the arguments. Help, version and usage errors end the process here.
Request parseArguments(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(CommandLine::description());
    const QCommandLineOption noBackup(QStringLiteral("no-backup"), CommandLine::noBackupOption());
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), CommandLine::dryRunOption());
    const QCommandLineOption preserveTime(QStringLiteral("preserve-time"), CommandLine::preserveTimeOption());
    parser.addOption(noBackup);
    parser.addOption(dryRun);
    parser.addOption(preserveTime);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("PATH"), CommandLine::pathArgument(), QStringLiteral("PATH..."));

    const auto usageError = [](const QString &reason) {
        writeTo(stderr, QStringLiteral("x3f-timefix-cli: %1\n%2\n%3\n")
                            .arg(reason, CommandLine::usageLine(), CommandLine::tryHelp()));
        std::exit(UsageError);
    };
    if (!parser.parse(app.arguments()))
        usageError(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Qt's first line says "[options]"; ours names them.
        QString text = parser.helpText();
        text.replace(0, text.indexOf(QLatin1Char('\n')), CommandLine::usageLine());
        writeTo(stdout, text);
        std::exit(EveryFileSettled);
    }
    if (parser.isSet(version))
        parser.showVersion();
    if (parser.positionalArguments().isEmpty())
        usageError(CommandLine::noPath());
    return {!parser.isSet(noBackup), parser.isSet(dryRun), parser.isSet(preserveTime), parser.positionalArguments()};
}

struct Selection {
    QStringList paths;   // absolute, sorted, each once
    QStringList refused; // named, but neither an X3F file nor a folder
};

Selection selectFiles(const QStringList &arguments)
{
    Selection selection;
    QStringList found;
    for (const QString &argument : arguments) {
        const QFileInfo named(argument);
        const QString path = named.absoluteFilePath();
        if (named.isDir()) {
            // Hidden files and folders are left out: a home folder holds the
            // Trash, whose old copies must not be corrected again.
            QDirIterator entries(path, QDir::Files, QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                const QString file = entries.next();
                if (x3f::hasX3FExtension(file))
                    found.append(file);
            }
        } else if (x3f::hasX3FExtension(path)) {
            found.append(path);
        } else {
            selection.refused.append(path);
        }
    }
    selection.paths = x3f::sortedUniquePaths(found);
    return selection;
}

void quitEventLoop()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

// Prints the run as it happens: log lines on standard output and, on a
// terminal, a progress line on standard error that log lines are written
// around.
class ConsoleObserver final : public x3f::RunObserver {
public:
    ConsoleObserver(qsizetype total, bool showProgress) : _total(total), _showProgress(showProgress) {}

    void logLine(const QString &message) override
    {
        const std::lock_guard lock(_mutex);
        clearProgress();
        writeTo(stdout, x3f::timestampedLogLine(message));
        drawProgress();
    }
    void removePath(const QString &) override { ++_settled; }
    // A line on standard error, written around the progress line.
    void note(const QString &line)
    {
        const std::lock_guard lock(_mutex);
        clearProgress();
        writeTo(stderr, line);
        drawProgress();
    }
    void progress(double percent) override
    {
        const std::lock_guard lock(_mutex);
        ++_done;
        _percent = percent;
        drawProgress();
    }
    void runFinished() override
    {
        {
            const std::lock_guard lock(_mutex);
            if (_showProgress && _done > 0)
                writeTo(stderr, QStringLiteral("\n"));
            _showProgress = false;
        }
        quitEventLoop();
    }

    // Files corrected or found to need nothing.
    qsizetype settled() const { return _settled.load(); }

private:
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

    std::mutex _mutex;
    const qsizetype _total;
    bool _showProgress;
    qsizetype _done = 0;
    double _percent = 0;
    std::atomic<qsizetype> _settled{0};
};

// Reads each file and reports what a run would do, on a thread of its own so
// that the event loop stays free for the stop signals.
class DryRun {
public:
    explicit DryRun(x3f::FileServices &files) : _files(files) {}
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
    qsizetype settled() const { return _settled.load(); }

private:
    void inspect(const std::stop_token &stop, const QStringList &paths)
    {
        x3f::X3FDateConverter converter(_files, x3f::Pauses::product(stop));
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
            if (found.result == x3f::ConversionResult::Converted && found.patch) {
                const QString oldValue = QString::fromStdString(found.currentValue);
                writeTo(stdout, x3f::timestampedLogLine(CommandLine::wouldCorrect(
                                    path, oldValue, utcDateText(x3f::leadingNumber(found.currentValue)),
                                    QString::number(found.patch->newTime), utcDateText(found.patch->newTime))));
                ++_settled;
                continue;
            }
            const x3f::Reaction reaction = x3f::reactionTo(found.result);
            for (const char *key : reaction.keys)
                writeTo(stdout, x3f::timestampedLogLine(x3f::fileMessage(path, x3f::MessageCatalogue::text(key))));
            if (reaction.removeFromList)
                ++_settled;
        }
    }

    x3f::FileServices &_files;
    std::atomic<qsizetype> _settled{0};
    std::jthread _thread;
};

} // namespace

int main(int argc, char *argv[])
{
    x3f::StopSignals stopSignals;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("x3f-timefix-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(X3F_VERSION));
    x3f::MessageCatalogue::install(app);

    const Request request = parseArguments(app);
    const Selection selection = selectFiles(request.arguments);
    for (const QString &path : selection.refused)
        writeTo(stdout, x3f::timestampedLogLine(x3f::fileMessage(path, CommandLine::notTreated())));

    // Notes come from the worker thread while the progress line may be
    // drawn, so they go to standard error through the console observer.
    std::atomic<ConsoleObserver *> console{nullptr};
    x3f::disk::PosixFileServices files({
        .preserveModificationTime = request.preserveTime,
        .observer =
            [&console](const std::string &path, x3f::disk::DiskNote note, const std::string &detail) {
                const QString line = x3f::timestampedLogLine(CommandLine::diskNote(
                    QFile::decodeName(QByteArray::fromStdString(path)), note, QString::fromStdString(detail)));
                if (ConsoleObserver *observer = console.load())
                    observer->note(line);
                else
                    writeTo(stderr, line);
            },
    });
    qsizetype settled = 0;
    if (request.dryRun) {
        DryRun dryRun(files);
        stopSignals.watch([&dryRun] { dryRun.requestStop(); });
        dryRun.start(selection.paths);
        QCoreApplication::exec();
        dryRun.wait();
        settled = dryRun.settled();
    } else {
        ConsoleObserver observer(selection.paths.size(), ::isatty(STDERR_FILENO) == 1);
        console = &observer;
        x3f::ConversionWorker worker(files, observer);
        worker.setBackupEnabled(request.backup);
        stopSignals.watch([&worker] { worker.requestStop(); });
        worker.start(selection.paths);
        QCoreApplication::exec();
        worker.wait();
        settled = observer.settled();
        console = nullptr;
    }

    if (stopSignals.received())
        return Interrupted;
    return settled == selection.paths.size() && selection.refused.isEmpty() ? EveryFileSettled : SomeFileLeft;
}
