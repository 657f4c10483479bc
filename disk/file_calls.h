#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace x3f::disk {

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

// The entry `name` in `folder` itself, a symbolic link not followed.
std::optional<Identity> identityAt(int folder, const std::string &name);

// Writes all `size` bytes, however many calls that takes. False on any
// error (ENOSPC, EDQUOT, EFBIG, EIO...).
bool writeAll(int fd, const void *bytes, std::size_t size);

// Renames without ever replacing an entry. Where the file system cannot
// promise that (FUSE file systems without rename2 say EINVAL), the target is
// checked first; only a process racing us in that instant could slip in.
// EEXIST when the target is taken.
bool renameNoReplace(int fromFolder, const std::string &from, int toFolder, const std::string &to);

} // namespace x3f::disk
