/*
 * Sorts what an inspection found into two kinds of console output: a correction that could be made
 * becomes a line with the old and the new TIME, and any other outcome goes to the console's
 * ordinary result lines.
 */
#include "cli/dry_run.h"

#include "batch/cause_text.h"
#include "batch/log_lines.h"
#include "batch/shown_path.h"
#include "cli/texts.h"


namespace x3f::cli {

// The dates are shown as the window's log shows them.
QString wouldCorrectLine(const QString &path, const ConversionOutcome &found)
{
    const QString oldValue = QString::fromStdString(found.currentValue);
    return CommandLine::wouldCorrect(shownPath(path), oldValue, utcDateText(leadingNumber(found.currentValue)),
                                     QString::number(found.patch->newTime), utcDateText(found.patch->newTime));
}

void DryRunObserver::fileInspected(const QString &path, const ConversionOutcome &found)
{
    // The patch is tested as well, since wouldCorrectLine reads it unchecked.
    if (found.result == ConversionResult::Corrected && found.patch) {
        _console.wouldCorrect(path, found, wouldCorrectLine(path, found));
        return;
    }
    _console.result(path, found);
}

} // namespace x3f::cli
