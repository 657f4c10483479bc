#include "cli/console.h"

#include "batch/cause_text.h"
#include "batch/conversion_worker.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/shown_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include <unistd.h>

namespace x3f::cli {

namespace {

// The columns that `text` takes on a terminal.
qsizetype columnsOf(const QString &text)
{
    const std::wstring wide = text.toStdWString();
    const int columns = ::wcswidth(wide.c_str(), wide.size());
    return columns >= 0 ? columns : static_cast<qsizetype>(wide.size());
}

} // namespace

bool progressWanted(bool quiet)
{
    const char *const term = std::getenv("TERM");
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
    const Reaction reaction = reactionTo(outcome.result);
    if (reaction.removeFromList) {
        const bool notNecessaryWhy = outcome.result == ConversionResult::NoUsableExifDate;
        const bool noExifDate = notNecessaryWhy && !hasNoTimeToCorrect(outcome);
        const QString why = notNecessaryWhy ? causeText(outcome.cause) : QString();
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
            write(_out, lines);
        }
        const std::lock_guard lock(_mutex);
        _counts.count(outcome);
        return;
    }
    failed(shownPath(path), reaction.keys, outcomeText(outcome));
}

void Console::wouldCorrect(const QString &line)
{
    logLine(line);
    const std::lock_guard lock(_mutex);
    _counts.count(ConversionResult::Converted);
}

void Console::refused(const std::string &path)
{
    failed(shownPath(path), {}, {}, CommandLine::notTreated());
}

void Console::unreadable(const std::string &path)
{
    failed(shownPath(path), reactionTo(ConversionResult::NotReadable).keys, {});
}

void Console::note(const QString &message)
{
    write(_err, {message});
}

void Console::progress(double percent)
{
    const std::lock_guard lock(_mutex);
    ++_done;
    _percent = percent;
    drawProgress();
}

void Console::finish(qsizetype notStarted)
{
    const std::lock_guard lock(_mutex);
    if (_showProgress && _done > 0)
        _err.write(QStringLiteral("\n"));
    _showProgress = false;
    _counts.notStarted = notStarted;
    _err.write(runSummary(_counts, _options.dryRun) + QLatin1Char('\n'));
}

bool Console::everyFileSettled() const
{
    const std::lock_guard lock(_mutex);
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
    if (!cause.isEmpty() && !lines.isEmpty())
        lines.first() = CommandLine::withCause(lines.first(), cause);
    write(_err, lines);
    const std::lock_guard lock(_mutex);
    ++_counts.failed;
}

void Console::write(OutputStream &stream, const QStringList &messages)
{
    const std::lock_guard lock(_mutex);
    if (&stream == &_out && _out.error() != 0)
        return;
    clearProgress();
    for (const QString &message : messages) {
        if (!stream.write(timestampedLogLine(message)) && &stream == &_out) {
            outputLost(_out.error());
            break;
        }
    }
    drawProgress();
}

void Console::outputLost(int error)
{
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

void Console::drawProgress()
{
    if (!_showProgress || _done == 0)
        return;
    // Drawn over the one before, which is never longer: the counts only grow.
    const QString line = CommandLine::progressLine(_done, _options.total, progressText(_percent));
    _err.write(QStringLiteral("\r") + line);
    _drawnWidth = columnsOf(line);
}

} // namespace x3f::cli
