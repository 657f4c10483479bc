#include "cli/dry_run.h"

#include "batch/log_lines.h"
#include "batch/shown_path.h"
#include "cli/texts.h"

#include <chrono>
#include <cstdint>

namespace x3f::cli {

QString utcDateText(double seconds)
{
    // The last moment that a four-digit year can show.
    constexpr double lastShown = 253402300799.0;
    if (!(seconds >= 0 && seconds <= lastShown))
        return CommandLine::notADate();
    const CivilTimeFields f = civilTimeFields(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
    return QStringLiteral("%1-%2-%3 %4:%5:%6 UTC").arg(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

QString wouldCorrectLine(const QString &path, const Inspection &found)
{
    const QString oldValue = QString::fromStdString(found.currentValue);
    return CommandLine::wouldCorrect(shownPath(path), oldValue, utcDateText(leadingNumber(found.currentValue)),
                                     QString::number(found.patch->newTime), utcDateText(found.patch->newTime));
}

void DryRunObserver::fileInspected(const QString &path, const Inspection &found)
{
    if (found.result == ConversionResult::Converted && found.patch) {
        _console.wouldCorrect(wouldCorrectLine(path, found));
        return;
    }
    _console.result(path, found.result);
}

} // namespace x3f::cli
