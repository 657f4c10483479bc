#pragma once

#include "disk/run_record.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace x3f::disk {

// What became of one file of the run.
enum class UndoOutcome {
    Restored,             // the original is back at its path, the corrected file in the Trash
    AlreadyUndone,        // an earlier undo did it
    CorrectedFileChanged, // the path no longer holds the corrected file: edited, corrected again, moved, a link
    EditedInPlace,        // the corrected file was written to since the run, its size and time put back
    OriginalGone,         // the original is no longer in the Trash: emptied
    RestoredByHand,       // the original is back at its path already, put there by someone else
    OriginalChanged,      // the Trash entry holds another file, or its .trashinfo names another path
    FolderChanged,        // the folder is gone or is not the one treated (replaced, a link swapped in)
    Failed,               // a step failed; the cause is in the error
    Unfinished,           // the original is back, but a step after failed (the cause in the error); the next undo finishes
};

// The steps of one file's undo that change something, in their order; a
// test stops the undo before any of them.
enum class UndoStep {
    NoteBegun,         // the record says the undo of the file has begun
    CorrectedToTrash,  // the corrected file gets a Trash entry of its own
    NoteAside,         // the record names that entry
    PutBack,           // the original goes back over the path
    DropCorrectedName, // the corrected file's second name, in the original's Trash entry, goes
    RemoveBackup,      // the .old this run made goes
    RemoveInfo,        // the original's .trashinfo goes
    NoteDone,          // the record says the file is done
};

struct UndoFileReport {
    std::string path; // as it was given to the run
    UndoOutcome outcome = UndoOutcome::Failed;
    std::error_code error;
    // For Failed and Unfinished, the step that failed (its syncs with it), so that the
    // user learns what was being done when the error came.
    std::optional<UndoStep> step;
};

struct UndoOptions {
    std::function<void(const UndoFileReport &)> observer;
    std::function<void(UndoStep)> beforeStep;
    // Raised, the file being undone is finished and no other is started.
    const std::atomic<bool> *stop = nullptr;
};

enum class UndoRunStatus {
    Done,       // every entry was looked at (each one's outcome was told)
    Stopped,    // stopped before the end
    NoRecord,   // no such run
    InUse,      // the run is still going, or another undo has it
    Unreadable, // the record could not be read
};

struct UndoRunResult {
    UndoRunStatus status = UndoRunStatus::NoRecord;
    std::error_code error;
    std::size_t restored = 0;
    std::size_t leftAlone = 0; // neither restored nor undone before
    std::size_t unfinished = 0; // restored, but left for the next undo to finish
};

// Undoes the run recorded as `id`, newest file first. Each file is checked
// (the path holds the corrected file, the Trash entry the original and a
// .trashinfo that names the path) and put back through descriptors; what
// does not match is left alone. The record is locked for the while, and
// notes each step before it is taken, so that an undo killed at any point
// leaves the original or the corrected file at the path, the other in the
// Trash, and the next undo finishes the file.
UndoRunResult undoRun(const std::string &id, const UndoOptions &options = {});

// Reads the record `id` for a front end to show; nullopt when there is none
// or it cannot be read, `error` saying which (no_such_file_or_directory
// when there is none).
std::optional<RunRecordContents> findRun(const std::string &id, std::error_code &error);
std::optional<RunRecordContents> findRun(const std::string &id);

} // namespace x3f::disk
