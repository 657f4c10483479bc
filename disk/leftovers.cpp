#include "disk/leftovers.h"

#include "core/converter.h"
#include "disk/file_calls.h"
#include "disk/folder_walk.h"
#include "disk/path_resolution.h"
#include "disk/temporary_file.h"
#include "disk/trash_folders.h"
#include "disk/trash_leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace x3f::disk {

namespace {

std::vector<std::string> hiddenNames(int folder)
{
    std::vector<ListedEntry> entries;
    listFolder(folder, entries);
    std::vector<std::string> names;
    for (ListedEntry &entry : entries) {
        if (madeFor(entry.name))
            names.push_back(std::move(entry.name));
    }
    return names;
}

} // namespace

std::vector<Abandoned> abandonedIn(int folder)
{
    std::vector<Abandoned> found;
    for (std::string &name : hiddenNames(folder)) {
        struct stat entry {};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)
            || entry.st_uid != ::geteuid())
            continue;
        // O_NOFOLLOW and O_NONBLOCK: what stands there by now is opened
        // only if it is a file, and never waited for.
        UniqueFd held(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!held || ::fstat(held.get(), &opened) != 0 || identityOf(opened) != identityOf(entry)
            || !holdWhileInUse(held.get()))
            continue; // gone, swapped, or still in a running program's hands
        std::string target = *madeFor(name);
        found.push_back({std::move(name), std::move(target), identityOf(opened), std::move(held)});
    }
    return found;
}

void remove(int folder, Abandoned &abandoned)
{
    // Let go first: a FUSE file system keeps an open file it is told to
    // unlink under a hidden name of its own. No run takes up a file another
    // left, so nothing needs the lock any longer.
    abandoned.held.reset();
    // Only another process of this user, or one who may rename entries in
    // the folder, could put another file under the name between the check
    // and the unlink; either could remove that file themselves.
    unlinkIfOurs(folder, abandoned.name, abandoned.identity);
}

void settleFolder(int folder, const std::string &folderPath)
{
    std::vector<Abandoned> abandoned = abandonedIn(folder);
    if (abandoned.empty())
        return;
    // The Trash first: the corrected copies are what says an entry is ours.
    // A backup's copy says nothing of the Trash (its name is its own backup
    // name), and no X3F file is named so.
    for (const Abandoned &left : abandoned) {
        if (backupPathFor(left.madeFor) != left.madeFor)
            settleTrashEntries(folder, folderPath, left.madeFor);
    }
    for (Abandoned &left : abandoned)
        remove(folder, left);
    // Nothing waits on it: a copy back after a power cut is settled again
    // by the next run.
    static_cast<void>(syncFolderOf(folder));
}

void settleFolder(const std::string &path)
{
    const Result<Resolved> where = resolve(path);
    if (!where)
        return;
    const std::string folderPath = where->folder == "/" ? "/" + where->name : where->folder + "/" + where->name;
    const UniqueFd folder = openResolvedFolder(folderPath);
    if (folder)
        settleFolder(folder.get(), folderPath);
}

} // namespace x3f::disk
