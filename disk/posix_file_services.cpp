#include "disk/posix_file_services.h"

#include "core/converter.h"
#include "disk/file_calls.h"
#include "disk/trash.h"
#include "disk/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace x3f::disk {

namespace {

// The access ACL travels as this extended attribute.
constexpr const char *accessAclAttribute = "system.posix_acl_access";
// No camera writes an X3F file of even a tenth of this; a larger file, which
// a sparse one can be at no cost in disk space, is not read into memory.
constexpr std::uint64_t largestFileRead = std::uint64_t(1) << 30;
constexpr int uniqueNameAttempts = 100;

bool nameIsAbsent(int folder, const std::string &name)
{
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Unlinks `name` only while it is still the file this run made: another run
// may have put its own file there since.
void removeIfOurs(int folder, const std::string &name, const Identity &ours)
{
    if (identityAt(folder, name) == ours)
        ::unlinkat(folder, name.c_str(), 0);
}

// Errors that say "this way of copying is not offered here", after which the
// next, plainer way is tried; any other error is the copy's failure.
bool notOfferedHere(int error)
{
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
}

enum class Copied { All, Failed, NotOffered };

// Copies `size` bytes in the kernel, a piece at a time: `call(length)` moves
// up to `length` bytes and returns what the system call returns.
template <typename KernelCopy>
Copied copyInKernel(std::size_t size, KernelCopy call)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = call(std::min(size - done, largestCall));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done == 0 && notOfferedHere(errno) ? Copied::NotOffered : Copied::Failed;
        }
        if (n == 0)
            return Copied::Failed; // the file is shorter than it was
        done += std::size_t(n);
    }
    return Copied::All;
}

bool copyWithReadAndWrite(int in, int out, std::size_t size)
{
    constexpr std::size_t chunk = 1 << 20;
    std::vector<std::uint8_t> buffer(std::min(size, chunk));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(in, buffer.data(), std::min(size - done, buffer.size()), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0 || !writeAll(out, buffer.data(), std::size_t(n)))
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Starts writing a file's pages out, without waiting, so that the disk is
// busy with them while the next step runs; the sync that follows only waits
// for what is left.
void startWriteback(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// The first `size` bytes of `in` (from offset 0, whatever its position) into
// `out` at its position. copy_file_range shares the blocks where the file
// system can (btrfs, XFS), and copies in the kernel elsewhere; sendfile
// copies in the kernel where that is not offered either.
bool copyContents(int in, int out, std::size_t size)
{
    loff_t rangeFrom = 0;
    Copied copied = copyInKernel(
        size, [&](std::size_t length) { return ::copy_file_range(in, &rangeFrom, out, nullptr, length, 0); });
    off_t sendFrom = 0;
    if (copied == Copied::NotOffered)
        copied = copyInKernel(size, [&](std::size_t length) { return ::sendfile(out, in, &sendFrom, length); });
    if (copied != Copied::NotOffered)
        return copied == Copied::All;
    try {
        return copyWithReadAndWrite(in, out, size);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// The names of the extended attributes of `fd`; empty where the file system
// has none to give.
std::vector<std::string> attributeNames(int fd)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> list(std::size_t(size) + 1);
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue; // one was added in between
        if (got <= 0)
            return {};
        std::vector<std::string> names;
        for (std::size_t at = 0; at < std::size_t(got);) {
            const std::string name(list.data() + at);
            at += name.size() + 1;
            if (!name.empty())
                names.push_back(name);
        }
        return names;
    }
    return {};
}

std::optional<std::vector<char>> attributeValue(int fd, const std::string &name)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return std::nullopt;
        value.resize(std::size_t(got));
        return value;
    }
    return std::nullopt;
}

std::string randomSuffix()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix(6, 'X');
    for (char &c : suffix)
        c = alphabet[pick(generator)];
    return suffix;
}

// ".NAME.x3f-timefix-XXXXXX", hidden from file managers and the folder walk;
// NAME is shortened (at a character boundary) when the whole would exceed
// what the folder's file system takes.
std::string temporaryName(int folder, const std::string &name)
{
    const std::string tail = ".x3f-timefix-";
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    const std::size_t maxLength = limit > 0 ? std::size_t(limit) : 255;
    const std::size_t fixed = 1 + tail.size() + 6;
    std::size_t keep = name.size();
    if (fixed + keep > maxLength) {
        keep = maxLength > fixed ? maxLength - fixed : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
    }
    std::string hidden(".");
    hidden.append(name, 0, keep).append(tail).append(randomSuffix());
    return hidden;
}

struct Resolved {
    std::string folder;
    std::string name;
};

// Whether a link may be followed: made by the user, by root, or by the
// owner of the folder it stands in. A link another user put in a shared
// folder (a 1777 volume, a group's folder) is not, or it would turn the work
// onto a file of the user's choosing, as the kernel's protected_symlinks
// does for sticky folders only.
bool mayFollow(const struct stat &link, const struct stat &folder)
{
    return link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == folder.st_uid;
}

// The links one path may pass through, as the kernel allows.
constexpr int mostLinksFollowed = 40;

enum class Refusal { None, Unresolved, LinkOfAnotherUser };

// The file a path names: every symbolic link resolved, one component at a
// time, so the file is worked on in its own folder.
std::optional<Resolved> resolve(const std::string &path, Refusal &refusal)
{
    refusal = Refusal::Unresolved;
    if (path.empty())
        return std::nullopt;
    std::string resolved;
    if (path.front() != '/') {
        char *cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return std::nullopt;
        resolved = cwd;
        std::free(cwd);
        if (resolved == "/")
            resolved.clear();
    }
    // What is left to walk, first component last.
    std::vector<std::string> left;
    const auto push = [&left](const std::string &text) {
        for (std::size_t end = text.size(); end > 0;) {
            const std::size_t slash = text.rfind('/', end - 1);
            const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
            if (end > begin)
                left.push_back(text.substr(begin, end - begin));
            if (slash == std::string::npos)
                break;
            end = slash;
        }
    };
    push(path);
    int links = 0;
    while (!left.empty()) {
        const std::string component = std::move(left.back());
        left.pop_back();
        if (component == ".")
            continue;
        if (component == "..") {
            resolved.erase(std::min(resolved.size(), resolved.rfind('/')));
            continue;
        }
        const std::string next = resolved + "/" + component;
        if (next.size() >= PATH_MAX)
            return std::nullopt;
        struct stat entry {};
        if (::lstat(next.c_str(), &entry) != 0)
            return std::nullopt;
        if (!S_ISLNK(entry.st_mode)) {
            resolved = next;
            continue;
        }
        struct stat folder {};
        if (::stat(resolved.empty() ? "/" : resolved.c_str(), &folder) != 0)
            return std::nullopt;
        if (!mayFollow(entry, folder)) {
            refusal = Refusal::LinkOfAnotherUser;
            return std::nullopt;
        }
        if (++links > mostLinksFollowed)
            return std::nullopt;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size())
            return std::nullopt;
        target.resize(std::size_t(length));
        if (target.front() == '/')
            resolved.clear();
        push(target);
    }
    const std::size_t slash = resolved.rfind('/');
    if (slash == std::string::npos || slash + 1 == resolved.size())
        return std::nullopt;
    refusal = Refusal::None;
    return Resolved{slash == 0 ? std::string("/") : resolved.substr(0, slash), resolved.substr(slash + 1)};
}

// The folder that resolve() found, opened one component at a time without
// following a link: resolve() has followed every link there was, so a link
// met now was put there since, and following it would open another folder
// than the one the path names (and the log, and the Trash entry, name).
UniqueFd openResolvedFolder(const std::string &folder)
{
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t at = 0; current && at < folder.size();) {
        const std::size_t end = std::min(folder.find('/', at), folder.size());
        if (end > at) {
            const std::string component = folder.substr(at, end - at);
            current = UniqueFd(
                ::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        at = end + 1;
    }
    if (!current)
        return {};
    return UniqueFd(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

class PosixOpenedFile final : public OpenedFile {
public:
    PosixOpenedFile(const PosixFileServices::Options &options, UniqueFd folder, UniqueFd file, Resolved where,
                    const struct stat &status, bool forWriting)
        : _options(options), _folder(std::move(folder)), _file(std::move(file)),
          _folderPath(std::move(where.folder)), _name(std::move(where.name)),
          _absolutePath(_folderPath == "/" ? "/" + _name : _folderPath + "/" + _name), _status(status),
          _forWriting(forWriting)
    {
    }

    ~PosixOpenedFile() override
    {
        if (!_committed) {
            removeTemporary();
            // The commit syncs the backup and the folder, and with it the
            // backup's name; a backup that stays without a correction is
            // synced here, before its file's treatment ends.
            if (_backup) {
                syncBackup();
                ::fsync(_folder.get());
            }
        }
        // Destroyed without keep(), the entry puts the file back; it works
        // in the folder, so it goes before the folder's descriptor.
        _trash.reset();
    }

    FileImage read() override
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

    Backup makeBackup() override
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
        auto made = createTemporary(name);
        if (!made)
            return Backup::Failed;
        auto &[out, temporary, ours] = *made;
        const auto discard = [&] {
            out.reset();
            removeIfOurs(_folder.get(), temporary, ours);
            return Backup::Failed;
        };

        if (!copyContents(_file.get(), out.get(), std::size_t(_status.st_size)))
            return discard();
        std::vector<std::pair<DiskNote, std::string>> notes = copyMetadata(out.get());
        copyTimes(out.get(), notes);
        // Synced with the corrected copy and the Trash entry before the file
        // is replaced; the disk writes it out meanwhile.
        startWriteback(out.get());

        _backup = Made{temporary, ours, std::move(out)};
        _backupName = name;
        tell(pathOf(name), notes);
        return Backup::Made;
    }

    bool prepareReplacement(std::span<const std::uint8_t> bytes) override
    {
        if (!_forWriting || _temporary)
            return false;
        auto made = createTemporary(_name);
        if (!made)
            return false;
        auto &[out, name, ours] = *made;
        const auto discard = [&] {
            out.reset();
            removeIfOurs(_folder.get(), name, ours);
            return false;
        };

        if (!writeAll(out.get(), bytes.data(), bytes.size()))
            return discard();
        _pendingNotes = copyMetadata(out.get());
        // The content changed, so by default the time of the correction is
        // its modification time: backup tools compare it.
        if (_options.preserveModificationTime)
            copyTimes(out.get(), _pendingNotes);
        // Synced with the backup and the Trash entry before it replaces the
        // file; the disk writes it out meanwhile.
        startWriteback(out.get());
        _temporary = Made{name, ours, std::move(out)};
        return true;
    }

    bool moveToTrash() override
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

    bool commit() override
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

private:
    struct Made {
        std::string name;
        Identity identity;
        UniqueFd unsynced; // open until the file is on disk
        bool writeFailed = false; // told by the wait for its contents, and so no longer by its sync
    };

    std::string pathOf(const std::string &name) const
    {
        return _folderPath == "/" ? "/" + name : _folderPath + "/" + name;
    }

    bool pathStillNamesTheFile() const { return identityAt(_folder.get(), _name) == identityOf(_status); }

    bool renameIntoPlace(bool linked)
    {
        const int folder = _folder.get();
        if (linked)
            return ::renameat(folder, _temporary->name.c_str(), folder, _name.c_str()) == 0;
        return renameNoReplace(folder, _temporary->name, folder, _name);
    }

    // Waits for a file this object made to be on disk, contents and
    // metadata. A file that could not be synced is removed: its contents on
    // disk are unknown.
    bool syncMade(std::optional<Made> &made)
    {
        if (!made || !made->unsynced)
            return true;
        if (!made->writeFailed && ::fsync(made->unsynced.get()) == 0 && made->unsynced.close())
            return true;
        made->unsynced.reset();
        removeIfOurs(_folder.get(), made->name, made->identity);
        made.reset();
        return false;
    }

    // Waits for the contents of a file this object made to be written,
    // without syncing its metadata yet. A write error is told here once, and
    // not again by the sync, so it is kept for the sync to fail on.
    static void waitForWriteback(std::optional<Made> &made)
    {
        if (made && made->unsynced
            && ::sync_file_range(made->unsynced.get(), 0, 0,
                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
                != 0)
            made->writeFailed = true;
    }

    // A new hidden file beside the file, named after `forName`, that no one
    // else can have opened.
    struct Temporary {
        UniqueFd out;
        std::string name;
        Identity identity;
    };
    std::optional<Temporary> createTemporary(const std::string &forName) const
    {
        for (int attempt = 0; attempt < uniqueNameAttempts; ++attempt) {
            std::string name = temporaryName(_folder.get(), forName);
            UniqueFd out(
                ::openat(_folder.get(), name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600));
            if (!out) {
                if (errno == EEXIST)
                    continue;
                return std::nullopt;
            }
            struct stat made {};
            if (::fstat(out.get(), &made) != 0) {
                out.reset();
                ::unlinkat(_folder.get(), name.c_str(), 0); // just made with O_EXCL: ours
                return std::nullopt;
            }
            return Temporary{std::move(out), std::move(name), identityOf(made)};
        }
        return std::nullopt;
    }

    // The backup on disk, then under its name, never over anything: another
    // run may have made its backup since, which then stands instead.
    bool syncBackup()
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
        removeIfOurs(_folder.get(), _backup->name, _backup->identity);
        _backup.reset();
        return taken;
    }
    bool syncTemporary() { return _temporary && syncMade(_temporary); }

    void removeTemporary()
    {
        if (_temporary)
            removeIfOurs(_folder.get(), _temporary->name, _temporary->identity);
        _temporary.reset();
    }

    // Undoes what this object made, but for the backup: it is a true copy
    // of the file as it was read, even when the path has since been found to
    // name another file, and a second run on the same file may have taken it
    // for its own backup and corrected the file already.
    void abandon() { removeTemporary(); }

    // Owner and group first: a change of owner clears the setuid and setgid
    // bits and file capabilities, which the attributes and the mode then set
    // again. What the process may not set, or the file system cannot hold
    // (FAT has no owner, no mode bits and no extended attributes), is left
    // as it is; a note says what differs.
    std::vector<std::pair<DiskNote, std::string>> copyMetadata(int out) const
    {
        std::vector<std::pair<DiskNote, std::string>> notes;
        // An owner may still give any group of theirs. What could not be kept
        // the check after the mode finds and notes.
        if (::fchown(out, _status.st_uid, _status.st_gid) != 0 && errno == EPERM
            && ::fchown(out, uid_t(-1), _status.st_gid) != 0) {
        }

        bool hasAccessAcl = false;
        for (const std::string &name : attributeNames(_file.get())) {
            hasAccessAcl = hasAccessAcl || name == accessAclAttribute;
            const auto value = attributeValue(_file.get(), name);
            if (!value)
                continue; // gone since it was listed
            if (::fsetxattr(out, name.c_str(), value->data(), value->size(), 0) == 0)
                continue;
            // Some (security.selinux) the new file already has as they were.
            if (attributeValue(out, name) != value)
                notes.emplace_back(DiskNote::AttributeNotKept, name);
        }
        // A new file takes the folder's default ACL, which may grant others
        // what the original did not.
        if (!hasAccessAcl)
            ::fremovexattr(out, accessAclAttribute);
        // The mode last: the copy holds the whole file already, and with the
        // group bits opened before the ACL is in place, a user whom that ACL
        // (the original's, or the folder's default one) shuts out could open
        // it in between.
        ::fchmod(out, _status.st_mode & 07777);

        struct stat now {};
        if (::fstat(out, &now) == 0) {
            if (now.st_uid != _status.st_uid || now.st_gid != _status.st_gid)
                notes.emplace_back(DiskNote::OwnerNotKept, std::string());
            if ((now.st_mode & 07777) != (_status.st_mode & 07777))
                notes.emplace_back(DiskNote::ModeNotKept, std::string());
        }
        return notes;
    }

    void copyTimes(int out, std::vector<std::pair<DiskNote, std::string>> &notes) const
    {
        const timespec times[2] = {_status.st_atim, _status.st_mtim};
        if (::futimens(out, times) != 0)
            notes.emplace_back(DiskNote::TimesNotKept, std::string());
    }

    void tell(const std::string &path, const std::vector<std::pair<DiskNote, std::string>> &notes) const
    {
        if (!_options.observer)
            return;
        for (const auto &[note, detail] : notes)
            _options.observer(path, note, detail);
    }

    const PosixFileServices::Options &_options;
    UniqueFd _folder;
    UniqueFd _file;
    const std::string _folderPath;
    const std::string _name;
    const std::string _absolutePath;
    const struct stat _status;
    const bool _forWriting;

    std::optional<Made> _backup;    // made by this object
    std::string _backupName;        // what the backup is called once it is on disk
    std::optional<Made> _temporary; // the corrected copy, not yet in place
    std::vector<std::pair<DiskNote, std::string>> _pendingNotes; // about the corrected copy
    std::unique_ptr<TrashEntry> _trash;
    bool _committed = false;
};

} // namespace

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> PosixFileServices::open(const std::string &path)
{
    return openFile(path, true);
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> PosixFileServices::openForReading(const std::string &path)
{
    return openFile(path, false);
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> PosixFileServices::openFile(const std::string &path,
                                                                                        bool forWriting)
{
    Refusal refusal = Refusal::None;
    auto where = resolve(path, refusal);
    if (!where) {
        if (refusal == Refusal::LinkOfAnotherUser && _options.observer)
            _options.observer(path, DiskNote::LinkOfAnotherUser, {});
        return ConversionResult::NotReadable;
    }
    UniqueFd folder = openResolvedFolder(where->folder);
    if (!folder)
        return ConversionResult::NotReadable;
    // Only a regular file is opened at all: opening a device can have
    // effects of its own.
    struct stat named {};
    if (::fstatat(folder.get(), where->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
        return ConversionResult::NotReadable;

    // Writable is asked first, then readable (the open itself), and
    // unreadable wins.
    const bool writable =
        !forWriting || ::faccessat(folder.get(), where->name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    // O_NOFOLLOW: a link put in its place since is not followed. O_NONBLOCK:
    // nor does a FIFO put there block the open.
    UniqueFd file(::openat(folder.get(), where->name.c_str(),
                             O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file)
        return ConversionResult::NotReadable;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || identityOf(status) != identityOf(named))
        return ConversionResult::NotReadable;
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return ConversionResult::NotReadable;
    if (!writable)
        return ConversionResult::NotWritable;
    return std::make_unique<PosixOpenedFile>(_options, std::move(folder), std::move(file), std::move(*where), status,
                                             forWriting);
}

void PosixFileServices::readAhead(const std::string &path)
{
    // Only a regular file is opened, and never waited for; as for the read
    // itself, a link put in its place since is not followed.
    Refusal refusal = Refusal::None;
    const auto where = resolve(path, refusal);
    if (!where)
        return;
    const UniqueFd folder = openResolvedFolder(where->folder);
    struct stat status {};
    if (!folder || ::fstatat(folder.get(), where->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(status.st_mode))
        return;
    const UniqueFd file(
        ::openat(folder.get(), where->name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode))
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_WILLNEED);
}

} // namespace x3f::disk
