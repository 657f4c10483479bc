#pragma once

#include "disk/run_undo.h"

#include <QString>

namespace x3f {

// The log's texts for an undo, by key, as the run's are.
namespace keys {
inline constexpr const char UndoStart[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoStart");
inline constexpr const char UndoFileRestored[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoFileRestored");
inline constexpr const char UndoFileAlreadyUndone[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoFileAlreadyUndone");
inline constexpr const char UndoFileChanged[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoFileChanged");
inline constexpr const char UndoFileEditedInPlace[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoFileEditedInPlace");
inline constexpr const char UndoOriginalGone[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoOriginalGone");
inline constexpr const char UndoRestoredByHand[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoRestoredByHand");
inline constexpr const char UndoOriginalChanged[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoOriginalChanged");
inline constexpr const char UndoFolderChanged[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoFolderChanged");
inline constexpr const char UndoFileFailed[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoFileFailed");
inline constexpr const char UndoFileUnfinished[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoFileUnfinished");
inline constexpr const char UndoComplete[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoComplete");
inline constexpr const char UndoStopped[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoStopped");
inline constexpr const char UndoNoRun[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoNoRun");
inline constexpr const char UndoInUse[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoInUse");
inline constexpr const char UndoUnreadable[] = QT_TRANSLATE_NOOP("MessageCatalogue", "UndoUnreadable");
inline constexpr const char RunNotRecorded[] = QT_TRANSLATE_NOOP("MessageCatalogue", "RunNotRecorded");
} // namespace keys

// The key of the line that says what became of one file.
const char *undoKeyFor(disk::UndoOutcome outcome);
// Whether the file was left as it was, or its undo unfinished: the lines a
// front end shows as failures.
bool undoLeftAlone(disk::UndoOutcome outcome);

// "<path> <text>", the path shown escaped, and for a failed step its cause
// and the step: "(permission denied while putting the original back)".
QString undoFileMessage(const disk::UndoFileReport &report);

// The line that ends an undo, or says why there was none.
QString undoEndMessage(const disk::UndoRunResult &result);

// The line that says a run's record could not be written, with the cause.
QString runNotRecordedMessage(const std::error_code &cause);

} // namespace x3f
