#include "cli/console.h"

#include "batch/cause_text.h"
#include "batch/conversion_worker.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/shown_path.h"
#include "batch/columns.h"
#include "cli/json_records.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include <unistd.h>

namespace x3f::cli {


bool progressWanted(bool quiet)
{
    const char *const term = std::getenv("TERM");
    // Asks about standard error, not standard output, so progress still shows when the ordinary
    // lines are redirected to a file.
    return !quiet && ::isatty(STDERR_FILENO) == 1 && term != nullptr && *term != '\0' &&
           std::strcmp(term, "dumb") != 0;
}

Console::Console(Options options, OutputStream &out, OutputStream &err, std::function<void()> stop)
    : _options(options), _out(out), _err(err), _stop(std::move(stop)), _showProgress(options.showProgress)
{
}

void Console::logLine(const QString &message)
{
    if (!_options.quiet)
        write(_out, {message});
}

void Console::fileLine(const QString &path, const QString &text)
{
    logLine(fileMessage(shownPath(path), text));
}

void Console::result(const QString &path, ConversionResult result)
{
    ConversionOutcome outcome;
    outcome.result = result;
    this->result(path, outcome);
}

void Console::result(const QString &path, const ConversionOutcome &outcome)
{
    if (_options.json) {
        QJsonObject record = fileRecord(path.toUtf8(), _options.dryRun);
        addOutcome(record, outcome);
        writeRecord(std::move(record));
    }
    const Reaction reaction = reactionTo(outcome.result);
    if (reaction.removeFromList) {
        const bool notNecessaryWhy = outcome.result == ConversionResult::NoUsableExifDate;
        const bool noExifDate = notNecessaryWhy && !hasNoTimeToCorrect(outcome);
        // What a file left unchanged has, or lacks: the TIME that already
        // equals its Exif date, or why there is nothing to correct.
        const QString why = notNecessaryWhy ? causeText(outcome.cause)
            : outcome.result == ConversionResult::AlreadyCorrect && !outcome.currentValue.empty() ? outcomeText(outcome)
                                                                  : QString();
        // Quiet still names a file without a usable Exif date: the run could
        // not do its job on it, and the summary counts it. A file with no
        // TIME to correct is as it should be.
        if (!_options.quiet || noExifDate) {
            QStringList lines;
            for (const char *key : reaction.keys) {
                const QString text = MessageCatalogue::text(key);
                const bool first = key == reaction.keys.front();
                lines.append(fileMessage(shownPath(path), first && !why.isEmpty() ? CommandLine::withCause(text, why)
                                                                                  : text));
            }
            // A corrected file's old and new TIME, in the window's line.
            if (outcome.result == ConversionResult::Corrected)
                if (const QString message = outcomeMessage(shownPath(path), outcome); !message.isEmpty())
                    lines.append(message);
            write(_out, lines);
        }
        const std::lock_guard lock(_mutex);
        _counts.count(outcome);
        return;
    }
    failed(shownPath(path), reaction.keys, outcomeText(outcome));
}

void Console::wouldCorrect(const QString &path, const ConversionOutcome &found, const QString &line)
{
    if (_options.json) {
        QJsonObject record = fileRecord(path.toUtf8(), _options.dryRun);
        addOutcome(record, found);
        writeRecord(std::move(record));
    }
    logLine(line);
    const std::lock_guard lock(_mutex);
    _counts.count(ConversionResult::Corrected);
}

void Console::refused(const std::string &path)
{
    if (_options.json) {
        QJsonObject record = fileRecord(path, _options.dryRun);
        addNotTreated(record);
        writeRecord(std::move(record));
    }
    failed(shownPath(path), {}, {}, CommandLine::notTreated());
}

void Console::notStarted(const QString &path)
{
    if (!_options.json)
        return;
    QJsonObject record = fileRecord(path.toUtf8(), _options.dryRun);
    record.insert(QStringLiteral("result_key"), QStringLiteral("not-started"));
    writeRecord(std::move(record));
}

void Console::unreadable(const std::string &path, const FailureCause &cause)
{
    ConversionOutcome outcome;
    outcome.result = ConversionResult::NotReadable;
    outcome.cause = cause;
    if (_options.json) {
        QJsonObject record = fileRecord(path, _options.dryRun);
        addOutcome(record, outcome);
        writeRecord(std::move(record));
    }
    failed(shownPath(path), reactionTo(ConversionResult::NotReadable).keys, outcomeText(outcome));
}

void Console::note(const QString &message)
{
    write(_err, {message});
}

void Console::placed(const std::string &backup, const std::string &trashEntry)
{
    const std::lock_guard lock(_mutex);
    _backup = backup;
    _trashEntry = trashEntry;
}

void Console::progress(double percent)
{
    const std::lock_guard lock(_mutex);
    // Every call counts as one more file done, so calling twice for the same file would overstate
    // the progress.
    ++_done;
    _percent = percent;
    drawProgress();
}

void Console::drawPending()
{
    const std::lock_guard lock(_mutex);
    drawProgress();
}

void Console::finish(qsizetype notStarted)
{
    const std::lock_guard lock(_mutex);
    if (_showProgress && _done > 0) {
        // The last count stands above the summary.
        drawProgress(true);
        _err.write(QStringLiteral("\n"));
    }
    _showProgress = false;
    _counts.notStarted = notStarted;
    _err.write(runSummary(_counts, _options.dryRun) + QLatin1Char('\n'));
}

bool Console::everyFileSettled() const
{
    const std::lock_guard lock(_mutex);
    // notStarted is filled in by finish, so the answer is complete only after that call.
    return _counts.failed == 0 && _counts.notStarted == 0;
}

void Console::failed(const QString &shown, const std::vector<const char *> &keys, const QString &cause,
                     const QString &firstText)
{
    QStringList lines;
    if (!firstText.isEmpty())
        lines.append(fileMessage(shown, firstText));
    for (const char *key : keys)
        lines.append(fileMessage(shown, MessageCatalogue::text(key)));
    // The cause joins the first line only: with two keys, the second line stays as it is. With no
    // lines at all it is dropped, yet the file still counts as failed.
    if (!cause.isEmpty() && !lines.isEmpty())
        lines.first() = CommandLine::withCause(lines.first(), cause);
    write(_err, lines);
    const std::lock_guard lock(_mutex);
    ++_counts.failed;
}

void Console::write(OutputStream &stream, const QStringList &messages)
{
    const std::lock_guard lock(_mutex);
    if (&stream == &_out && (_out.error() != 0 || _options.json))
        return;
    // A line on a standard output that goes elsewhere leaves the line on
    // the terminal as it is.
    if (&stream == &_err || _options.outputOnTerminal)
        clearProgress();
    for (const QString &message : messages) {
        if (!stream.write(timestampedLogLine(message)) && &stream == &_out) {
            outputLost(_out.error());
            break;
        }
    }
    drawProgress();
}

// The place of the file's original is known only to this thread's last
// call of placed(), which was about this file or none: taken here, it
// cannot go to the next.
void Console::writeRecord(QJsonObject record)
{
    const std::lock_guard lock(_mutex);
    if (record.value(QStringLiteral("result")).toInt() == toInt(ConversionResult::Corrected) && !_options.dryRun) {
        if (!_backup.empty())
            record.insert(QStringLiteral("backup"), QString::fromStdString(_backup));
        if (!_trashEntry.empty())
            record.insert(QStringLiteral("trash_entry"), QString::fromStdString(_trashEntry));
    }
    _backup.clear();
    _trashEntry.clear();
    if (_out.error() != 0)
        return;
    if (_options.outputOnTerminal)
        clearProgress();
    if (!_out.write(jsonLine(record))) {
        outputLost(_out.error());
        return;
    }
    drawProgress();
}

void Console::outputLost(int error)
{
    // Runs while write holds _mutex, so _stop is called under that lock too and must not print
    // through this Console.
    sayWriteError(error, _err);
    if (_stop)
        _stop();
}

// Spaces rather than a terminal's own erase sequence, which not every
// terminal has.
void Console::clearProgress()
{
    if (_showProgress && _drawnWidth > 0) {
        _err.write(QStringLiteral("\r") + QString(_drawnWidth, QLatin1Char(' ')) + QStringLiteral("\r"));
        _drawnWidth = 0;
    }
}

void Console::drawProgress(bool now)
{
    if (!_showProgress || _done == 0)
        return;
    // A line that shows what is so is left alone: redrawn after each line of
    // the log, it would use up the tenth of a second that the next count
    // needs.
    if (!now && _drawnWidth > 0 && _drawnDone == _done)
        return;
    // At most ten times a second: a card of small files would otherwise
    // send the terminal a line for every line of the log. One left out is
    // drawn by drawPending() within a tenth.
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - _drawnAt < std::chrono::milliseconds(100))
        return;
    _drawnAt = time;
    _drawnDone = _done;
    // Drawn over the one before, which is never longer: the counts only grow.
    const QString line = CommandLine::progressLine(_done, _options.total, progressText(_percent));
    _err.write(QStringLiteral("\r") + line);
    _drawnWidth = columnsOf(line);
}

} // namespace x3f::cli
