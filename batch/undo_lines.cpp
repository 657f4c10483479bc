/*
 * Words the results of an undo for the log: a line for each file, a line for the end, and one for
 * a run whose record could not be written. Outcomes and statuses become keys that MessageCatalogue
 * turns into text, while the names of the steps are translated here. Where an error is to be
 * shown, its cause follows the text in brackets.
 */
#include "batch/undo_lines.h"

#include "batch/cause_text.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/shown_path.h"

#include <QCoreApplication>

namespace x3f {

using disk::UndoOutcome;
using disk::UndoRunStatus;
using disk::UndoStep;

namespace {

// Never instantiated: it gives the step texts a static tr() and a translation context of their
// own, without a QObject.
class UndoLines {
    Q_DECLARE_TR_FUNCTIONS(UndoLines)

public:
    // What the undo was doing when an error stopped it, as the cause of a
    // failed line says it after "while".
    static QString stepText(UndoStep step)
    {
        // With no default label, a compiler that checks switches can point out a step added
        // without a text.
        switch (step) {
        case UndoStep::NoteBegun:
            return tr("noting the undo in the run's record");
        case UndoStep::CorrectedToTrash:
            return tr("moving the corrected file to the Trash");
        case UndoStep::NoteAside:
            return tr("noting the corrected file's place in the Trash in the run's record");
        case UndoStep::PutBack:
            return tr("putting the original back");
        case UndoStep::DropCorrectedName:
            return tr("removing the corrected file's second name from the Trash");
        case UndoStep::RemoveBackup:
            return tr("removing the backup");
        case UndoStep::RemoveInfo:
            return tr("removing the original's information file from the Trash");
        case UndoStep::NoteDone:
            return tr("noting the file as undone in the run's record");
        }
        return {};
    }
};

} // namespace

const char *undoKeyFor(UndoOutcome outcome)
{
    switch (outcome) {
    case UndoOutcome::Restored:
        return keys::UndoFileRestored;
    case UndoOutcome::AlreadyUndone:
        return keys::UndoFileAlreadyUndone;
    case UndoOutcome::CorrectedFileChanged:
        return keys::UndoFileChanged;
    case UndoOutcome::EditedInPlace:
        return keys::UndoFileEditedInPlace;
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
    case UndoOutcome::Unfinished:
        return keys::UndoFileUnfinished;
    }
    // Reached only by a value outside the enumerators. The callers hand the key straight to the
    // catalogue, so such a value reads as a failure instead of giving a null key.
    return keys::UndoFileFailed;
}

bool undoLeftAlone(UndoOutcome outcome)
{
    // Names the two good outcomes instead of the bad ones, so an outcome added later shows as a
    // failure until it is listed here.
    return outcome != UndoOutcome::Restored && outcome != UndoOutcome::AlreadyUndone;
}

QString undoFileMessage(const disk::UndoFileReport &report)
{
    QString message = fileMessage(shownPath(report.path), MessageCatalogue::text(undoKeyFor(report.outcome)));
    // An error_code is false when its value is 0, so a failure without a known error gets no empty
    // brackets. An error reported with another outcome is not shown.
    if ((report.outcome == UndoOutcome::Failed || report.outcome == UndoOutcome::Unfinished) && report.error) {
        // The step is optional: without one the cause stands alone, with no "while" part.
        const QString cause = report.step ? errorWhileText(report.error, UndoLines::stepText(*report.step))
                                          : systemErrorText(report.error);
        message += QStringLiteral(" (%1)").arg(cause);
    }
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
        // The only status whose line carries a cause.
        return MessageCatalogue::text(keys::UndoUnreadable) + QStringLiteral(" (%1)").arg(systemErrorText(result.error));
    }
    // For a value outside the enumerators: the same text without a cause, since nothing is known
    // of the error then.
    return MessageCatalogue::text(keys::UndoUnreadable);
}

QString runNotRecordedMessage(const std::error_code &cause)
{
    // The brackets are added whatever the value of `cause`, unlike in undoFileMessage, so call
    // this with the error that actually occurred.
    return MessageCatalogue::text(keys::RunNotRecorded)
        + QStringLiteral(" (%1)").arg(systemErrorText(cause));
}

} // namespace x3f
