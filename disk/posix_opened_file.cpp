#include "disk/posix_opened_file.h"

#include "core/converter.h"
#include "disk/corrected_copy.h"
#include "disk/durability.h"
#include "disk/piece_read.h"
#include "disk/run_record.h"
#include "disk/temporary_file.h"
#include "disk/trash_folders.h"
#include "disk/volume_identity.h"
#include "disk/whole_read.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <utility>

namespace x3f::disk {

namespace {

// No camera writes an X3F file of even a tenth of this; a larger file, which
// a sparse one can be at no cost in disk space, is not read into memory.
constexpr std::uint64_t largestFileRead = std::uint64_t(1) << 30;

bool nameIsAbsent(int folder, const std::string &name)
{
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Starts writing a file's pages out, without waiting, so that the disk is
// busy with them while the next step runs; the sync that follows only waits
// for what is left.
void startWriteback(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// A copy's failure as the failure of `step`: the system's error, or the
// rule that refused it (the file changed since it was read), in that step.
FailureCause inStep(FailureCause cause, FailureCause::Step step)
{
    cause = cause.during(step);
    if (cause.step == FailureCause::Step::None)
        cause.step = step;
    return cause;
}

} // namespace

PosixOpenedFile::PosixOpenedFile(const PosixFileServices::Options &options, UniqueFd folder, UniqueFd file,
                                 Resolved where, const struct stat &status, bool forWriting, std::string givenPath)
    : _options(options), _folder(std::move(folder)), _file(std::move(file)),
      _folderPath(std::move(where.folder)), _name(std::move(where.name)),
      _absolutePath(_folderPath == "/" ? "/" + _name : _folderPath + "/" + _name), _status(status),
      _forWriting(forWriting), _givenPath(givenPath.empty() ? _absolutePath : std::move(givenPath))
{
}

PosixOpenedFile::~PosixOpenedFile()
{
    if (!_committed) {
        // The entry goes back first: should the run end in between, the
        // corrected copy still beside the file tells the next run which
        // file's entry to take back.
        _trash.reset();
        removeTemporary();
        // moveToTrash() syncs the backup and gives it its name, and the
        // commit syncs the folder, and with it that name; a backup that
        // stays without a correction (a step before the Trash failed, or
        // the run ended) is synced here, before its file's treatment ends.
        if (_backup && syncBackup() && _backup)
            syncBackupName();
    }
    // Destroyed without keep(), the entry puts the file back; it works
    // in the folder, so it goes before the folder's descriptor.
    _trash.reset();
}

FileImage PosixOpenedFile::read(FailureCause &why)
{
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    if (_status.st_size <= 0)
        return {};
    const auto size = static_cast<std::uint64_t>(_status.st_size);
    if (size > largestFileRead || size > std::numeric_limits<std::size_t>::max()) {
        why = FailureCause::refusedBy(Rule::TooLarge, Step::Read);
        if (_options.observer)
            _options.observer(_absolutePath, DiskNote::TooLargeToRead, std::to_string(size));
        return {};
    }
    // Before the read, so that a change while it reads shows too.
    _readStamp = stampBeforeReading(_file.get());
    if (_readStamp && _readStamp->size != _status.st_size)
        _readStamp.reset();
    // A large file is read as it is asked for, through a descriptor of the
    // image's own, while its stamp can tell every change; one changed too
    // recently for that (in the last few clock ticks; on a file server or a
    // FAT card, the last seconds) is held whole, for its copies to be
    // compared with.
    if (size > largestFileHeldWhole && _readStamp && _readStamp->settled) {
        if (UniqueFd own(::fcntl(_file.get(), F_DUPFD_CLOEXEC, 0)); own) {
            try {
                return FileImage(std::make_shared<PieceSource>(std::move(own), *_readStamp), size);
            } catch (const std::bad_alloc &) {
                why = FailureCause::at(Step::Read, ENOMEM);
                return {};
            }
        }
    }
    try {
        FileImage::Buffer bytes = FileImage::allocate(std::size_t(size));
        if (!bytes) {
            why = FailureCause::at(Step::Read, ENOMEM);
            return {};
        }
        // Large pages: a few hundred times fewer page faults while the
        // read fills the buffer, about half the read's time.
        if (size >= FileImage::hugeAlignment)
            ::madvise(bytes.get(), std::size_t(size), MADV_HUGEPAGE);
        if (const WholeRead whole = readWhole(_file.get(), bytes.get(), std::size_t(size), FileImage::hugeAlignment);
            !whole) {
            why = whole.shorter ? FailureCause::refusedBy(Rule::ChangedWhileRead, Step::Read) // shrunk
                                : FailureCause::at(Step::Read, whole.error);
            return {};
        }
        // Grown while it was read: the bytes are of no one moment, and
        // the corrected copy would drop what was added.
        std::uint8_t more = 0;
        if (const ssize_t n = ::pread(_file.get(), &more, 1, off_t(size)); n != 0) {
            why = n < 0 ? failedAt(Step::Read) : FailureCause::refusedBy(Rule::ChangedWhileRead, Step::Read);
            return {};
        }
        return FileImage(std::move(bytes), std::size_t(size));
    } catch (const std::bad_alloc &) {
        why = FailureCause::at(Step::Read, ENOMEM);
        return {};
    }
}

OpenedFile::Backup PosixOpenedFile::makeBackup(const FileImage &image, FailureCause &why)
{
    using Step = FailureCause::Step;
    if (!_forWriting || _backup) {
        why = FailureCause::at(Step::BackupCopy, EINVAL);
        return Backup::Failed;
    }
    const std::string name = backupPathFor(_name);
    // An entry already at that name, whoever made it, is left as it is.
    struct stat existing {};
    if (::fstatat(_folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Backup::AlreadyThere;
    if (errno != ENOENT) {
        why = failedAt(Step::BackupCopy);
        return Backup::Failed;
    }
    // Made whole under a hidden name, and given its name only once it is
    // on disk: every later run takes what stands under the backup's name
    // for a complete backup, so a run ended in the middle of the copy
    // must not leave part of one there.
    auto made = createTemporary(_folder.get(), name);
    if (!made) {
        why = made.cause().during(Step::BackupCopy);
        return Backup::Failed;
    }
    auto &[out, temporary, ours, held] = *made;

    // The kernel copies the file, which must then still be as it was read
    // (nothing of it differs from `image`); a write since the read that
    // reached the copy sends it back to the bytes held, written in full, or,
    // where none are held, refuses the backup.
    if (const Result<void> written = writeCopyHolding(_file.get(), _readStamp, out.get(), image, ChangedRange{0, 0});
        !written) {
        why = inStep(written.cause(), Step::BackupCopy);
        out.reset();
        held.reset();
        unlinkIfOurs(_folder.get(), temporary, ours);
        return Backup::Failed;
    }
    NoteList notes = copyMetadata(_file.get(), _status, out.get());
    copyTimes(_status, out.get(), notes);
    // Synced with the corrected copy and the Trash entry before the file
    // is replaced; the disk writes it out meanwhile.
    startWriteback(out.get());

    _backup = Made{temporary, ours, std::move(out), 0, std::move(held)};
    _backupName = name;
    tell(pathOf(name), notes);
    return Backup::Made;
}

Result<void> PosixOpenedFile::prepareReplacement(const FileImage &image, ChangedRange changed)
{
    using Step = FailureCause::Step;
    if (!_forWriting || _temporary)
        return FailureCause::at(Step::TemporaryFile, EINVAL);
    auto made = createTemporary(_folder.get(), _name);
    if (!made)
        return made.cause().during(Step::TemporaryFile);
    auto &[out, name, ours, held] = *made;

    // The kernel copies the file and only the changed bytes come from
    // memory, unless the file changed since it was read.
    if (const Result<void> written = writeCopyHolding(_file.get(), _readStamp, out.get(), image, changed); !written) {
        const FailureCause cause = inStep(written.cause(), Step::TemporaryFile);
        out.reset();
        held.reset();
        unlinkIfOurs(_folder.get(), name, ours);
        return cause;
    }
    _pendingNotes = copyMetadata(_file.get(), _status, out.get());
    // The content changed, so by default the time of the correction is
    // its modification time: backup tools compare it.
    if (_options.preserveModificationTime)
        copyTimes(_status, out.get(), _pendingNotes);
    // Synced with the backup and the Trash entry before it replaces the
    // file; the disk writes it out meanwhile.
    startWriteback(out.get());
    _temporary = Made{name, ours, std::move(out), 0, std::move(held)};
    return {};
}

Result<void> PosixOpenedFile::moveToTrash()
{
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    if (!_forWriting || !_temporary || _trash)
        return FailureCause::at(Step::TrashEntry, EINVAL);
    if (!pathStillNamesTheFile()) {
        abandon();
        return FailureCause::refusedBy(Rule::PathReplaced, Step::TrashEntry);
    }
    _syncFailure = {};
    // Where a file system may put a later change on disk before an earlier
    // one, the backup, the corrected copy and their names in the folder are
    // on disk before anything is made in the Trash: after a power cut, the
    // copy beside the file is what tells the next run which entry to take
    // back, and an entry that got to the disk without it would stay.
    const Durability ordering = durabilityOf(_folder.get());
    if (ordering == Durability::EachSync) {
        if (!syncBackup() || !syncTemporary()) {
            abandon();
            return _syncFailure.during(Step::Sync);
        }
        if (!syncFolder(_folder.get())) {
            const FailureCause cause = failedAt(Step::FolderSync);
            abandon();
            return cause;
        }
    }
    // Where the file must leave its path for the Trash, what is to take
    // its place is on disk first.
    FailureCause trashFailure;
    bool recordedBeforeMove = false;
    const auto beforeMoving = [this, &recordedBeforeMove](const TrashEntry &entry) {
        if (!syncBackup() || !syncTemporary())
            return false;
        // The record names the entry, on disk, before the file leaves its
        // path: after a power cut between the two renames, it is what shows
        // that the file in the Trash is the one this run moved there (a
        // file manager moves a file there the same way).
        recordedBeforeMove = writeRecordEntry(entry, true);
        if (recordedBeforeMove)
            _options.record->sync(); // a failure stays in error(), told below
        return true;
    };
    _trash = disk::moveToTrash(FileLocation{_folder.get(), _name, _absolutePath, _status.st_dev, _status.st_ino},
                               beforeMoving, &trashFailure);
    if (!_trash) {
        abandon();
        // A sync before the move stops it; the Trash only knows it was told to.
        return (_syncFailure.known() ? _syncFailure : trashFailure).during(Step::TrashEntry);
    }
    // The run's record names the entry before the file is replaced, so
    // that a run killed from here on can still be undone.
    const bool recorded =
        _trash->kind() == TrashEntry::Kind::Moved ? recordedBeforeMove : writeRecordEntry(*_trash, false);
    // The backup, the entry and the record are on disk before the file is
    // replaced. The copies are waited for first: ext4 records where their
    // blocks went only once they are written, and a journal commit takes
    // only blocks already written.
    waitForWriteback(_backup);
    waitForWriteback(_temporary);
    if (recorded)
        _options.record->waitForWriteback();
    // A linked entry is in the file's own file system. Where a folder's
    // sync there commits every change made before it (ext4 with a journal),
    // the entry's commit puts the backup and the corrected copy on disk
    // too, their written blocks with them: syncBackup() below and commit()
    // then only check and name them. Elsewhere each file is synced.
    const Durability durability = _trash->kind() == TrashEntry::Kind::Linked ? ordering : Durability::EachSync;
    const Result<void> entrySynced = _trash->sync(durability);
    _committedWithEntry = entrySynced && durability == Durability::OneCommit;
    if (!entrySynced || !syncBackup()) {
        _trash.reset();
        abandon();
        return (entrySynced ? _syncFailure : entrySynced.cause()).during(Step::Sync);
    }
    // Without its record the file is still corrected: the original is in
    // the Trash and restorable from there, and refusing would leave every
    // file of the run uncorrected over a full or read-only state folder.
    // A record in the same file system went with the entry's commit.
    if (recorded) {
        RunRecord &record = *_options.record;
        const bool onDisk =
            _committedWithEntry && record.isOnDevice(_status.st_dev) ? !record.error() : record.sync();
        if (!onDisk)
            _pendingNotes.emplace_back(DiskNote::NotUndoable, record.error().message());
    }
    return {};
}

void PosixOpenedFile::noteNewTime(std::uint64_t valueAddress, const std::string &digits)
{
    _timeAddress = valueAddress;
    _timeDigits = digits;
}

// The record's entry for this file, written (not synced) once its Trash
// entry is made, or about to be by a move. False when there is no record,
// or it could not be written (which a note then says).
bool PosixOpenedFile::writeRecordEntry(const TrashEntry &trash, bool moved)
{
    RunRecord *record = _options.record;
    if (!record)
        return false;
    RunEntry entry;
    entry.givenPath = _givenPath;
    entry.folder = _folderPath;
    entry.name = _name;
    entry.trashName = trash.name();
    entry.moved = moved;
    entry.original = stampOf(_status);
    entry.digits = _timeDigits;
    entry.digitsOffset = _timeAddress;
    struct stat status {};
    bool known = ::fstat(_folder.get(), &status) == 0;
    entry.folderStamp = stampOf(status);
    known = known && _temporary && ::fstatat(_folder.get(), _temporary->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(status) == _temporary->identity;
    entry.corrected = stampOf(status);
    if (_backup && ::fstatat(_folder.get(), _backup->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(status) == _backup->identity) {
        entry.backupName = _backupName;
        entry.backup = stampOf(status);
    }
    entry.volume = volumeIdentityOf(_folder.get());
    // The Trash as the kernel names its folder, every link resolved, so that
    // the undo can open it without following one.
    const auto trashFolder = folderPathOf(trash.filesFolder());
    if (!known || !trashFolder || entry.digits.size() != 10) {
        _pendingNotes.emplace_back(DiskNote::NotUndoable, std::string());
        return false;
    }
    entry.trashFolder = trashFolder->substr(0, trashFolder->rfind('/'));
    if (!record->add(entry)) {
        _pendingNotes.emplace_back(DiskNote::NotUndoable, record->error().message());
        return false;
    }
    return true;
}

Result<void> PosixOpenedFile::commit()
{
    using Step = FailureCause::Step;
    if (!_temporary || !_trash || _committed)
        return FailureCause::at(Step::Rename, EINVAL);
    if (!syncTemporary()) {
        _trash.reset();
        abandon();
        return _syncFailure.during(Step::Sync);
    }
    FailureCause failure;
    switch (replace(_trash->kind() == TrashEntry::Kind::Linked, failure)) {
    case Replacement::Refused:
        _trash.reset(); // undoes the entry: the file as it was stays at (or goes back to) its path
        abandon();
        return failure;
    case Replacement::AnotherFileInPlace:
        // What stands at the path is not this run's, and the file as it was
        // is only in the Trash now: its entry stays, for it to be restored.
        _trash->keep();
        _temporary.reset();
        tell(_absolutePath, {{DiskNote::ReplacedByAnotherFile, _trash->pathInTrash()}});
        return FailureCause::refusedBy(FailureCause::Rule::CopyReplaced, Step::Rename);
    case Replacement::Done:
        break;
    }
    // The rename is what makes the correction; should the sync fail, the
    // corrected file is still in place and the original in the Trash,
    // so keeping the entry is the only way that loses nothing. The user
    // is told that the change may not be on disk yet.
    const bool synced = syncFolder(_folder.get()).ok();
    _trash->keep();
    _committed = true;
    _temporary.reset();
    if (_options.placed)
        _options.placed(_absolutePath, _backup ? pathOf(_backupName) : std::string(), _trash->pathInTrash());
    if (_status.st_nlink > 1)
        tell(_absolutePath, {{DiskNote::OtherNamesKeepOldBytes, std::to_string(_status.st_nlink - 1)}});
    tell(_absolutePath, _pendingNotes);
    if (!synced)
        tell(_absolutePath, {{DiskNote::MayNotSurvivePowerCut, std::string()}});
    return {};
}

std::string PosixOpenedFile::keepBackup()
{
    if (!_backup || !syncBackup() || !_backup)
        return {};
    syncBackupName();
    return pathOf(_backupName);
}

// A backup put in place without a correction takes its name in the folder
// now: no commit of the folder follows. The backup is whole on disk already,
// so a failed sync leaves it standing, and says that its name may not.
void PosixOpenedFile::syncBackupName()
{
    if (!syncFolder(_folder.get()))
        tell(pathOf(_backupName), {{DiskNote::BackupMayNotSurvivePowerCut, std::string()}});
}

std::string PosixOpenedFile::pathOf(const std::string &name) const
{
    return _folderPath == "/" ? "/" + name : _folderPath + "/" + name;
}

bool PosixOpenedFile::pathStillNamesTheFile() const
{
    return identityAt(_folder.get(), _name) == identityOf(_status);
}

// Puts the corrected copy at the path, and then checks that what is there
// is the copy this run made: whoever may rename entries in the folder can
// put a file of theirs under the copy's hidden name at any moment before
// the rename, and the log must not call their bytes corrected.
PosixOpenedFile::Replacement PosixOpenedFile::replace(bool linked, FailureCause &why)
{
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    const int folder = _folder.get();
    const std::string &copy = _temporary->name;
    const Identity ours = _temporary->identity;
    const Identity opened = identityOf(_status);
    const auto refused = [&why](FailureCause cause) {
        why = cause;
        return Replacement::Refused;
    };
    if (identityAt(folder, copy) != ours)
        return refused(FailureCause::refusedBy(Rule::CopyReplaced, Step::Rename));
    if (!linked) {
        // Moved: the path must still be empty, and is filled only once.
        if (!nameIsAbsent(folder, _name))
            return refused(FailureCause::refusedBy(Rule::PathReplaced, Step::Rename));
        if (const Result<void> renamed = renameNoReplace(folder, copy, folder, _name); !renamed)
            return refused(renamed.cause().during(Step::Rename));
        return identityAt(folder, _name) == ours ? Replacement::Done : Replacement::AnotherFileInPlace;
    }
    if (!pathStillNamesTheFile())
        return refused(FailureCause::refusedBy(Rule::PathReplaced, Step::Rename));
    // An exchange rather than a replacing rename: what comes out is still
    // there to be looked at, so that a save another program made since the
    // check above is never lost. The path is named first: the kernel reports
    // an exchange as two moves, the first name's to the second, then the
    // second's to the first, and a file manager watching the folder takes
    // the last it hears of the photo's name for the final word on it. Were
    // that the move out, the photo would vanish from its view until
    // refreshed.
    if (::renameat2(folder, _name.c_str(), folder, copy.c_str(), RENAME_EXCHANGE) == 0) {
        const bool wentIn = identityAt(folder, _name) == ours;
        if (identityAt(folder, copy) == opened) {
            // The file as it was keeps its name in the Trash. What is at the
            // path now, if not our copy, came there since the exchange (a
            // save over the corrected file) or in place of our copy just
            // before it: left as it is, and not called corrected.
            unlinkIfOurs(folder, copy, opened);
            return wentIn ? Replacement::Done : Replacement::AnotherFileInPlace;
        }
        // A save landed between the check and the exchange: it goes back to
        // the path. A second save in the microseconds until then would be
        // left under the copy's name.
        if (::renameat2(folder, _name.c_str(), folder, copy.c_str(), RENAME_EXCHANGE) != 0)
            return Replacement::AnotherFileInPlace;
        return refused(FailureCause::refusedBy(Rule::PathReplaced, Step::Rename));
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return refused(failedAt(Step::Rename));
    // No exchange on this file system: a save landing between the check
    // above and the rename (a few microseconds) is replaced.
    if (::renameat(folder, copy.c_str(), folder, _name.c_str()) != 0)
        return refused(failedAt(Step::Rename));
    return identityAt(folder, _name) == ours ? Replacement::Done : Replacement::AnotherFileInPlace;
}

// Waits for a file this object made to be on disk, contents and
// metadata. A file that could not be synced is removed: its contents on
// disk are unknown.
bool PosixOpenedFile::syncMade(std::optional<Made> &made)
{
    if (!made || !made->unsynced)
        return true;
    // Its blocks were written before the entry's commit, which took the rest.
    const bool synced = _committedWithEntry || ::fsync(made->unsynced.get()) == 0;
    if (made->writeError == 0 && synced && made->unsynced.close())
        return true;
    syncFailed(FailureCause::at(FailureCause::Step::Sync, made->writeError != 0 ? made->writeError : errno));
    made->unsynced.reset();
    made->held.reset();
    unlinkIfOurs(_folder.get(), made->name, made->identity);
    made.reset();
    return false;
}

bool PosixOpenedFile::syncFailed(FailureCause cause)
{
    _syncFailure = cause;
    return false;
}

// Waits for the contents of a file this object made to be written,
// without syncing its metadata yet. A write error is told here once, and
// not again by the sync, so it is kept for the sync to fail on.
void PosixOpenedFile::waitForWriteback(std::optional<Made> &made)
{
    if (made && made->unsynced
        && ::sync_file_range(made->unsynced.get(), 0, 0,
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
            != 0)
        made->writeError = errno != 0 ? errno : EIO;
}

// The backup on disk, then under its name, never over anything: another
// run may have made its backup since, which then stands instead.
bool PosixOpenedFile::syncBackup()
{
    if (!_backup || !_backup->unsynced)
        return true;
    if (!syncMade(_backup))
        return false;
    // Named only while the hidden name is still this run's copy, and
    // checked again once named: whoever may rename entries in the folder
    // can put a file of theirs under the hidden name, and it must not stand
    // as a backup this run made.
    const int folder = _folder.get();
    const FailureCause replaced =
        FailureCause::refusedBy(FailureCause::Rule::CopyReplaced, FailureCause::Step::BackupCopy);
    if (identityAt(folder, _backup->name) != _backup->identity) {
        _backup.reset();
        return syncFailed(replaced);
    }
    const Result<void> named = renameNoReplace(folder, _backup->name, folder, _backupName);
    if (named) {
        if (identityAt(folder, _backupName) != _backup->identity) {
            _backup.reset();
            return syncFailed(replaced);
        }
        _backup->name = _backupName;
        return true;
    }
    const bool taken = named.cause().error == std::errc::file_exists;
    if (!taken)
        syncFailed(named.cause().during(FailureCause::Step::BackupCopy));
    _backup->held.reset();
    unlinkIfOurs(_folder.get(), _backup->name, _backup->identity);
    _backup.reset();
    return taken;
}

bool PosixOpenedFile::syncTemporary()
{
    return _temporary && syncMade(_temporary);
}

void PosixOpenedFile::removeTemporary()
{
    if (_temporary) {
        // Closed first: a FUSE file system keeps an open file it is told to
        // unlink under a hidden name of its own.
        _temporary->unsynced.reset();
        _temporary->held.reset();
        unlinkIfOurs(_folder.get(), _temporary->name, _temporary->identity);
    }
    _temporary.reset();
}

// Undoes what this object made, but for the backup: it is a true copy
// of the file as it was read, even when the path has since been found to
// name another file, and a second run on the same file may have taken it
// for its own backup and corrected the file already.
void PosixOpenedFile::abandon()
{
    removeTemporary();
}

// The checks open() makes of the file, and what the backup and the
// corrected copy need of the folder; they are asked of the descriptors the
// file was opened through, so they are about that folder and that name.
OpenedFile::WriteAccess PosixOpenedFile::writeAccess()
{
    const auto code = [](int error) {
        return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
    };
    // The same question makeBackup() asks before it makes anything.
    struct stat existing {};
    const bool backupNameTaken =
        ::fstatat(_folder.get(), backupPathFor(_name).c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    return {code(writeRefusal(_folder.get(), _name)), code(folderWriteRefusal(_folder.get())), backupNameTaken};
}

void PosixOpenedFile::tell(const std::string &path, const NoteList &notes) const
{
    if (!_options.observer)
        return;
    for (const auto &[note, detail] : notes)
        _options.observer(path, note, detail);
}

} // namespace x3f::disk
