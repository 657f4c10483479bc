#pragma once

#include "core/failure_cause.h"
#include "core/result.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace x3f::disk {

// The mode of the folders this program makes for the user alone: the Trash's
// and the run records'.
inline constexpr mode_t privateFolderMode = 0700;

// The kernel moves at most about 2 GiB in one call.
inline constexpr std::size_t largestCall = std::size_t(1) << 30;

// Which file an entry is: what a name is checked against before anything
// is done to what it names.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity &) const = default;
};

inline Identity identityOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino};
}

// `step`'s failure with errno as its error: taken right after the call that
// failed, before a clean-up can change errno.
inline FailureCause failedAt(FailureCause::Step step)
{
    return FailureCause::at(step, errno);
}

// Whether `name` names one entry of a folder: not empty, not "." or "..",
// without a slash, and without a NUL byte, which would end it early at the
// system call (a percent-encoded name read back may decode to one).
bool isSingleComponent(std::string_view name);

// The entry `name` in `folder` itself, a symbolic link not followed.
std::optional<Identity> identityAt(int folder, const std::string &name);

// Unlinks `name` only while it is still the file `ours`: another run may
// have put its own file there since. True when the name is gone, whether
// this call or someone else removed it; false when another file stands
// there, or when the entry could not be checked or unlinked.
bool unlinkIfOurs(int folder, const std::string &name, const Identity &ours);

// Whether `fd` is a folder of the user's who runs, and so no one else's to
// fill or swap entries in.
bool isOwnFolder(int fd);

// Why the user who runs may not write the entry `name` in `folder` (a
// symbolic link not followed), as the kernel answers for their effective
// ids: EACCES, or EROFS for a read-only disk; 0 when they may.
int writeRefusal(int folder, const std::string &name);

// Why that user may not make a file in `folder`; 0 when they may.
int folderWriteRefusal(int folder);

// The longest name the folder's file system takes, in bytes; 255, the
// common limit, where it does not say.
std::size_t longestNameIn(int folder);

// How many bytes of `name`, `most` at the most, end between two UTF-8
// characters, so that a shortened name is still text a file manager can
// show. 0 when no character ends within `most` bytes.
std::size_t cutAtCharacterBoundary(std::string_view name, std::size_t most);

// Marks the file open at `fd` as in the hands of a running program, for as
// long as that descriptor (or a duplicate of it) stays open: a later run
// that finds it leaves it alone. A lock, so that it goes with the program,
// however it ends. The cause names the system's error only; the caller
// names the step.
Result<void> holdWhileInUse(int fd);

// Writes all `size` bytes, however many calls that takes. Fails with the
// system's error (ENOSPC, EDQUOT, EFBIG, EIO...); the caller names the step.
Result<void> writeAll(int fd, const void *bytes, std::size_t size);

// Renames without ever replacing an entry. Where the file system cannot
// promise that (FUSE file systems without rename2 say EINVAL), the target is
// checked first; only a process racing us in that instant could slip in.
// Fails with the system's error, EEXIST when the target is taken; the
// caller names the step.
Result<void> renameNoReplace(int fromFolder, const std::string &from, int toFolder, const std::string &to);

} // namespace x3f::disk
