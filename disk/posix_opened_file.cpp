#include "disk/posix_opened_file.h"

#include "core/converter.h"
#include "disk/temporary_file.h"

#include <fcntl.h>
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

} // namespace

PosixOpenedFile::PosixOpenedFile(const PosixFileServices::Options &options, UniqueFd folder, UniqueFd file,
                                 Resolved where, const struct stat &status, bool forWriting)
    : _options(options), _folder(std::move(folder)), _file(std::move(file)),
      _folderPath(std::move(where.folder)), _name(std::move(where.name)),
      _absolutePath(_folderPath == "/" ? "/" + _name : _folderPath + "/" + _name), _status(status),
      _forWriting(forWriting)
{
}

PosixOpenedFile::~PosixOpenedFile()
{
    if (!_committed) {
        removeTemporary();
        // moveToTrash() syncs the backup and gives it its name, and the
        // commit syncs the folder, and with it that name; a backup that
        // stays without a correction (a step before the Trash failed, or
        // the run ended) is synced here, before its file's treatment ends.
        if (_backup) {
            syncBackup();
            ::fsync(_folder.get());
        }
    }
    // Destroyed without keep(), the entry puts the file back; it works
    // in the folder, so it goes before the folder's descriptor.
    _trash.reset();
}

FileImage PosixOpenedFile::read()
{
    if (_status.st_size <= 0)
        return {};
    const auto size = static_cast<std::uint64_t>(_status.st_size);
    if (size > largestFileRead || size > std::numeric_limits<std::size_t>::max()) {
        if (_options.observer)
            _options.observer(_absolutePath, DiskNote::TooLargeToRead, std::to_string(size));
        return {};
    }
    try {
        FileImage::Buffer bytes = FileImage::allocate(std::size_t(size));
        if (!bytes)
            return {};
        // Large pages: a few hundred times fewer page faults while the
        // read fills the buffer, about half the read's time.
        if (size >= FileImage::hugeAlignment)
            ::madvise(bytes.get(), std::size_t(size), MADV_HUGEPAGE);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(_file.get(), bytes.get() + done,
                                      std::min(std::size_t(size) - done, largestCall), off_t(done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return {};
            }
            if (n == 0)
                return {}; // shrunk while it was read
            done += std::size_t(n);
        }
        // Grown while it was read: the bytes are of no one moment, and
        // the corrected copy would drop what was added.
        std::uint8_t more = 0;
        if (::pread(_file.get(), &more, 1, off_t(size)) != 0)
            return {};
        return FileImage(std::move(bytes), std::size_t(size));
    } catch (const std::bad_alloc &) {
        return {};
    }
}

OpenedFile::Backup PosixOpenedFile::makeBackup()
{
    if (!_forWriting || _backup)
        return Backup::Failed;
    const std::string name = backupPathFor(_name);
    // An entry already at that name, whoever made it, is left as it is.
    struct stat existing {};
    if (::fstatat(_folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Backup::AlreadyThere;
    if (errno != ENOENT)
        return Backup::Failed;
    // Made whole under a hidden name, and given its name only once it is
    // on disk: every later run takes what stands under the backup's name
    // for a complete backup, so a run ended in the middle of the copy
    // must not leave part of one there.
    auto made = createTemporary(_folder.get(), name);
    if (!made)
        return Backup::Failed;
    auto &[out, temporary, ours] = *made;
    const auto discard = [&] {
        out.reset();
        unlinkIfOurs(_folder.get(), temporary, ours);
        return Backup::Failed;
    };

    if (!copyContents(_file.get(), out.get(), std::size_t(_status.st_size)))
        return discard();
    NoteList notes = copyMetadata(_file.get(), _status, out.get());
    copyTimes(_status, out.get(), notes);
    // Synced with the corrected copy and the Trash entry before the file
    // is replaced; the disk writes it out meanwhile.
    startWriteback(out.get());

    _backup = Made{temporary, ours, std::move(out)};
    _backupName = name;
    tell(pathOf(name), notes);
    return Backup::Made;
}

bool PosixOpenedFile::prepareReplacement(std::span<const std::uint8_t> bytes)
{
    if (!_forWriting || _temporary)
        return false;
    auto made = createTemporary(_folder.get(), _name);
    if (!made)
        return false;
    auto &[out, name, ours] = *made;
    const auto discard = [&] {
        out.reset();
        unlinkIfOurs(_folder.get(), name, ours);
        return false;
    };

    if (!writeAll(out.get(), bytes.data(), bytes.size()))
        return discard();
    _pendingNotes = copyMetadata(_file.get(), _status, out.get());
    // The content changed, so by default the time of the correction is
    // its modification time: backup tools compare it.
    if (_options.preserveModificationTime)
        copyTimes(_status, out.get(), _pendingNotes);
    // Synced with the backup and the Trash entry before it replaces the
    // file; the disk writes it out meanwhile.
    startWriteback(out.get());
    _temporary = Made{name, ours, std::move(out)};
    return true;
}

bool PosixOpenedFile::moveToTrash()
{
    if (!_forWriting || !_temporary || _trash)
        return false;
    if (!pathStillNamesTheFile()) {
        abandon();
        return false;
    }
    // Where the file must leave its path for the Trash, what is to take
    // its place is on disk first.
    _trash = disk::moveToTrash(FileLocation{_folder.get(), _name, _absolutePath, _status.st_dev, _status.st_ino},
                               [this] { return syncBackup() && syncTemporary(); });
    if (!_trash) {
        abandon();
        return false;
    }
    // The backup and the entry are on disk before the file is replaced.
    // Their syncs follow one another with nothing written in between, so
    // that a journalling file system commits them (and the corrected
    // copy's) at once, and the later ones find nothing left to do. The
    // copies are waited for first: ext4 records where their blocks went
    // only once they are written, which would take another commit.
    waitForWriteback(_backup);
    waitForWriteback(_temporary);
    if (!_trash->sync() || !syncBackup()) {
        _trash.reset();
        abandon();
        return false;
    }
    return true;
}

bool PosixOpenedFile::commit()
{
    if (!_temporary || !_trash || _committed)
        return false;
    if (!syncTemporary()) {
        _trash.reset();
        abandon();
        return false;
    }
    const bool linked = _trash->kind() == TrashEntry::Kind::Linked;
    // Linked: the file is still at its path, and only it may be
    // replaced. Moved: the path must still be empty.
    const bool inPlace = linked ? pathStillNamesTheFile() : nameIsAbsent(_folder.get(), _name);
    if (!inPlace || !renameIntoPlace(linked)) {
        _trash.reset(); // undoes the entry: the file as it was stays at (or goes back to) its path
        abandon();
        return false;
    }
    // The rename is what makes the correction; should the sync fail, the
    // corrected file is still in place and the original in the Trash,
    // so keeping the entry is the only way that loses nothing.
    ::fsync(_folder.get());
    _trash->keep();
    _committed = true;
    _temporary.reset();
    if (_status.st_nlink > 1)
        tell(_absolutePath, {{DiskNote::OtherNamesKeepOldBytes, std::to_string(_status.st_nlink - 1)}});
    tell(_absolutePath, _pendingNotes);
    return true;
}

std::string PosixOpenedFile::pathOf(const std::string &name) const
{
    return _folderPath == "/" ? "/" + name : _folderPath + "/" + name;
}

bool PosixOpenedFile::pathStillNamesTheFile() const
{
    return identityAt(_folder.get(), _name) == identityOf(_status);
}

bool PosixOpenedFile::renameIntoPlace(bool linked)
{
    const int folder = _folder.get();
    if (linked)
        return ::renameat(folder, _temporary->name.c_str(), folder, _name.c_str()) == 0;
    return renameNoReplace(folder, _temporary->name, folder, _name);
}

// Waits for a file this object made to be on disk, contents and
// metadata. A file that could not be synced is removed: its contents on
// disk are unknown.
bool PosixOpenedFile::syncMade(std::optional<Made> &made)
{
    if (!made || !made->unsynced)
        return true;
    if (!made->writeFailed && ::fsync(made->unsynced.get()) == 0 && made->unsynced.close())
        return true;
    made->unsynced.reset();
    unlinkIfOurs(_folder.get(), made->name, made->identity);
    made.reset();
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
        made->writeFailed = true;
}

// The backup on disk, then under its name, never over anything: another
// run may have made its backup since, which then stands instead.
bool PosixOpenedFile::syncBackup()
{
    if (!_backup || !_backup->unsynced)
        return true;
    if (!syncMade(_backup))
        return false;
    if (renameNoReplace(_folder.get(), _backup->name, _folder.get(), _backupName)) {
        _backup->name = _backupName;
        return true;
    }
    const bool taken = errno == EEXIST;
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
    if (_temporary)
        unlinkIfOurs(_folder.get(), _temporary->name, _temporary->identity);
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

void PosixOpenedFile::tell(const std::string &path, const NoteList &notes) const
{
    if (!_options.observer)
        return;
    for (const auto &[note, detail] : notes)
        _options.observer(path, note, detail);
}

} // namespace x3f::disk
