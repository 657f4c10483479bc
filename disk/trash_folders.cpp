/*
 * Makes and opens the folders a Trash entry needs, and syncs folders to disk. openOwnFolder()
 * records in a Made how to remove each folder it created and which parent gained an entry. Unless
 * dismiss() comes first, the destructor runs those removals; dismiss() keeps the list of grown
 * folders, so they can still be synced afterwards.
 */
#include "disk/trash_folders.h"

#include "disk/file_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace x3f::disk {

SharedFd share(UniqueFd fd)
{
    return std::make_shared<const UniqueFd>(std::move(fd));
}

Made::~Made()
{
    // A folder made inside another is removed first, as rmdir refuses a parent that still holds
    // it.
    for (auto step = _steps.rbegin(); step != _steps.rend(); ++step)
        (*step)();
}

void Made::grew(SharedFd folder)
{
    // A folder that got two new entries (files/ and info/) is synced once.
    struct stat added {};
    struct stat known {};
    // When fstat fails the folder is added anyway: at worst it is synced twice, never missed.
    const bool identified = ::fstat(folder->get(), &added) == 0;
    for (const SharedFd &other : _grown) {
        if (identified && ::fstat(other->get(), &known) == 0 && identityOf(known) == identityOf(added))
            return;
    }
    _grown.push_back(std::move(folder));
}

void Made::absorb(Made &other)
{
    // Appended after this object's own steps, so the absorbed ones are undone first.
    for (auto &step : other._steps)
        _steps.push_back(std::move(step));
    // Moved-from functions must not be left for the other destructor to call.
    other._steps.clear();
    for (auto &folder : other._grown)
        grew(std::move(folder));
    other._grown.clear();
}

UniqueFd openFolderNoFollow(int parent, const std::string &name, int access)
{
    return UniqueFd(::openat(parent, name.c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Result<SharedFd> openOwnFolder(int parent, const std::string &name, Made &made)
{
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    if (::mkdirat(parent, name.c_str(), privateFolderMode) == 0) {
        // The undo step may run after the caller has closed `parent`, so it holds a descriptor of
        // its own.
        const int parentCopy = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
        if (parentCopy < 0) {
            // Taken before unlinkat, which may overwrite errno.
            const FailureCause cause = failedAt(Step::TrashEntry);
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
            return cause;
        }
        const SharedFd holder = share(UniqueFd(parentCopy));
        made.add([holder, name] {
            // Fails harmlessly when the folder is no longer empty.
            ::unlinkat(holder->get(), name.c_str(), AT_REMOVEDIR);
        });
        // The new folder must survive a power cut with the entry put in it.
        made.grew(holder);
    } else if (errno != EEXIST) {
        return failedAt(Step::TrashEntry);
    }
    // A link is not followed: with O_DIRECTORY, the kernel answers ENOTDIR
    // for it as for a file.
    UniqueFd folder = openFolderNoFollow(parent, name);
    if (!folder)
        return errno == ENOTDIR ? FailureCause::refusedBy(Rule::TrashNotAFolder, Step::TrashEntry)
                                : failedAt(Step::TrashEntry);
    struct stat info {};
    // Ownership is checked on the open descriptor, so swapping the name afterwards changes
    // nothing.
    if (::fstat(folder.get(), &info) != 0)
        return failedAt(Step::TrashEntry);
    if (info.st_uid != ::geteuid())
        return FailureCause::refusedBy(Rule::TrashOfAnotherUser, Step::TrashEntry);
    return share(std::move(folder));
}

Result<void> syncFolder(int fd)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        return FailureCause::systemError(errno);
    return {};
}

Result<void> syncFolderOf(int folder)
{
    // Opening "." relative to the descriptor reaches the same folder even if its path was renamed.
    UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable) {
        if (errno == EACCES)
            return {};
        return FailureCause::systemError(errno);
    }
    return syncFolder(readable.get());
}

} // namespace x3f::disk
