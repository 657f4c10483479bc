#pragma once

#include "core/file_services.h"
#include "disk/file_calls.h"
#include "disk/path_resolution.h"
#include "disk/unique_fd.h"

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace x3f::disk {

class RunRecord;
class WalkedFolders;

// What a front end may want to tell the user about a file beyond its result.
enum class DiskNote {
    OtherNamesKeepOldBytes, // the corrected file has other hard links; they still hold the file as it was
    OwnerNotKept,           // the owner or the group could not be given to the new file
    ModeNotKept,            // the permission bits could not be given to the new file
    AttributeNotKept,       // an extended attribute (named in the detail) could not be copied
    TimesNotKept,           // the access and modification times could not be set
    LinkOfAnotherUser,      // the path passes through a link another user made in a folder not theirs; not followed
    TooLargeToRead,         // larger than any X3F file; not read
    NotUndoable,            // the run's record could not be written (the cause in the detail): corrected, but no undo
    ReplacedByAnotherFile,  // another file took the corrected copy's place at the path; the file as it
                            // was is in the Trash, at the path the detail gives
    MayNotSurvivePowerCut,  // corrected, but the folder could not be synced: the change may not be on disk yet
    BackupMayNotSurvivePowerCut, // a backup kept without a correction, but its folder could not be synced
};

// Told on the thread that treats the file. `path` is the file the note is
// about: the corrected file or its backup.
using NoteObserver = std::function<void(const std::string &path, DiskNote note, const std::string &detail)>;

// Where a corrected file's original went: `backup` the copy this run made
// beside it (empty when none), `trashEntry` the original's entry in the
// Trash (its files/NAME). Told on the thread that treats the file, once it
// is corrected, before its notes.
using PlacementObserver =
    std::function<void(const std::string &path, const std::string &backup, const std::string &trashEntry)>;

struct PosixFileServicesOptions {
    // Gives the corrected file the original's modification time instead of
    // the time of the correction.
    bool preserveModificationTime = false;
    NoteObserver observer;
    // Where the run notes each corrected file, for an undo; none when null.
    RunRecord *record = nullptr;
    // The folders the folder walks found files in: such a file is opened
    // only in the folder the walk listed it in. None when null.
    const WalkedFolders *walked = nullptr;
    PlacementObserver placed = nullptr;
};

// The product's disk layer, on POSIX calls: each file is resolved and opened
// once, and every later step works through its descriptor and its folder's.
// Before it first opens a file of a folder for a correction, it settles what
// interrupted runs left there (settleFolder). The files it opens must not
// outlive it; one object may serve several threads.
class PosixFileServices final : public FileServices {
public:
    using Options = PosixFileServicesOptions;

    PosixFileServices() = default;
    explicit PosixFileServices(Options options) : _options(std::move(options)) {}

    using FileServices::open;
    using FileServices::openForReading;
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> open(const std::string &path,
                                                                    FailureCause &why) override;
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> openForReading(const std::string &path,
                                                                              FailureCause &why) override;
    void readAhead(const std::string &path) override;

private:
    std::variant<std::unique_ptr<OpenedFile>, ConversionResult> openFile(const std::string &path, bool forWriting,
                                                                        FailureCause &why);
    // The walked file `path`'s folder, opened by its path and checked to be
    // the one the walk listed it in (settled for a correction), with the
    // file's place in it; an empty folder when the name there is a link,
    // for the path to be resolved as any other. nullopt, `why` set, when
    // it is not that folder or cannot be opened.
    std::optional<std::pair<Resolved, UniqueFd>> openListedIn(const std::string &path, Identity listedIn,
                                                              bool forWriting, FailureCause &why);
    void settleOnce(int folder, const std::string &folderPath);

    Options _options;
    std::mutex _settledLock;
    std::set<std::pair<dev_t, ino_t>> _settled; // the folders settled by this object
};

} // namespace x3f::disk
