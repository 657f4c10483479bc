#include "disk/trash_choice.h"

#include "disk/file_calls.h"
#include "disk/path_resolution.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace x3f::disk {

namespace {

using Step = FailureCause::Step;

Result<Trash> openTrashFolders(int trashFolder, std::string path, std::string pathOfFile, Made &made)
{
    Trash trash;
    Result<SharedFd> files = openOwnFolder(trashFolder, "files", made);
    if (!files)
        return files.cause();
    Result<SharedFd> info = openOwnFolder(trashFolder, "info", made);
    if (!info)
        return info.cause();
    trash.files = std::move(*files);
    trash.info = std::move(*info);
    trash.path = std::move(path);
    trash.pathOfFileInfo = std::move(pathOfFile);
    return trash;
}

// Where a folder is: its file system and, where the kernel tells, its mount.
// A hard link or a rename cannot cross a mount even within one file system.
struct Place {
    Identity identity;
    std::optional<std::uint64_t> mount;
};

Result<Place> placeOf(int folder, const char *name = "", int flags = AT_EMPTY_PATH)
{
    struct statx info {};
    if (::statx(folder, name, flags | AT_NO_AUTOMOUNT, STATX_INO | STATX_MNT_ID, &info) != 0)
        return failedAt(Step::TrashEntry);
    Place place;
    place.identity = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
    if (info.stx_mask & STATX_MNT_ID)
        place.mount = info.stx_mnt_id;
    return place;
}

bool onSameMount(const Place &a, const Place &b)
{
    if (a.identity.device != b.identity.device)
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
    const auto dataHome = xdgBaseFolder("XDG_DATA_HOME", ".local/share");
    return dataHome ? std::optional(*dataHome + "/Trash") : std::nullopt;
}

// The home Trash serves the files on its own device and mount. On that device
// it is the only Trash: when it is unusable the move fails rather than
// dropping the file into a shared folder of the same volume. Nothing when
// it is on another device, or there is no home to have one in.
Result<std::optional<Trash>> openHomeTrash(const FileLocation &file, const Place &fileFolder, Made &made)
{
    const auto path = homeTrashPath();
    if (!path)
        return std::optional<Trash>();
    const auto components = componentsOf(*path);

    // Follow the user's own path as far as it exists; the folders above the
    // Trash may well be links (a home on another disk).
    UniqueFd deepest(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!deepest)
        return failedAt(Step::TrashEntry);
    std::size_t existing = 0;
    for (; existing + 1 < components.size(); ++existing) {
        UniqueFd next(::openat(deepest.get(), components[existing].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) {
            if (errno == ENOENT)
                break;
            return failedAt(Step::TrashEntry);
        }
        deepest = std::move(next);
    }
    std::optional<Place> trashPlace;
    if (existing + 1 == components.size()) {
        Result<Place> place = placeOf(deepest.get(), components.back().c_str(), AT_SYMLINK_NOFOLLOW);
        if (place)
            trashPlace = *place;
        else if (place.cause().error != std::errc::no_such_file_or_directory)
            return place.cause();
    }
    if (!trashPlace) {
        Result<Place> place = placeOf(deepest.get());
        if (!place)
            return place.cause();
        trashPlace = *place;
    }
    if (trashPlace->identity.device != file.device || !onSameMount(*trashPlace, fileFolder))
        return std::optional<Trash>();

    // Make what is missing of the data folder, then the Trash, 0700 each.
    SharedFd folder = share(std::move(deepest));
    for (std::size_t i = existing; i < components.size(); ++i) {
        Result<SharedFd> next = openOwnFolder(folder->get(), components[i], made);
        if (!next)
            return next.cause();
        folder = std::move(*next);
    }
    Result<Trash> trash =
        openTrashFolders(folder->get(), joined(components, 0, components.size(), true), file.absolutePath, made);
    if (!trash)
        return trash.cause();
    return std::optional<Trash>(std::move(*trash));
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
Result<Topdir> findTopdir(const FileLocation &file, const Place &fileFolder)
{
    const auto components = componentsOf(file.absolutePath);
    if (components.empty() || components.back() != file.name)
        return FailureCause::at(Step::TrashEntry, EINVAL);
    const std::size_t folderDepth = components.size() - 1;

    UniqueFd current(::fcntl(file.folder, F_DUPFD_CLOEXEC, 0));
    if (!current)
        return failedAt(Step::TrashEntry);
    Place currentPlace = fileFolder;
    std::size_t levelsUp = 0;
    while (levelsUp < folderDepth) {
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent)
            return failedAt(Step::TrashEntry);
        const Result<Place> parentPlace = placeOf(parent.get());
        if (!parentPlace)
            return parentPlace.cause();
        const bool isRoot = parentPlace->identity == currentPlace.identity;
        // The path names more folders than there are above the file's:
        // they are no longer where the path says.
        if (isRoot)
            return FailureCause::at(Step::TrashEntry, ENOENT);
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
// others' folders away and put their own in their place; and only one of
// root's or the user's, since the sticky bit leaves its owner free to do so.
// A shared Trash that is missing or not safe is no failure of the move: the
// user's own one on the volume comes next.
Result<Trash> openSharedTopdirTrash(const Topdir &topdir, Made &made)
{
    using Rule = FailureCause::Rule;
    // O_PATH: the users need not be allowed to list it.
    UniqueFd shared = openFolderNoFollow(topdir.folder.get(), ".Trash", O_PATH);
    if (!shared)
        return errno == ENOTDIR ? FailureCause::refusedBy(Rule::TrashNotAFolder, Step::TrashEntry)
                                : failedAt(Step::TrashEntry);
    struct stat info {};
    if (::fstat(shared.get(), &info) != 0)
        return failedAt(Step::TrashEntry);
    if (!S_ISDIR(info.st_mode) || !(info.st_mode & S_ISVTX) || (info.st_uid != 0 && info.st_uid != ::geteuid()))
        return FailureCause::refusedBy(Rule::TrashOfAnotherUser, Step::TrashEntry);
    const std::string uid = std::to_string(::geteuid());
    const Result<SharedFd> own = openOwnFolder(shared.get(), uid, made);
    if (!own)
        return own.cause();
    return openTrashFolders((*own)->get(), inTopdir(topdir.path, ".Trash/" + uid), topdir.pathOfFile, made);
}

// $topdir/.Trash-$uid: the user's own Trash on the volume. One that another
// user made (or a link to elsewhere) would hand them the file.
Result<Trash> openOwnTopdirTrash(const Topdir &topdir, Made &made)
{
    const std::string name = ".Trash-" + std::to_string(::geteuid());
    const Result<SharedFd> own = openOwnFolder(topdir.folder.get(), name, made);
    if (!own)
        return own.cause();
    return openTrashFolders((*own)->get(), inTopdir(topdir.path, name), topdir.pathOfFile, made);
}

} // namespace

Result<Trash> chooseTrash(const FileLocation &file, Made &made)
{
    const Result<Place> fileFolder = placeOf(file.folder);
    if (!fileFolder)
        return fileFolder.cause();

    Result<std::optional<Trash>> home = openHomeTrash(file, *fileFolder, made);
    if (!home)
        return home.cause();
    if (*home)
        return std::move(**home);

    const Result<Topdir> topdir = findTopdir(file, *fileFolder);
    if (!topdir)
        return topdir.cause();
    // Each candidate removes what it made when it turns out unusable.
    FailureCause refusal;
    for (auto *candidate : {&openSharedTopdirTrash, &openOwnTopdirTrash}) {
        Made attempt;
        Result<Trash> trash = candidate(*topdir, attempt);
        if (trash) {
            made.absorb(attempt);
            return trash;
        }
        refusal = trash.cause();
    }
    return refusal;
}

} // namespace x3f::disk
