#include "cli/console.h"

#include "batch/cause_text.h"
#include "batch/conversion_worker.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/shown_path.h"

#include <QByteArray>

#include <unistd.h>

namespace x3f::cli {

void writeTo(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

bool progressWanted(bool quiet)
{
    return !quiet && ::isatty(STDERR_FILENO) == 1;
}

Console::Console(Options options, std::FILE *out, std::FILE *err)
    : _options(options), _out(out), _err(err), _showProgress(options.showProgress)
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
        const QString why =
            outcome.result == ConversionResult::NoUsableExifDate ? causeText(outcome.cause) : QString();
        for (const char *key : reaction.keys) {
            const QString text = MessageCatalogue::text(key);
            const bool first = key == reaction.keys.front();
            logLine(fileMessage(shownPath(path), first && !why.isEmpty() ? CommandLine::withCause(text, why) : text));
        }
        const std::lock_guard lock(_mutex);
        ++(outcome.result == ConversionResult::Converted ? _counts.corrected : _counts.unchanged);
        return;
    }
    failed(shownPath(path), reaction.keys, outcomeText(outcome));
}

void Console::wouldCorrect(const QString &line)
{
    logLine(line);
    const std::lock_guard lock(_mutex);
    ++_counts.corrected;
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
        writeTo(_err, QStringLiteral("\n"));
    _showProgress = false;
    _counts.notStarted = notStarted;
    writeTo(_err, CommandLine::summary(_counts, _options.dryRun) + QLatin1Char('\n'));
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

void Console::write(std::FILE *stream, const QStringList &messages)
{
    const std::lock_guard lock(_mutex);
    clearProgress();
    for (const QString &message : messages)
        writeTo(stream, timestampedLogLine(message));
    drawProgress();
}

void Console::clearProgress()
{
    if (_showProgress && _done > 0)
        writeTo(_err, QStringLiteral("\r\x1b[K"));
}

void Console::drawProgress()
{
    if (_showProgress && _done > 0)
        writeTo(_err, QStringLiteral("\r") + CommandLine::progressLine(_done, _options.total, progressText(_percent)));
}

} // namespace x3f::cli
