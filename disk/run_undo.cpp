#include "disk/run_undo.h"

#include "disk/file_calls.h"
#include "disk/folder_walk.h"
#include "disk/path_resolution.h"
#include "disk/percent_encoding.h"
#include "disk/retry_after_signal.h"
#include "disk/trash.h"
#include "disk/trash_entry.h"
#include "disk/trash_folders.h"
#include "disk/trash_leftovers.h"
#include "disk/unique_fd.h"
#include "disk/volume_identity.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace x3f::disk {

namespace {

// FAT keeps modification times to two seconds.
constexpr std::int64_t coarsestTime = 2;

std::error_code errnoCode()
{
    return {errno, std::generic_category()};
}

UniqueFd openOwnSubfolder(int parent, const char *name)
{
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (folder && (::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid()))
        return {};
    return folder;
}

// Whether a file is the one recorded. Where the original was moved rather
// than linked (FAT), inode numbers are made up at each mount and times are
// kept to two seconds, so the size and the time within that must do, with
// the TIME digits telling the corrected file from the original.
bool matches(const struct stat &now, const FileStamp &recorded, bool coarse)
{
    if (!S_ISREG(now.st_mode) || std::uint64_t(now.st_size) != recorded.size)
        return false;
    const FileStamp stamp = stampOf(now);
    if (!coarse)
        return stamp == recorded;
    const std::int64_t apart = stamp.modifiedSeconds - recorded.modifiedSeconds;
    return apart <= coarsestTime && apart >= -coarsestTime;
}

// Whether a regular file holds the ten TIME digits at `offset`, as ten
// UTF-16LE units; nullopt when it cannot be read there. The original may
// hold anything there, not only digits. Opened without following a link or
// waiting on a FIFO.
std::optional<bool> holdsDigits(int folder, const std::string &name, const struct stat &expected,
                                std::uint64_t offset, const std::string &digits)
{
    UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
        || identityOf(opened) != identityOf(expected))
        return std::nullopt;
    unsigned char units[20];
    if (::pread(file.get(), units, sizeof units, off_t(offset)) != off_t(sizeof units))
        return std::nullopt;
    for (std::size_t i = 0; i < 10; ++i) {
        if (units[2 * i] != static_cast<unsigned char>(digits[i]) || units[2 * i + 1] != 0)
            return false;
    }
    return true;
}

// Up to `size` bytes at `offset`, fewer only at the end of the file;
// nullopt, errno set, when the read fails.
std::optional<std::size_t> readAt(int fd, unsigned char *into, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = retryAfterSignal(::pread, fd, into + done, size - done, offset + off_t(done));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

// Whether two open files hold the same bytes but for the `skipped` bytes
// at `offset`; nullopt when one cannot be read to its end. Read in pieces,
// so that a photo of any size needs no more than two of them in memory.
std::optional<bool> sameButFor(int a, int b, std::uint64_t offset, std::uint64_t skipped)
{
    constexpr std::size_t piece = std::size_t(1) << 20;
    std::vector<unsigned char> left(piece), right(piece);
    for (off_t at = 0;;) {
        const std::optional<std::size_t> readA = readAt(a, left.data(), piece, at);
        const std::optional<std::size_t> readB = readAt(b, right.data(), piece, at);
        if (!readA || !readB)
            return std::nullopt;
        if (*readA != *readB)
            return false;
        if (*readA == 0)
            return true;
        // The skipped bytes of this piece are taken as equal.
        const std::uint64_t begin = std::max<std::uint64_t>(offset, std::uint64_t(at));
        const std::uint64_t end = std::min<std::uint64_t>(offset + skipped, std::uint64_t(at) + *readA);
        for (std::uint64_t position = begin; position < end; ++position)
            right[std::size_t(position - std::uint64_t(at))] = left[std::size_t(position - std::uint64_t(at))];
        if (std::memcmp(left.data(), right.data(), *readA) != 0)
            return false;
        at += off_t(*readA);
    }
}

enum class Holds { Nothing, Corrected, Original, Other };

struct Seen {
    Holds holds = Holds::Other;
    struct stat status {};
};

Seen whatIsAt(int folder, const std::string &name, const RunEntry &entry)
{
    Seen seen;
    if (::fstatat(folder, name.c_str(), &seen.status, AT_SYMLINK_NOFOLLOW) != 0) {
        seen.holds = errno == ENOENT ? Holds::Nothing : Holds::Other;
        return seen;
    }
    const bool coarse = entry.moved;
    const bool likeCorrected = matches(seen.status, entry.corrected, coarse);
    const bool likeOriginal = matches(seen.status, entry.original, coarse);
    if (!likeCorrected && !likeOriginal)
        return seen;
    const auto corrected = holdsDigits(folder, name, seen.status, entry.digitsOffset, entry.digits);
    if (!corrected)
        return seen;
    if (likeCorrected && *corrected)
        seen.holds = Holds::Corrected;
    else if (likeOriginal && !*corrected)
        seen.holds = Holds::Original;
    return seen;
}

// What the .trashinfo's Path= must say for the treated file: its absolute
// path in the home Trash, its path below the volume's top folder in a
// $topdir/.Trash-$uid or $topdir/.Trash/$uid.
std::string expectedInfoPath(const RunEntry &entry)
{
    const std::string path = entry.path();
    const std::string &trash = entry.trashFolder;
    const auto slash = trash.rfind('/');
    const std::string parent = trash.substr(0, slash);
    std::optional<std::string> topdir;
    if (trash.compare(slash + 1, 7, ".Trash-") == 0)
        topdir = parent;
    else if (const auto up = parent.rfind('/'); up != std::string::npos && parent.substr(up + 1) == ".Trash")
        topdir = parent.substr(0, up);
    if (!topdir)
        return path;
    const std::string prefix = topdir->empty() ? "/" : *topdir + "/";
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : std::string();
}

enum class Info { Names, Missing, Wrong };

Info readInfo(int infoFolder, const RunEntry &entry)
{
    const std::string name = entry.trashName + std::string(infoSuffix);
    UniqueFd file(::openat(infoFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return errno == ENOENT ? Info::Missing : Info::Wrong;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || status.st_size > largestTrashInfo)
        return Info::Wrong;
    std::string text(std::size_t(status.st_size), '\0');
    if (::pread(file.get(), text.data(), text.size(), 0) != ssize_t(text.size()))
        return Info::Wrong;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.rfind("Path=", 0) != 0)
            continue;
        const auto path = percentDecoded(line.substr(5));
        return path && *path == expectedInfoPath(entry) ? Info::Names : Info::Wrong;
    }
    return Info::Wrong;
}

// Removes the backup only while it is the one this run made; the error of
// an unlink that failed, none when it went or is not ours to remove. It is not set
// aside under a hidden name first: an undo killed in between would leave a
// whole copy of the photo under that name for good. The check and the
// unlink are two calls; what another user swaps in in between, in a folder
// they may write, is theirs to lose, and no one else's file goes with it.
std::error_code removeBackup(int folder, const RunEntry &entry)
{
    struct stat status {};
    if (::fstatat(folder, entry.backupName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
        || !matches(status, entry.backup, entry.moved))
        return {};
    errno = 0;
    if (unlinkIfOurs(folder, entry.backupName, identityOf(status))) {
        syncFolder(folder);
        return {};
    }
    // Another file in its place since the check sets no error.
    return errno ? errnoCode() : std::error_code();
}

class FileUndo {
public:
    FileUndo(const RunEntry &entry, const UndoProgress &progress, std::size_t index, int record,
             const UndoOptions &options)
        : _entry(entry), _progress(progress), _index(index), _record(record), _options(options)
    {
    }

    UndoFileReport run()
    {
        if (_progress.done)
            return report(UndoOutcome::AlreadyUndone);
        _folder = openResolvedFolder(_entry.folder);
        struct stat folder {};
        if (!_folder || ::fstat(_folder.get(), &folder) != 0 || !onTheVolumeTreated(folder)
            || (!_entry.moved && folder.st_ino != _entry.folderStamp.inode))
            return report(UndoOutcome::FolderChanged);
        const UniqueFd trash = openResolvedFolder(_entry.trashFolder);
        _files = trash ? openOwnSubfolder(trash.get(), "files") : UniqueFd();
        _info = trash ? openOwnSubfolder(trash.get(), "info") : UniqueFd();
        if (!_files || !_info)
            return report(errno == ENOENT ? UndoOutcome::OriginalGone : UndoOutcome::OriginalChanged);

        const Seen atPath = whatIsAt(_folder.get(), _entry.name, _entry);
        const Seen inTrash = whatIsAt(_files.get(), _entry.trashName, _entry);
        const Info info = readInfo(_info.get(), _entry);
        const bool begun = _progress.begun;

        if (atPath.holds == Holds::Corrected && inTrash.holds == Holds::Original) {
            if (info != Info::Names)
                return report(UndoOutcome::OriginalChanged);
            if (const auto edited = checkNotEdited(atPath, inTrash))
                return *edited;
            if (const auto failed = putBack(atPath))
                return *failed;
        } else if (begun && atPath.holds == Holds::Nothing && inTrash.holds == Holds::Original) {
            // Killed while the corrected file was moved out (no hard links here).
            step(UndoStep::PutBack);
            const Result<void> renamed = renameNoReplace(_files.get(), _entry.trashName, _folder.get(), _entry.name);
            if (!renamed)
                return failed(renamed.cause().error);
            syncFolder(_folder.get());
            syncFolder(_files.get());
        } else if (begun && atPath.holds == Holds::Original) {
            // Killed after the original was put back: what is left is tidying.
        } else if (atPath.holds == Holds::Original && inTrash.holds == Holds::Nothing) {
            return report(UndoOutcome::RestoredByHand);
        } else if (inTrash.holds == Holds::Nothing) {
            return report(UndoOutcome::OriginalGone);
        } else if (inTrash.holds != Holds::Original) {
            return report(UndoOutcome::OriginalChanged);
        } else {
            return report(UndoOutcome::CorrectedFileChanged);
        }
        return tidy();
    }

private:
    // Whether the folder is on the file system the run treated. Where the
    // record names it, by what it keeps across mounts: its device number
    // may have changed since (a reboot, another loop device), and the
    // stamps' devices are then taken as today's; another volume mounted at
    // the path is refused, even under the old number. Where it does not
    // (a record of an earlier version, a file system that tells none), by
    // the device, except where the original was moved rather than linked
    // (FAT, whose files are told by their size, time and digits).
    bool onTheVolumeTreated(const struct stat &folder)
    {
        if (_entry.volume.empty())
            return _entry.moved || folder.st_dev == _entry.folderStamp.device;
        if (volumeIdentityOf(_folder.get()) != _entry.volume)
            return false;
        for (FileStamp *stamp : {&_entry.folderStamp, &_entry.original, &_entry.corrected, &_entry.backup})
            stamp->device = folder.st_dev;
        return true;
    }

    UndoFileReport report(UndoOutcome outcome) const { return {_entry.givenPath, outcome, {}, {}}; }
    // The step under way failed with `error`.
    UndoFileReport failed(std::error_code error) const
    {
        return {_entry.givenPath, UndoOutcome::Failed, error, _step};
    }
    UndoFileReport failed() const { return failed(errnoCode()); }
    // The original is back at its path; the step under way, after it, failed.
    UndoFileReport unfinished(std::error_code error) const
    {
        return {_entry.givenPath, UndoOutcome::Unfinished, error, _step};
    }
    UndoFileReport unfinished() const { return unfinished(errnoCode()); }

    void step(UndoStep which)
    {
        _step = which;
        if (_options.beforeStep)
            _options.beforeStep(which);
    }

    // The corrected file as the run made it is the original but for its
    // ten TIME digits. One written to in place since, its size and its
    // modification time put back (as an editor that keeps times does),
    // matches the record's stamp, but not the original: it holds the
    // user's edit, which an undo would swap out for the original, and is
    // left. Read in full, both: a change time would tell a write only on
    // file systems that keep one, and would take a change of mode or a
    // new link for an edit. An edit made between this check and the
    // exchange is not lost: it goes to the Trash as the corrected file.
    std::optional<UndoFileReport> checkNotEdited(const Seen &atPath, const Seen &inTrash) const
    {
        constexpr int openFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        const UniqueFd corrected(::openat(_folder.get(), _entry.name.c_str(), openFlags));
        if (!corrected)
            return failed();
        const UniqueFd original(::openat(_files.get(), _entry.trashName.c_str(), openFlags));
        if (!original)
            return failed();
        struct stat status {};
        if (::fstat(corrected.get(), &status) != 0 || identityOf(status) != identityOf(atPath.status)
            || ::fstat(original.get(), &status) != 0 || identityOf(status) != identityOf(inTrash.status))
            return report(UndoOutcome::CorrectedFileChanged);
        const auto same = sameButFor(corrected.get(), original.get(), _entry.digitsOffset, 2 * _entry.digits.size());
        if (!same)
            return failed();
        if (!*same)
            return report(UndoOutcome::EditedInPlace);
        return std::nullopt;
    }

    bool correctedAside() const
    {
        return !_progress.correctedName.empty()
            && whatIsAt(_files.get(), _progress.correctedName, _entry).holds == Holds::Corrected;
    }

    // An undo killed between the corrected file's Trash entry and the note
    // naming it left an entry the record does not know; it is looked for
    // among the names of the Trash, so that the file does not get a second.
    void findCorrectedAside(const struct stat &corrected)
    {
        if (corrected.st_nlink < 2)
            return;
        std::vector<ListedEntry> entries;
        listFolder(_files.get(), entries);
        for (const ListedEntry &found : entries) {
            const std::string &name = found.name;
            if (name == _entry.trashName)
                continue;
            struct stat status {};
            if (::fstatat(_files.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                && identityOf(status) == identityOf(corrected)
                && ::faccessat(_info.get(), (name + std::string(infoSuffix)).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
                _progress.correctedName = name;
                break;
            }
        }
    }

    // The corrected file into the Trash under an entry of its own, then the
    // original over the path. Where the original cannot go back, the entry
    // goes again, so that the file is left as the run left it and the line
    // that says so is true.
    std::optional<UndoFileReport> putBack(const Seen &atPath)
    {
        // An earlier undo of this file began, and may have left part of the
        // corrected file's entry.
        const bool resumed = _progress.begun;
        if (!_progress.begun) {
            step(UndoStep::NoteBegun);
            if (!appendUndoBegun(_record, _index))
                return failed();
            _progress.begun = true;
        } else if (_progress.correctedName.empty()) {
            findCorrectedAside(atPath.status);
        }
        // Made by this call: destroyed unkept, it is undone.
        std::unique_ptr<TrashEntry> own;
        if (!correctedAside()) {
            // What an undo of this very file stopped by a power cut left of
            // the corrected file's entry, only part of it on disk: a
            // .trashinfo whose file never came, a link without its
            // .trashinfo. It goes before the entry is made again.
            if (resumed)
                settleTrashEntries(_folder.get(), _entry.folder, _entry.name);
            step(UndoStep::CorrectedToTrash);
            const FileLocation corrected{_folder.get(), _entry.name, _entry.path(), atPath.status.st_dev,
                                         atPath.status.st_ino};
            FailureCause why;
            own = moveToTrash(corrected, {}, &why);
            if (own) {
                if (const Result<void> synced = own->sync(Durability::EachSync); !synced) {
                    why = synced.cause();
                    own.reset();
                }
            }
            if (!own)
                return failed(why.error ? why.error : std::make_error_code(std::errc::io_error));
            const std::string inTrash = own->pathInTrash();
            _progress.correctedName = inTrash.substr(inTrash.rfind('/') + 1);
            step(UndoStep::NoteAside);
            if (!appendUndoAside(_record, _index, _progress.correctedName))
                return failed();
        }

        step(UndoStep::PutBack);
        if (auto stopped = putOriginalBack()) {
            // A path found changed keeps the entry: it may hold the
            // corrected file's only name left.
            if (stopped->outcome != UndoOutcome::Failed) {
                if (own)
                    own->keep();
            } else if (!own) {
                withdrawEarlierEntry(atPath.status);
            }
            return stopped;
        }
        if (own)
            own->keep();
        if (!syncFolder(_folder.get()) || !syncFolder(_files.get()))
            return unfinished();
        return std::nullopt;
    }

    // The original over the corrected file at the path; nullopt when done.
    std::optional<UndoFileReport> putOriginalBack()
    {
        if (nameIsFree(_folder.get(), _entry.name)) {
            // The corrected file left its path for the Trash (no hard links).
            const Result<void> renamed = renameNoReplace(_files.get(), _entry.trashName, _folder.get(), _entry.name);
            if (!renamed)
                return failed(renamed.cause().error);
        } else if (::renameat2(_folder.get(), _entry.name.c_str(), _files.get(), _entry.trashName.c_str(),
                               RENAME_EXCHANGE)
                   == 0) {
            // The path is named first, as in the correction's exchange, so
            // that the kernel reports the original's move in after the
            // corrected file's move out: a file manager watching the folder
            // keeps the photo in its view. What the exchange took from the
            // path must be the corrected file: anything put there since the
            // check goes back.
            if (whatIsAt(_files.get(), _entry.trashName, _entry).holds != Holds::Corrected) {
                ::renameat2(_folder.get(), _entry.name.c_str(), _files.get(), _entry.trashName.c_str(),
                            RENAME_EXCHANGE);
                return report(UndoOutcome::CorrectedFileChanged);
            }
        } else if (errno == EINVAL || errno == ENOSYS) {
            // No exchange on this file system: the path is checked again and
            // replaced. Only a writer of the folder racing us in that instant
            // could have its file replaced, and the corrected file is safe in
            // the Trash already.
            if (whatIsAt(_folder.get(), _entry.name, _entry).holds != Holds::Corrected)
                return report(UndoOutcome::CorrectedFileChanged);
            if (::renameat(_files.get(), _entry.trashName.c_str(), _folder.get(), _entry.name.c_str()) != 0)
                return failed();
        } else {
            return failed();
        }
        return std::nullopt;
    }

    // The entry an earlier undo, stopped before the put back, gave the
    // corrected file goes as this call's own would: only while it is a
    // second name of the file still at the path. Killed between the two
    // unlinks, a .trashinfo is left without its file, which names nothing
    // a file manager would restore; the record still names the entry, and
    // the next undo, finding it gone, makes another.
    void withdrawEarlierEntry(const struct stat &corrected)
    {
        const std::string &name = _progress.correctedName;
        struct stat status {};
        if (name.empty() || ::fstatat(_files.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || identityOf(status) != identityOf(corrected) || !unlinkIfOurs(_files.get(), name, identityOf(status)))
            return;
        ::unlinkat(_info.get(), (name + std::string(infoSuffix)).c_str(), 0);
        syncFolder(_files.get());
        syncFolder(_info.get());
    }

    static bool nameIsFree(int folder, const std::string &name)
    {
        struct stat status {};
        return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    }

    // The original is at its path: its Trash entry, the corrected file's
    // second name and this run's backup go, the .trashinfo last. What fails
    // here leaves the file undone but not noted done, for the next undo to
    // finish; a backup that could not go does not keep the .trashinfo.
    UndoFileReport tidy()
    {
        const Seen inTrash = whatIsAt(_files.get(), _entry.trashName, _entry);
        // The exchange only half on disk after a power cut: the original is
        // at its path and still named in the Trash. That name goes, as the
        // corrected file's would have.
        if (inTrash.holds == Holds::Original
            && identityAt(_folder.get(), _entry.name) == identityOf(inTrash.status)) {
            step(UndoStep::DropCorrectedName);
            if (!unlinkIfOurs(_files.get(), _entry.trashName, identityOf(inTrash.status)))
                return unfinished();
            static_cast<void>(syncFolder(_files.get())); // the original is at its path either way
        }
        if (inTrash.holds == Holds::Corrected && correctedAside()) {
            step(UndoStep::DropCorrectedName);
            if (::unlinkat(_files.get(), _entry.trashName.c_str(), 0) != 0)
                return unfinished();
            syncFolder(_files.get());
        }
        // With no entry of its own, the corrected file keeps the original's.
        const bool trashNameFree = whatIsAt(_files.get(), _entry.trashName, _entry).holds == Holds::Nothing;
        std::optional<UndoFileReport> backupLeft;
        if (!_entry.backupName.empty()) {
            step(UndoStep::RemoveBackup);
            if (const std::error_code error = removeBackup(_folder.get(), _entry))
                backupLeft = unfinished(error);
        }
        if (trashNameFree) {
            step(UndoStep::RemoveInfo);
            const std::string info = _entry.trashName + std::string(infoSuffix);
            if (::unlinkat(_info.get(), info.c_str(), 0) != 0 && errno != ENOENT)
                return backupLeft ? *backupLeft : unfinished();
            syncFolder(_info.get());
        }
        if (backupLeft)
            return *backupLeft;
        step(UndoStep::NoteDone);
        if (!appendUndone(_record, _index))
            return unfinished();
        return report(UndoOutcome::Restored);
    }

    RunEntry _entry; // its devices made today's once the volume is known

    UndoProgress _progress;
    std::size_t _index;
    int _record;
    const UndoOptions &_options;
    std::optional<UndoStep> _step;
    UniqueFd _folder;
    UniqueFd _files;
    UniqueFd _info;
};

} // namespace

std::optional<RunRecordContents> findRun(const std::string &id, std::error_code &error)
{
    const UniqueFd runs = openRunsFolder(false, error);
    if (!runs)
        return std::nullopt;
    return readRunRecord(runs.get(), id, error);
}

std::optional<RunRecordContents> findRun(const std::string &id)
{
    std::error_code error;
    return findRun(id, error);
}

UndoRunResult undoRun(const std::string &id, const UndoOptions &options)
{
    UndoRunResult result;
    const UniqueFd runs = openRunsFolder(false, result.error);
    if (!runs) {
        result.status = result.error == std::errc::no_such_file_or_directory ? UndoRunStatus::NoRecord
                                                                             : UndoRunStatus::Unreadable;
        return result;
    }
    const UniqueFd record = openRunRecord(runs.get(), id, true, result.error);
    if (!record) {
        result.status = result.error == std::errc::no_such_file_or_directory ? UndoRunStatus::NoRecord
                                                                             : UndoRunStatus::Unreadable;
        return result;
    }
    // A run still writing its record, or another undo of it, holds the lock.
    if (::flock(record.get(), LOCK_EX | LOCK_NB) != 0) {
        result.error = errnoCode();
        result.status = UndoRunStatus::InUse;
        return result;
    }
    const auto contents = readOpenRunRecord(record.get(), id, result.error);
    if (!contents) {
        result.status = UndoRunStatus::Unreadable;
        return result;
    }
    result.status = UndoRunStatus::Done;
    for (std::size_t i = contents->entries.size(); i-- > 0;) {
        if (options.stop && options.stop->load()) {
            result.status = UndoRunStatus::Stopped;
            break;
        }
        const UndoFileReport report
            = FileUndo(contents->entries[i], contents->progress[i], i, record.get(), options).run();
        if (report.outcome == UndoOutcome::Restored || report.outcome == UndoOutcome::Unfinished)
            ++result.restored;
        else if (report.outcome != UndoOutcome::AlreadyUndone)
            ++result.leftAlone;
        result.unfinished += report.outcome == UndoOutcome::Unfinished;
        if (options.observer)
            options.observer(report);
    }
    return result;
}

} // namespace x3f::disk
