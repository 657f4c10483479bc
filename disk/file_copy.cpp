#include "disk/file_copy.h"

#include "disk/file_calls.h"
#include "disk/retry_after_signal.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

namespace x3f::disk {

namespace {

// The access ACL travels as this extended attribute.
constexpr const char *accessAclAttribute = "system.posix_acl_access";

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
        const ssize_t n = retryAfterSignal(call, std::min(size - done, largestCall));
        if (n < 0) {
            return done == 0 && notOfferedHere(errno) ? Copied::NotOffered : Copied::Failed;
        }
        if (n == 0) {
            errno = 0; // the file is shorter than it was: no call failed
            return Copied::Failed;
        }
        done += std::size_t(n);
    }
    return Copied::All;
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

} // namespace

KernelCopy copyContentsInKernel(int in, int out, std::size_t size)
{
    loff_t rangeFrom = 0;
    Copied copied = copyInKernel(
        size, [&](std::size_t length) { return ::copy_file_range(in, &rangeFrom, out, nullptr, length, 0); });
    off_t sendFrom = 0;
    if (copied == Copied::NotOffered)
        copied = copyInKernel(size, [&](std::size_t length) { return ::sendfile(out, in, &sendFrom, length); });
    return copied == Copied::All ? KernelCopy::Done : copied == Copied::NotOffered ? KernelCopy::NotOffered
                                                                                    : KernelCopy::Failed;
}

NoteList copyMetadata(int original, const struct stat &status, int out)
{
    NoteList notes;
    // An owner may still give any group of theirs. What could not be kept
    // the check after the mode finds and notes.
    if (::fchown(out, status.st_uid, status.st_gid) != 0 && errno == EPERM
        && ::fchown(out, uid_t(-1), status.st_gid) != 0) {
    }

    bool hasAccessAcl = false;
    for (const std::string &name : attributeNames(original)) {
        hasAccessAcl = hasAccessAcl || name == accessAclAttribute;
        const auto value = attributeValue(original, name);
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
    ::fchmod(out, status.st_mode & 07777);

    struct stat now {};
    if (::fstat(out, &now) == 0) {
        if (now.st_uid != status.st_uid || now.st_gid != status.st_gid)
            notes.emplace_back(DiskNote::OwnerNotKept, std::string());
        if ((now.st_mode & 07777) != (status.st_mode & 07777))
            notes.emplace_back(DiskNote::ModeNotKept, std::string());
    }
    return notes;
}

void copyTimes(const struct stat &status, int out, NoteList &notes)
{
    const timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(out, times) != 0)
        notes.emplace_back(DiskNote::TimesNotKept, std::string());
}

} // namespace x3f::disk
