/*
 * Words the log lines of an undo: an outcome or status selects a catalogue key, and the text found
 * for it is joined to the path or the cause of the error.
 */
#include "batch/undo_lines.h"

#include "batch/cause_text.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/shown_path.h"

namespace x3f {

using disk::UndoOutcome;
using disk::UndoRunStatus;

const char *undoKeyFor(UndoOutcome outcome)
{
    switch (outcome) {
    case UndoOutcome::Restored:
        return keys::UndoFileRestored;
    case UndoOutcome::AlreadyUndone:
        return keys::UndoFileAlreadyUndone;
    case UndoOutcome::CorrectedFileChanged:
        return keys::UndoFileChanged;
    case UndoOutcome::OriginalGone:
        return keys::UndoOriginalGone;
    case UndoOutcome::RestoredByHand:
        return keys::UndoRestoredByHand;
    case UndoOutcome::OriginalChanged:
        return keys::UndoOriginalChanged;
    case UndoOutcome::FolderChanged:
        return keys::UndoFolderChanged;
    case UndoOutcome::Failed:
        return keys::UndoFileFailed;
    }
    // Reached only by a value outside the enumerators above, which is reported as a failure. With
    // no default label in the switch, a compiler can warn when a new outcome is not handled.
    return keys::UndoFileFailed;
}

// AlreadyUndone is grouped with Restored, so repeating an undo does not show finished files as
// failures.
bool undoLeftAlone(UndoOutcome outcome)
{
    return outcome != UndoOutcome::Restored && outcome != UndoOutcome::AlreadyUndone;
}

QString undoFileMessage(const disk::UndoFileReport &report)
{
    QString message = fileMessage(shownPath(report.path), MessageCatalogue::text(undoKeyFor(report.outcome)));
    // The cause is added only when the error code is set. Only the suffix passes through arg, so a
    // "%1" in the file's name stays as it is.
    if (report.outcome == UndoOutcome::Failed && report.error)
        message += QStringLiteral(" (%1)").arg(systemErrorText(report.error));
    return message;
}

QString undoEndMessage(const disk::UndoRunResult &result)
{
    switch (result.status) {
    case UndoRunStatus::Done:
        return MessageCatalogue::text(keys::UndoComplete);
    case UndoRunStatus::Stopped:
        return MessageCatalogue::text(keys::UndoStopped);
    case UndoRunStatus::NoRecord:
        return MessageCatalogue::text(keys::UndoNoRun);
    case UndoRunStatus::InUse:
        return MessageCatalogue::text(keys::UndoInUse);
    case UndoRunStatus::Unreadable:
        // Of these statuses, only this one shows the error the result carries.
        return MessageCatalogue::text(keys::UndoUnreadable) + QStringLiteral(" (%1)").arg(systemErrorText(result.error));
    }
    return MessageCatalogue::text(keys::UndoUnreadable);
}

// Adds the cause without testing it, unlike undoFileMessage, so it is meant for an error that is
// set.
QString runNotRecordedMessage(const std::error_code &cause)
{
    return MessageCatalogue::text(keys::RunNotRecorded)
        + QStringLiteral(" (%1)").arg(systemErrorText(cause));
}

} // namespace x3f
