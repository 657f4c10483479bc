#include "cli/undo.h"

#include "batch/cause_text.h"
#include "batch/log_lines.h"
#include "batch/shown_path.h"
#include "batch/undo_lines.h"
#include "batch/undo_worker.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/json_records.h"
#include "cli/texts.h"
#include "disk/run_record.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace x3f::cli {

namespace {

// The log of the undo on standard output; the files left as they were, the
// reason there was no undo and the summary on standard error, as the lines
// of a run's failures are.
class UndoConsole final : public UndoObserver {
public:
    // `stop` asks the undo to put back no further file.
    UndoConsole(bool quiet, OutputStream &out, OutputStream &err, std::function<void()> stop)
        : _quiet(quiet), _out(out), _err(err), _stop(std::move(stop))
    {
    }

    void logLine(const QString &message) override
    {
        if (!_quiet)
            write(_out, message);
    }
    void fileUndone(const disk::UndoFileReport &report) override
    {
        const bool leftAlone = undoLeftAlone(report.outcome);
        if (leftAlone || !_quiet)
            write(leftAlone ? _err : _out, undoFileMessage(report));
    }
    void progress(double) override {}
    void endLine(const disk::UndoRunResult &result) override
    {
        const QString message = undoEndMessage(result);
        if (result.status == disk::UndoRunStatus::Done)
            logLine(message);
        else
            write(_err, message);
    }
    // Why there is nothing to undo, as the end line says it.
    void refuse(const QString &message) { write(_err, message); }
    void undoFinished(const disk::UndoRunResult &result) override
    {
        _result = result;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }

    disk::UndoRunResult result() const { return _result; }

private:
    void write(OutputStream &stream, const QString &message)
    {
        // Held through the calls below as well, so _err is written directly there: calling write()
        // again would deadlock, and _stop must not come back into it either.
        const std::lock_guard lock(_mutex);
        // After the first failure, lines for standard output are dropped here, so the error is
        // said and the stop requested only once. Lines for _err still go out.
        if (&stream == &_out && _out.error() != 0)
            return;
        if (!stream.write(timestampedLogLine(message)) && &stream == &_out) {
            sayWriteError(_out.error(), _err);
            if (_stop)
                _stop();
        }
    }

    const bool _quiet;
    OutputStream &_out;
    OutputStream &_err;
    const std::function<void()> _stop;
    std::mutex _mutex;
    disk::UndoRunResult _result;
};

// The folder that keeps the records, there but not usable, as a line says it.
QString runsFolderUnusableText(const std::error_code &cause)
{
    return CommandLine::runsFolderUnusable(shownPath(disk::runsFolderPath().value_or(std::string())),
                                           systemErrorText(cause));
}

// Whether the runs could not be listed for a reason other than there being
// none yet; the console then says why.
bool refusesRunsFolder(const std::error_code &cause, UndoConsole &console)
{
    if (!cause || cause == std::errc::no_such_file_or_directory)
        return false;
    console.refuse(runsFolderUnusableText(cause));
    return true;
}

// The local time a run started, to the second.
QString localTime(std::chrono::system_clock::time_point when)
{
    // Drops the fraction: 12.9 s becomes 12.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// When a run whose every file was put back was undone: the last write of
// its record, which the undo's last step is. nullopt for a run that is
// not all undone, or whose record cannot be looked at.
std::optional<std::chrono::system_clock::time_point> undoneAt(const disk::RunRecordContents &record)
{
    if (record.entries.empty() || disk::undoStateOf(record).undone != record.entries.size())
        return std::nullopt;
    const auto folder = disk::runsFolderPath();
    struct stat status {};
    if (!folder || ::lstat((*folder + '/' + record.id).c_str(), &status) != 0)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
}

} // namespace

int undo(const Request &request, StopSignals &stopSignals, OutputStream &out, OutputStream &err)
{
    UndoWorker *running = nullptr;
    UndoConsole console(request.quiet, out, err, [&running] {
        if (running)
            running->requestStop();
    });
    std::error_code unread;
    std::string id = request.run;
    if (id.empty()) {
        const auto ids = disk::runIds(unread);
        if (!ids.empty())
            id = ids.front();
        else if (refusesRunsFolder(unread, console))
            return SomeFileLeft;
    }
    const auto record = id.empty() ? std::nullopt : disk::findRun(id, unread);
    if (!record) {
        // A record that is there, but not for us to read (a link, another
        // user's, too large), is not a run that is gone: the line says so,
        // and why. A name mistyped or copied short: the line says which, and
        // where the names are.
        if (!id.empty() && unread && unread != std::errc::no_such_file_or_directory)
            console.refuse(CommandLine::runUnreadable(shownPath(id), systemErrorText(unread)));
        else if (!request.run.empty())
            console.refuse(CommandLine::noRunNamed(shownPath(request.run)));
        else
            console.endLine({disk::UndoRunStatus::NoRecord, {}, 0, 0});
        return SomeFileLeft;
    }
    // Every file of it put back: one line says so, and when, rather than
    // one for each file.
    if (const auto when = undoneAt(*record)) {
        console.logLine(CommandLine::undoneAlready(shownPath(id), localTime(*when)));
        err.write(CommandLine::undoSummary(0, 0) + QLatin1Char('\n'));
        return out.error() != 0 ? lostOutputStatus(out.error()) : EveryFileSettled;
    }
    UndoWorker worker(console);
    running = &worker;
    stopSignals.watch([&worker] { worker.requestStop(); });
    worker.start(id, record->entries.size());
    QCoreApplication::exec();
    worker.wait();

    const disk::UndoRunResult result = console.result();
    err.write(CommandLine::undoSummary(qsizetype(result.restored), qsizetype(result.leftAlone)) + QLatin1Char('\n'));
    if (stopSignals.received())
        return Interrupted;
    if (out.error() != 0)
        return lostOutputStatus(out.error());
    return result.status == disk::UndoRunStatus::Done && result.leftAlone == 0 && result.unfinished == 0
        ? EveryFileSettled
        : SomeFileLeft;
}

int listRuns(bool json, OutputStream &out, OutputStream &err)
{
    std::error_code unusable;
    const auto ids = disk::runIds(unusable);
    if (ids.empty() && unusable && unusable != std::errc::no_such_file_or_directory) {
        err.write(runsFolderUnusableText(unusable) + QLatin1Char('\n'));
        return SomeFileLeft;
    }
    if (ids.empty()) {
        err.write(CommandLine::noRuns() + QLatin1Char('\n'));
        return EveryFileSettled;
    }
    QString text;
    for (const std::string &id : ids) {
        std::error_code unread;
        const auto record = disk::findRun(id, unread);
        if (!record) {
            // Gone since it was listed, it is no run any more.
            if (unread != std::errc::no_such_file_or_directory && json)
                text += jsonLine(unreadableRunRecord(id, unread));
            else if (unread != std::errc::no_such_file_or_directory)
                text += CommandLine::runUnreadableLine(QString::fromStdString(id), systemErrorText(unread))
                    + QLatin1Char('\n');
            continue;
        }
        const disk::UndoState state = disk::undoStateOf(*record);
        if (json) {
            text += jsonLine(runRecord({id, record->started, disk::treatedFolder(*record), qsizetype(state.undone),
                                        qsizetype(state.undoable), qsizetype(state.lost)}));
            continue;
        }
        text += CommandLine::runLine(QString::fromStdString(id), localTime(record->started),
                                     shownPath(disk::treatedFolder(*record)), qsizetype(state.undone),
                                     qsizetype(state.undoable), qsizetype(state.lost))
            + QLatin1Char('\n');
    }
    if (out.write(text))
        return EveryFileSettled;
    sayWriteError(out.error(), err);
    return lostOutputStatus(out.error());
}

} // namespace x3f::cli
