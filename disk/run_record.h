#pragma once

#include "disk/unique_fd.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace x3f::disk {

// What a file was when the record was written: the entry is checked against
// it before anything is done to what a name now holds.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const struct stat &status);

// One corrected file: everything an undo needs to put the original back.
struct RunEntry {
    std::string givenPath;     // the path as it was given
    std::string folder;        // the folder actually treated, every link resolved
    FileStamp folderStamp;     // its device and inode
    std::string name;          // the file's name in it
    std::string trashFolder;   // the Trash (holding files/ and info/), every link resolved
    std::string trashName;     // the original is files/NAME, its .trashinfo info/NAME.trashinfo
    bool moved = false;        // no hard links there: the original itself was renamed into the Trash
    FileStamp original;
    FileStamp corrected;
    std::string digits;        // the corrected file's TIME digits
    std::uint64_t digitsOffset = 0; // where they stand, as ten UTF-16LE units
    std::string backupName;    // the .old this run made, in the folder; empty when none
    FileStamp backup;
    // The file system the folder is on, as volumeIdentityOf() names it: the
    // devices in the stamps above are those it had at the run, which a
    // remount or a reboot may change. Empty where none was told.
    std::string volume;

    std::string path() const;  // folder/name
};

// How far an undo of one entry came, as it wrote down before each step that
// cannot be taken back.
struct UndoProgress {
    bool begun = false;          // the corrected file may have left its path
    std::string correctedName;   // the corrected file's own Trash entry, once made
    bool done = false;
};

// A record as read back: its entries in the order they were corrected, and
// the undo's progress for each.
struct RunRecordContents {
    std::string id;              // the file's name: the run's start time
    std::chrono::system_clock::time_point started;
    std::vector<RunEntry> entries;
    std::vector<UndoProgress> progress; // one per entry
};

// The folder that holds the records: $XDG_STATE_HOME/x3f-timefix/runs, or
// ~/.local/state/x3f-timefix/runs. nullopt without an absolute home.
std::optional<std::string> runsFolderPath();

// Opens the runs folder without following a link below the state folder,
// making what is missing (0700); a folder of another user, or one another
// user may write (OwnRefusal::RunsFolderOpenToOthers), is refused.
UniqueFd openRunsFolder(bool create, std::error_code &error);

// The record of one run, written as the run corrects its files. The file is
// made (0600, never over anything) with the first entry, and stays locked
// (flock) for as long as the run holds it, so that no undo takes it up
// half-written. One object may serve several threads.
class RunRecord {
public:
    explicit RunRecord(std::chrono::system_clock::time_point started = std::chrono::system_clock::now());
    ~RunRecord();
    RunRecord(const RunRecord &) = delete;
    RunRecord &operator=(const RunRecord &) = delete;

    // Ends the record of the last run (the window makes one run after
    // another) and starts that of a run started at `started`. Not while a
    // run adds to it.
    void begin(std::chrono::system_clock::time_point started = std::chrono::system_clock::now());

    // The run is over: the record is closed, and so free for an undo; its
    // name and count stay.
    void end();

    // Appends the entry in one write, not yet synced. False, with the cause
    // in error(), when it could not be written; the entry is then not in the
    // record (a partial one is ignored when read).
    bool add(const RunEntry &entry);
    // Waits for what add() wrote to be written, without syncing it yet, as
    // the copies are waited for: a journalling file system then commits it
    // with the first of the syncs that follow, and its own finds little left.
    void waitForWriteback();
    // Puts what add() wrote on disk.
    bool sync();
    // Whether the record is kept on `device`: there, a journal commit of its
    // file system made after waitForWriteback() puts it on disk in place of
    // sync().
    bool isOnDevice(dev_t device) const;
    std::error_code error() const;
    // The record's name once made; empty before the first entry.
    std::string id() const;
    std::size_t count() const;

private:
    bool open();

    mutable std::mutex _mutex;
    std::chrono::system_clock::time_point _started;
    UniqueFd _file;
    std::string _id;
    std::size_t _count = 0;
    bool _unsynced = false;
    bool _ended = false;
    std::error_code _error;
};

// The records there are, newest first. `error` says why there are none
// when the folder that keeps them cannot be opened (no_such_file_or_directory
// when there is none yet), or is refused (OwnRefusal).
std::vector<std::string> runIds();
std::vector<std::string> runIds(std::error_code &error);
std::vector<std::string> runIdsIn(int runsFolder);

// Opens a record in the open runs folder: read-only, or for an undo to
// append its progress to. Only a regular file of the user's, not a link,
// that no one else may write (OwnRefusal::RecordOpenToOthers).
UniqueFd openRunRecord(int runsFolder, const std::string &id, bool forUndo, std::error_code &error);
std::optional<RunRecordContents> readOpenRunRecord(int fd, const std::string &id, std::error_code &error);

// Reads one record from the open runs folder. nullopt (with the cause) when
// it cannot be read; a malformed entry, as a run killed in the middle of
// writing it leaves, is left out.
std::optional<RunRecordContents> readRunRecord(int runsFolder, const std::string &id, std::error_code &error);

// Parses a record's text; what readRunRecord does once it holds the bytes.
RunRecordContents parseRunRecord(const std::string &id, const std::string &text);

// The lines an undo appends to a record, each in one write and synced.
bool appendUndoBegun(int recordFile, std::size_t entry);
bool appendUndoAside(int recordFile, std::size_t entry, const std::string &correctedName);
bool appendUndone(int recordFile, std::size_t entry);

// The text of an entry as the record holds it.
std::string formatRunEntry(const RunEntry &entry);

// Whether an entry may still be undone: not undone yet and its original
// still in the Trash (by name; the undo checks the rest).
bool entryIsUndoable(const RunEntry &entry, const UndoProgress &progress);
bool recordIsUndoable(const RunRecordContents &record);

// Where an undo of a run stands, by entry: undone, still undoable (an
// interrupted undo included), and the rest, whose originals have left the
// Trash.
struct UndoState {
    std::size_t undone = 0;
    std::size_t undoable = 0;
    std::size_t lost = 0;
    std::size_t undoableBackups = 0; // of the undoable, those with a backup the run made
};
UndoState undoStateOf(const RunRecordContents &record);

// The folder the run treated: the one folder its files were in, or the
// deepest folder that holds them all.
std::string treatedFolder(const RunRecordContents &record);

// Removes records older than `maxAge`, all but the newest `keep`, and those
// none of whose entries can be undone any more. A record in use (locked) is
// left. Errors are ignored: a record that stays is only kept longer.
void pruneRunRecords(std::chrono::system_clock::time_point now, std::chrono::hours maxAge = std::chrono::hours(24 * 30),
                     std::size_t keep = 50);

// The path the kernel knows an open folder by, every link resolved; nullopt
// where it cannot tell (no /proc) or the folder is gone.
std::optional<std::string> folderPathOf(int folder);

// The record's name for a run started at `started`: its UTC time, sortable.
std::string runIdFor(std::chrono::system_clock::time_point started);
std::optional<std::chrono::system_clock::time_point> startOfRunId(const std::string &id);

} // namespace x3f::disk
