#include "disk/posix_file_services.h"

#include "disk/file_calls.h"
#include "disk/path_resolution.h"
#include "disk/posix_opened_file.h"
#include "disk/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace x3f::disk {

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
