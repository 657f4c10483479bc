#include "disk/trash.h"

#include "disk/file_calls.h"
#include "disk/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace x3f::disk {

namespace {

// Enough for any sane collision count; a Trash where all of them are taken is
// refused rather than searched without end.
constexpr int kMaxNameAttempts = 100;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kInfoFileMode = 0600;

// Folder descriptors are shared by the Trash being chosen, the undo steps
// that remove the folders it made, and the entry that outlives both.
using SharedFd = std::shared_ptr<const UniqueFd>;

SharedFd share(UniqueFd fd)
{
    return std::make_shared<const UniqueFd>(std::move(fd));
}

// What a call made so far: the undo steps, run newest first unless the call
// succeeds, so that a failure at any step leaves nothing behind; and the
// folders it added an entry to, which are synced with the rest of the entry.
class Made {
public:
    Made() = default;
    Made(const Made &) = delete;
    Made &operator=(const Made &) = delete;
    ~Made()
    {
        for (auto step = _steps.rbegin(); step != _steps.rend(); ++step)
            (*step)();
    }
    void add(std::function<void()> step) { _steps.push_back(std::move(step)); }
    void grew(SharedFd folder)
    {
        // A folder that got two new entries (files/ and info/) is synced once.
        struct stat added {};
        struct stat known {};
        const bool identified = ::fstat(folder->get(), &added) == 0;
        for (const SharedFd &other : _grown) {
            if (identified && ::fstat(other->get(), &known) == 0 && known.st_dev == added.st_dev
                && known.st_ino == added.st_ino)
                return;
        }
        _grown.push_back(std::move(folder));
    }
    void absorb(Made &other)
    {
        for (auto &step : other._steps)
            _steps.push_back(std::move(step));
        other._steps.clear();
        for (auto &folder : other._grown)
            grew(std::move(folder));
        other._grown.clear();
    }
    const std::vector<SharedFd> &grown() const { return _grown; }
    void dismiss() { _steps.clear(); }

private:
    std::vector<std::function<void()>> _steps;
    std::vector<SharedFd> _grown;
};

// A folder is opened without following a link in its last component, so a
// link swapped in by another user is refused rather than followed.
UniqueFd openFolderNoFollow(int parent, const std::string &name, int access = O_RDONLY)
{
    return UniqueFd(::openat(parent, name.c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool isOwnFolder(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Some file systems cannot sync a folder at all (EINVAL); that says nothing
// about the entries in it.
bool syncFolder(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// Syncs a folder held as O_PATH (as the caller may hold the file's, and as the
// folders above a Trash are walked) through a readable descriptor of its own.
// A folder the user may write but not read (a 1733 .Trash) cannot be synced
// by them; the entry's own folders are synced all the same.
bool syncFolderOf(int folder)
{
    UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable)
        return errno == EACCES;
    return syncFolder(readable.get());
}

// Opens the user's own folder `name` in `parent`, making it (0700) when it is
// missing; the undo step removes it again if it is still empty then. A folder
// of another owner, or anything that is not a folder, is refused.
SharedFd openOwnFolder(int parent, const std::string &name, Made &made)
{
    if (::mkdirat(parent, name.c_str(), kPrivateFolderMode) == 0) {
        const int parentCopy = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
        if (parentCopy < 0) {
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
            return nullptr;
        }
        const SharedFd holder = share(UniqueFd(parentCopy));
        made.add([holder, name] {
            // Fails harmlessly when the folder is no longer empty.
            ::unlinkat(holder->get(), name.c_str(), AT_REMOVEDIR);
        });
        // The new folder must survive a power cut with the entry put in it.
        made.grew(holder);
    } else if (errno != EEXIST) {
        return nullptr;
    }
    UniqueFd folder = openFolderNoFollow(parent, name);
    if (!folder || !isOwnFolder(folder.get()))
        return nullptr;
    return share(std::move(folder));
}

// Where a file's entry goes: the files/ and info/ folders of one Trash, open.
struct Trash {
    SharedFd files;
    SharedFd info;
    std::string path;            // the Trash folder, for the paths the entry reports
    std::string pathOfFileInfo;  // Path= of the .trashinfo, not yet encoded
};

std::optional<Trash> openTrashFolders(int trashFolder, std::string path, std::string pathOfFile, Made &made)
{
    Trash trash;
    trash.files = openOwnFolder(trashFolder, "files", made);
    trash.info = trash.files ? openOwnFolder(trashFolder, "info", made) : nullptr;
    if (!trash.info)
        return std::nullopt;
    trash.path = std::move(path);
    trash.pathOfFileInfo = std::move(pathOfFile);
    return trash;
}

// Where a folder is: its file system and, where the kernel tells, its mount.
// A hard link or a rename cannot cross a mount even within one file system.
struct Place {
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<std::uint64_t> mount;
};

std::optional<Place> placeOf(int folder, const char *name = "", int flags = AT_EMPTY_PATH)
{
    struct statx info {};
    if (::statx(folder, name, flags | AT_NO_AUTOMOUNT, STATX_INO | STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    Place place;
    place.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    place.inode = info.stx_ino;
    if (info.stx_mask & STATX_MNT_ID)
        place.mount = info.stx_mnt_id;
    return place;
}

bool onSameMount(const Place &a, const Place &b)
{
    if (a.device != b.device)
        return false;
    return !a.mount || !b.mount || *a.mount == *b.mount;
}

std::vector<std::string> componentsOf(std::string_view path)
{
    std::vector<std::string> components;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto component = path.substr(0, slash);
        if (!component.empty())
            components.emplace_back(component);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return components;
}

std::string joined(const std::vector<std::string> &components, std::size_t from, std::size_t to, bool absolute)
{
    std::string path = absolute ? "/" : "";
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            path += '/';
        path += components[i];
    }
    return path;
}

std::optional<std::string> homeTrashPath()
{
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char *dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/')
        return std::string(dataHome) + "/Trash";
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/share/Trash";
    return std::nullopt;
}

enum class HomeTrash { Chosen, OnOtherDevice, Unusable };

// The home Trash serves the files on its own device and mount. On that device
// it is the only Trash: when it is unusable the move fails rather than
// dropping the file into a shared folder of the same volume.
HomeTrash openHomeTrash(const FileLocation &file, const Place &fileFolder, std::optional<Trash> &trash,
                        Made &made)
{
    const auto path = homeTrashPath();
    if (!path)
        return HomeTrash::OnOtherDevice;
    const auto components = componentsOf(*path);

    // Follow the user's own path as far as it exists; the folders above the
    // Trash may well be links (a home on another disk).
    UniqueFd deepest(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!deepest)
        return HomeTrash::Unusable;
    std::size_t existing = 0;
    for (; existing + 1 < components.size(); ++existing) {
        UniqueFd next(::openat(deepest.get(), components[existing].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) {
            if (errno == ENOENT)
                break;
            return HomeTrash::Unusable;
        }
        deepest = std::move(next);
    }
    std::optional<Place> trashPlace;
    if (existing + 1 == components.size()) {
        trashPlace = placeOf(deepest.get(), components.back().c_str(), AT_SYMLINK_NOFOLLOW);
        if (!trashPlace && errno != ENOENT)
            return HomeTrash::Unusable;
    }
    if (!trashPlace)
        trashPlace = placeOf(deepest.get());
    if (!trashPlace)
        return HomeTrash::Unusable;
    if (trashPlace->device != file.device || !onSameMount(*trashPlace, fileFolder))
        return HomeTrash::OnOtherDevice;

    // Make what is missing of the data folder, then the Trash, 0700 each.
    SharedFd folder = share(std::move(deepest));
    for (std::size_t i = existing; i < components.size(); ++i) {
        folder = openOwnFolder(folder->get(), components[i], made);
        if (!folder)
            return HomeTrash::Unusable;
    }
    trash = openTrashFolders(folder->get(), joined(components, 0, components.size(), true), file.absolutePath, made);
    return trash ? HomeTrash::Chosen : HomeTrash::Unusable;
}

// The top folder of the file's mount, and the file's path relative to it.
struct Topdir {
    UniqueFd folder;
    std::string path;
    std::string pathOfFile;
};

// Walks up from the file's folder through "..", as long as the parent is on
// the same mount. The walk is bounded by the depth of the file's path, and
// each step up drops one component of it.
std::optional<Topdir> findTopdir(const FileLocation &file, const Place &fileFolder)
{
    const auto components = componentsOf(file.absolutePath);
    if (components.empty() || components.back() != file.name)
        return std::nullopt;
    const std::size_t folderDepth = components.size() - 1;

    UniqueFd current(::fcntl(file.folder, F_DUPFD_CLOEXEC, 0));
    if (!current)
        return std::nullopt;
    Place currentPlace = fileFolder;
    std::size_t levelsUp = 0;
    while (levelsUp < folderDepth) {
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent)
            return std::nullopt;
        const auto parentPlace = placeOf(parent.get());
        if (!parentPlace)
            return std::nullopt;
        const bool isRoot = parentPlace->device == currentPlace.device && parentPlace->inode == currentPlace.inode;
        if (isRoot)
            return std::nullopt; // the path names more folders than there are
        if (!onSameMount(*parentPlace, currentPlace))
            break;
        current = std::move(parent);
        currentPlace = *parentPlace;
        ++levelsUp;
    }
    const std::size_t topDepth = folderDepth - levelsUp;

    Topdir topdir;
    topdir.folder = std::move(current);
    topdir.path = joined(components, 0, topDepth, true);
    topdir.pathOfFile = joined(components, topDepth, components.size(), false);
    return topdir;
}

std::string inTopdir(const std::string &topdir, const std::string &name)
{
    return topdir == "/" ? topdir + name : topdir + "/" + name;
}

// $topdir/.Trash/$uid: the administrator's shared Trash. Only a real folder
// with the sticky bit will do, since without it any user could rename the
// others' folders away and put their own in their place.
std::optional<Trash> openSharedTopdirTrash(const Topdir &topdir, Made &made)
{
    // O_PATH: the users need not be allowed to list it.
    UniqueFd shared = openFolderNoFollow(topdir.folder.get(), ".Trash", O_PATH);
    struct stat info {};
    if (!shared || ::fstat(shared.get(), &info) != 0 || !S_ISDIR(info.st_mode) || !(info.st_mode & S_ISVTX))
        return std::nullopt;
    const std::string uid = std::to_string(::geteuid());
    const SharedFd own = openOwnFolder(shared.get(), uid, made);
    if (!own)
        return std::nullopt;
    return openTrashFolders(own->get(), inTopdir(topdir.path, ".Trash/" + uid), topdir.pathOfFile, made);
}

// $topdir/.Trash-$uid: the user's own Trash on the volume. One that another
// user made (or a link to elsewhere) would hand them the file.
std::optional<Trash> openOwnTopdirTrash(const Topdir &topdir, Made &made)
{
    const std::string name = ".Trash-" + std::to_string(::geteuid());
    const SharedFd own = openOwnFolder(topdir.folder.get(), name, made);
    if (!own)
        return std::nullopt;
    return openTrashFolders(own->get(), inTopdir(topdir.path, name), topdir.pathOfFile, made);
}

std::optional<Trash> chooseTrash(const FileLocation &file, Made &made)
{
    const auto fileFolder = placeOf(file.folder);
    if (!fileFolder)
        return std::nullopt;

    std::optional<Trash> trash;
    switch (openHomeTrash(file, *fileFolder, trash, made)) {
    case HomeTrash::Chosen:
        return trash;
    case HomeTrash::Unusable:
        return std::nullopt;
    case HomeTrash::OnOtherDevice:
        break;
    }

    const auto topdir = findTopdir(file, *fileFolder);
    if (!topdir)
        return std::nullopt;
    // Each candidate removes what it made when it turns out unusable.
    for (auto *candidate : {&openSharedTopdirTrash, &openOwnTopdirTrash}) {
        Made attempt;
        trash = candidate(*topdir, attempt);
        if (trash) {
            made.absorb(attempt);
            return trash;
        }
    }
    return std::nullopt;
}

// NAME for the nth attempt: the file's name, then "stem.2.ext", "stem.3.ext",
// each cut so that NAME.trashinfo fits in `nameMax` bytes. The cut keeps the
// extension and falls between UTF-8 characters.
std::optional<std::string> entryName(const std::string &fileName, int attempt, std::size_t nameMax)
{
    if (nameMax <= kInfoSuffix.size())
        return std::nullopt;
    const std::size_t budget = nameMax - kInfoSuffix.size();
    // Appended rather than "." + to_string(): GCC 12 warns falsely (-Wrestrict)
    // on operator+ with a temporary.
    std::string counter;
    if (attempt != 1)
        counter.append(".").append(std::to_string(attempt));

    const auto dot = fileName.rfind('.');
    std::string_view stem = fileName;
    std::string_view extension;
    if (dot != std::string::npos && dot > 0) {
        stem = std::string_view(fileName).substr(0, dot);
        extension = std::string_view(fileName).substr(dot);
    }
    if (counter.size() + extension.size() >= budget) {
        // An extension too long to keep is cut with the rest.
        stem = fileName;
        extension = {};
    }
    if (counter.size() >= budget)
        return std::nullopt;
    const std::size_t room = budget - counter.size() - extension.size();
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem = stem.substr(0, cut > 0 ? cut : room);
    }
    return std::string(stem) + counter + std::string(extension);
}

// RFC 2396: everything but the unreserved characters and "/" is escaped.
std::string percentEncoded(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || std::string_view("-_.!~*'()/").find(c) != std::string_view::npos;
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

// DeletionDate is local time, without a zone, as the format wants it. The
// C library's localtime_r: the standard library of Debian 12's compiler has
// no time zones yet (std::chrono::current_zone).
std::optional<std::string> deletionDateNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return std::nullopt;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text)
        return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

bool isEntry(int folder, const std::string &name, dev_t device, ino_t inode)
{
    return identityAt(folder, name) == Identity{device, inode};
}

// FAT and exFAT refuse hard links with EPERM, others with EOPNOTSUPP; EMLINK
// means the file has all the links it may have. A rename works in each case.
bool hasNoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

class Entry final : public TrashEntry {
public:
    Entry(const FileLocation &file, UniqueFd sourceFolder, const Trash &trash, std::string name, dev_t infoDevice,
          ino_t infoInode)
        : _sourceFolder(std::move(sourceFolder))
        , _sourceName(file.name)
        , _device(file.device)
        , _inode(file.inode)
        , _files(trash.files)
        , _info(trash.info)
        , _name(std::move(name))
        , _infoName(_name + std::string(kInfoSuffix))
        , _pathInTrash(trash.path + "/files/" + _name)
        , _infoPath(trash.path + "/info/" + _infoName)
        , _infoDevice(infoDevice)
        , _infoInode(infoInode)
    {
    }

    ~Entry() override
    {
        if (!_kept)
            undo();
    }

    // The file now stands in files/ under the entry's name.
    void filed(Kind kind)
    {
        _kind = kind;
        _inFiles = true;
    }
    // The file system refused it: what stands in files/ is not to be undone.
    void unfiled() { _inFiles = false; }

    // The .trashinfo, written in full, stays open until it is synced.
    void wrote(UniqueFd infoFile) { _infoFile = std::move(infoFile); }
    // The folders made for the entry, whose parents must be synced with it.
    void grewIn(std::vector<SharedFd> folders) { _grown = std::move(folders); }

    // The .trashinfo and the folders made for it: all that must be on disk
    // before the file may leave its path.
    bool syncInfo()
    {
        if (_infoSynced)
            return true;
        // The file first: its sync waits for its contents before it commits
        // the journal, so that the commit takes the folders too.
        if (_infoFile && (::fsync(_infoFile.get()) != 0 || !_infoFile.close()))
            return false;
        for (const SharedFd &folder : _grown) {
            if (!syncFolderOf(folder->get()))
                return false;
        }
        _infoSynced = syncFolder(_info->get());
        return _infoSynced;
    }

    int filesFolder() const { return _files->get(); }
    int infoFolder() const { return _info->get(); }
    int sourceFolder() const { return _sourceFolder.get(); }
    const std::string &name() const { return _name; }

    Kind kind() const override { return _kind; }
    std::string pathInTrash() const override { return _pathInTrash; }
    std::string infoPath() const override { return _infoPath; }

    bool undo() override
    {
        if (_inFiles && (_kind == Kind::Linked ? removeLink() : moveBack()))
            _inFiles = false;
        // A file that could not be taken back keeps its .trashinfo, so that
        // it can still be restored from the Trash.
        if (!_inFiles && _infoMade && removeInfo())
            _infoMade = false;
        const bool synced = syncFolder(_files->get()) && syncFolder(_info->get())
            && (_kind == Kind::Linked || syncFolderOf(_sourceFolder.get()));
        return !_inFiles && !_infoMade && synced;
    }

    bool sync() override
    {
        if (_synced)
            return true;
        _synced = syncInfo() && syncFolder(_files->get())
            && (_kind == Kind::Linked || syncFolderOf(_sourceFolder.get()));
        return _synced;
    }

    void keep() override { _kept = true; }

private:
    bool removeLink()
    {
        struct stat info {};
        if (::fstatat(_files->get(), _name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT; // already gone: the file is still at its path
        if (info.st_dev != _device || info.st_ino != _inode)
            return false; // not ours: leave it
        return ::unlinkat(_files->get(), _name.c_str(), 0) == 0;
    }

    bool moveBack()
    {
        if (!isEntry(_files->get(), _name, _device, _inode))
            return false;
        return renameNoReplace(_files->get(), _name, _sourceFolder.get(), _sourceName);
    }

    bool removeInfo()
    {
        struct stat info {};
        if (::fstatat(_info->get(), _infoName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        if (info.st_dev != _infoDevice || info.st_ino != _infoInode)
            return false;
        return ::unlinkat(_info->get(), _infoName.c_str(), 0) == 0;
    }

    UniqueFd _sourceFolder;
    std::string _sourceName;
    dev_t _device;
    ino_t _inode;
    SharedFd _files;
    SharedFd _info;
    std::string _name;
    std::string _infoName;
    std::string _pathInTrash;
    std::string _infoPath;
    dev_t _infoDevice;
    ino_t _infoInode;
    UniqueFd _infoFile;
    std::vector<SharedFd> _grown;
    Kind _kind = Kind::Linked;
    bool _inFiles = false;
    bool _infoMade = true;
    bool _kept = false;
    bool _infoSynced = false;
    bool _synced = false;
};

bool isSingleComponent(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

std::unique_ptr<TrashEntry> moveToTrash(const FileLocation &file, const std::function<bool()> &beforeMoving)
{
    if (file.folder < 0 || !isSingleComponent(file.name) || file.absolutePath.empty()
        || file.absolutePath.front() != '/')
        return nullptr;

    // 1. The Trash for the file's device, with the folders it was missing.
    Made madeFolders;
    const auto trash = chooseTrash(file, madeFolders);
    if (!trash)
        return nullptr;
    const auto date = deletionDateNow();
    if (!date)
        return nullptr;
    const std::string info = "[Trash Info]\nPath=" + percentEncoded(trash->pathOfFileInfo)
        + "\nDeletionDate=" + *date + "\n";
    const long nameMax = ::fpathconf(trash->info->get(), _PC_NAME_MAX);
    const std::size_t infoNameMax = nameMax > 0 ? static_cast<std::size_t>(nameMax) : 255;

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const auto name = entryName(file.name, attempt, infoNameMax);
        if (!name)
            return nullptr;

        // 2. Reserve the name: O_EXCL makes info/NAME.trashinfo ours alone.
        const std::string infoName = *name + std::string(kInfoSuffix);
        UniqueFd infoFile(::openat(trash->info->get(), infoName.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kInfoFileMode));
        if (!infoFile) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        struct stat infoIdentity {};
        if (::fstat(infoFile.get(), &infoIdentity) != 0) {
            ::unlinkat(trash->info->get(), infoName.c_str(), 0);
            return nullptr;
        }
        UniqueFd sourceFolder(::fcntl(file.folder, F_DUPFD_CLOEXEC, 0));
        if (!sourceFolder) {
            ::unlinkat(trash->info->get(), infoName.c_str(), 0);
            return nullptr;
        }
        // From here on, destroying the entry removes what it made.
        auto entry = std::make_unique<Entry>(file, std::move(sourceFolder), *trash, *name, infoIdentity.st_dev,
                                             infoIdentity.st_ino);
        entry->grewIn(madeFolders.grown());

        // 3. Write it in full: a short or empty .trashinfo could not be
        //    restored from. It is synced with the rest of the entry.
        if (!writeAll(infoFile.get(), info.data(), info.size()))
            return nullptr;
        entry->wrote(std::move(infoFile));

        // 4. Hard-link the file into files/NAME; rename it there where the
        //    file system has no hard links.
        if (::linkat(file.folder, file.name.c_str(), entry->filesFolder(), name->c_str(), 0) == 0) {
            entry->filed(TrashEntry::Kind::Linked);
        } else if (errno == EEXIST) {
            continue; // an entry without its .trashinfo: try the next name
        } else if (hasNoHardLinks(errno)) {
            // Only the file that was opened may leave its name, and only
            // once what the caller needs in place of it, and the entry's
            // .trashinfo, are on disk.
            if ((beforeMoving && !beforeMoving()) || !entry->syncInfo())
                return nullptr;
            if (!isEntry(file.folder, file.name, file.device, file.inode))
                return nullptr;
            if (!renameNoReplace(file.folder, file.name, entry->filesFolder(), *name)) {
                if (errno == EEXIST)
                    continue;
                return nullptr;
            }
            entry->filed(TrashEntry::Kind::Moved);
        } else {
            return nullptr;
        }

        // 5. The new entry must be the file that was opened, not whatever
        //    stood at its name by then.
        if (!isEntry(entry->filesFolder(), *name, file.device, file.inode)) {
            if (entry->kind() == TrashEntry::Kind::Linked) {
                if (::unlinkat(entry->filesFolder(), name->c_str(), 0) == 0)
                    entry->unfiled();
            } else if (renameNoReplace(entry->filesFolder(), *name, entry->sourceFolder(), file.name)) {
                entry->unfiled();
            }
            return nullptr;
        }

        // 6. A moved file is synced into its new folder at once: the path
        //    it left is empty until the caller fills it. A link is synced
        //    with the caller's own work, by sync().
        if (entry->kind() == TrashEntry::Kind::Moved && !entry->sync())
            return nullptr;

        madeFolders.dismiss();
        return entry;
    }
    return nullptr;
}

} // namespace x3f::disk
