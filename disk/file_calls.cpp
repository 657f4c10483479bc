#include "disk/file_calls.h"

#include "disk/retry_after_signal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h> // renameat2
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace x3f::disk {

bool isSingleComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

std::optional<Identity> identityAt(int folder, const std::string &name)
{
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOf(status);
}

bool unlinkIfOurs(int folder, const std::string &name, const Identity &ours)
{
    struct stat status {};
    // A name already gone counts as removed.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (identityOf(status) != ours)
        return false;
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool isOwnFolder(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

int writeRefusal(int folder, const std::string &name)
{
    return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// A new entry needs the folder searched as well as written.
int folderWriteRefusal(int folder)
{
    return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::size_t longestNameIn(int folder)
{
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? std::size_t(limit) : 255;
}

// Cutting "aé" (61 C3 A9) at 2 meets A9, steps back to C3 and returns 1, dropping the é whole.
std::size_t cutAtCharacterBoundary(std::string_view name, std::size_t most)
{
    if (most >= name.size())
        return name.size();
    // A UTF-8 continuation byte (10xxxxxx) is never the first of a character.
    while (most > 0 && (static_cast<unsigned char>(name[most]) & 0xC0) == 0x80)
        --most;
    return most;
}

Result<void> writeAll(int fd, const void *bytes, std::size_t size)
{
    const auto *next = static_cast<const std::uint8_t *>(bytes);
    while (size > 0) {
        const ssize_t written = retryAfterSignal(::write, fd, next, std::min(size, largestCall));
        if (written < 0)
            return FailureCause::systemError(errno);
        // A write that takes nothing sets no errno; the disk has no room for
        // the bytes, as a full disk's next write would say.
        if (written == 0)
            return FailureCause::systemError(ENOSPC);
        next += written;
        size -= std::size_t(written);
    }
    return {};
}

Result<void> renameNoReplace(int fromFolder, const std::string &from, int toFolder, const std::string &to)
{
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return FailureCause::systemError(errno);
    // No such flag here (FUSE, NFS): a look, then a plain rename. An entry
    // made under `to` in the microseconds between the two is replaced; only
    // whoever may write the folder can make one, and nothing closer is
    // offered there.
    struct stat info {};
    if (::fstatat(toFolder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return FailureCause::systemError(EEXIST);
    if (errno != ENOENT)
        return FailureCause::systemError(errno);
    if (::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0)
        return FailureCause::systemError(errno);
    return {};
}

Result<void> holdWhileInUse(int fd)
{
    if (retryAfterSignal(::flock, fd, LOCK_EX | LOCK_NB) != 0)
        return FailureCause::systemError(errno);
    return {};
}

} // namespace x3f::disk
