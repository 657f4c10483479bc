#pragma once

#include "core/result.h"
#include "disk/unique_fd.h"

#include <fcntl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace x3f::disk {

// Folder descriptors are shared by the Trash being chosen, the undo steps
// that remove the folders it made, and the entry that outlives both.
using SharedFd = std::shared_ptr<const UniqueFd>;

SharedFd share(UniqueFd fd);

// What a call made so far: the undo steps, run newest first unless the call
// succeeds, so that a failure at any step leaves nothing behind; and the
// folders it added an entry to, which are synced with the rest of the entry.
class Made {
public:
    Made() = default;
    Made(const Made &) = delete;
    Made &operator=(const Made &) = delete;
    ~Made();
    void add(std::function<void()> step) { _steps.push_back(std::move(step)); }
    void grew(SharedFd folder);
    void absorb(Made &other);
    const std::vector<SharedFd> &grown() const { return _grown; }
    void dismiss() { _steps.clear(); }

private:
    std::vector<std::function<void()>> _steps;
    std::vector<SharedFd> _grown;
};

// A folder is opened without following a link in its last component, so a
// link swapped in by another user is refused rather than followed.
UniqueFd openFolderNoFollow(int parent, const std::string &name, int access = O_RDONLY);

// Opens the user's own folder `name` in `parent`, making it (0700) when it is
// missing; the undo step removes it again if it is still empty then. A folder
// of another owner (TrashOfAnotherUser), or a link or anything else that is
// not a folder (TrashNotAFolder), is refused; a failed call is a TrashEntry
// step's failure.
Result<SharedFd> openOwnFolder(int parent, const std::string &name, Made &made);

// Some file systems cannot sync a folder at all (EINVAL); that says nothing
// about the entries in it. The cause names the system's error only; the
// caller names the step.
Result<void> syncFolder(int fd);

// Syncs a folder held as O_PATH (as the caller may hold the file's, and as the
// folders above a Trash are walked) through a readable descriptor of its own.
// A folder the user may write but not read (a 1733 .Trash) cannot be synced
// by them; the entry's own folders are synced all the same.
Result<void> syncFolderOf(int folder);

} // namespace x3f::disk
