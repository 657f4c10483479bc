#include "disk/posix_file_services.h"

#include "disk/file_calls.h"
#include "disk/leftovers.h"
#include "disk/path_resolution.h"
#include "disk/posix_opened_file.h"
#include "disk/unique_fd.h"
#include "disk/walked_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace x3f::disk {

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> PosixFileServices::open(const std::string &path,
                                                                                    FailureCause &why)
{
    return openFile(path, true, why);
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> PosixFileServices::openForReading(const std::string &path,
                                                                                              FailureCause &why)
{
    return openFile(path, false, why);
}

std::variant<std::unique_ptr<OpenedFile>, ConversionResult> PosixFileServices::openFile(const std::string &path,
                                                                                        bool forWriting,
                                                                                        FailureCause &why)
{
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    const auto refuse = [&why](FailureCause cause, ConversionResult result = ConversionResult::NotReadable) {
        why = cause;
        return result;
    };
    // A file a folder walk found: its folder is opened by its path and must
    // be the one the walk entered, or another user who may rename entries
    // above it could have swapped in a link to a folder of the user's since.
    // The file is then taken from that descriptor, not by its path again.
    std::optional<Resolved> where;
    FailureCause unresolved; // why the path could not be resolved
    const auto resolveThePath = [&] {
        Result<Resolved> resolved = resolve(path);
        if (resolved)
            where = std::move(*resolved);
        else
            unresolved = resolved.cause();
    };
    UniqueFd folder;
    if (const auto walkedIn = _options.walked ? _options.walked->folderOf(path) : std::nullopt) {
        auto listed = openListedIn(path, *walkedIn, forWriting, why);
        if (!listed)
            return ConversionResult::NotReadable;
        if (listed->second) {
            where = std::move(listed->first);
            folder = std::move(listed->second);
        }
    }
    if (!folder)
        resolveThePath();
    if (!folder && !where && forWriting && unresolved.rule == Rule::None) {
        // A run ended between the two renames of a file system without hard
        // links left the path empty, and the file in the Trash: settling
        // its folder puts it back.
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            if (const Result<Resolved> parent = resolve(slash == 0 ? std::string("/") : path.substr(0, slash))) {
                const std::string parentPath =
                    parent->folder == "/" ? "/" + parent->name : parent->folder + "/" + parent->name;
                if (const UniqueFd opened = openResolvedFolder(parentPath))
                    settleOnce(opened.get(), parentPath);
                resolveThePath();
            }
        }
    }
    if (!where) {
        if (unresolved.rule == Rule::LinkOfAnotherUser && _options.observer)
            _options.observer(path, DiskNote::LinkOfAnotherUser, {});
        return refuse(unresolved);
    }
    if (!folder) {
        folder = openResolvedFolder(where->folder);
        if (!folder)
            return refuse(failedAt(Step::Open));
        if (forWriting)
            settleOnce(folder.get(), where->folder);
    }
    // Only a regular file is opened at all: opening a device can have
    // effects of its own.
    struct stat named {};
    if (::fstatat(folder.get(), where->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return refuse(failedAt(Step::Open));
    if (!S_ISREG(named.st_mode))
        return refuse(FailureCause::refusedBy(Rule::NotRegularFile, Step::Open));

    // Writable is asked first, then readable (the open itself), and
    // unreadable wins.
    const int notWritable = forWriting ? writeRefusal(folder.get(), where->name) : 0;
    // O_NOFOLLOW: a link put in its place since is not followed. O_NONBLOCK:
    // nor does a FIFO put there block the open.
    UniqueFd file(::openat(folder.get(), where->name.c_str(),
                             O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file)
        return refuse(failedAt(Step::Open));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return refuse(failedAt(Step::Open));
    if (!S_ISREG(status.st_mode))
        return refuse(FailureCause::refusedBy(Rule::NotRegularFile, Step::Open));
    if (identityOf(status) != identityOf(named))
        return refuse(FailureCause::refusedBy(Rule::PathReplaced, Step::Open));
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(failedAt(Step::Open));
    if (notWritable != 0)
        return refuse(FailureCause::at(Step::Open, notWritable), ConversionResult::NotWritable);
    return std::make_unique<PosixOpenedFile>(_options, std::move(folder), std::move(file), std::move(*where), status,
                                             forWriting, path);
}

std::optional<std::pair<Resolved, UniqueFd>> PosixFileServices::openListedIn(const std::string &path,
                                                                             Identity listedIn, bool forWriting,
                                                                             FailureCause &why)
{
    using Step = FailureCause::Step;
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    const Result<Resolved> parent = resolve(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (!parent) {
        why = parent.cause();
        if (why.rule == FailureCause::Rule::LinkOfAnotherUser && _options.observer)
            _options.observer(path, DiskNote::LinkOfAnotherUser, {});
        return std::nullopt;
    }
    std::string folderPath = parent->folder == "/" ? "/" + parent->name : parent->folder + "/" + parent->name;
    UniqueFd folder = openResolvedFolder(folderPath);
    struct stat status {};
    if (!folder || ::fstat(folder.get(), &status) != 0) {
        why = failedAt(Step::Open);
        return std::nullopt;
    }
    if (identityOf(status) != listedIn) {
        why = FailureCause::refusedBy(FailureCause::Rule::FolderReplaced, Step::Open);
        return std::nullopt;
    }
    if (forWriting)
        settleOnce(folder.get(), folderPath);
    // A link listed in the folder is followed as a path the user named, by
    // the rules for links (which a folder's owner may make there anyway):
    // nullopt's empty second tells the caller to resolve the path itself.
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return std::pair<Resolved, UniqueFd>{};
    return std::pair<Resolved, UniqueFd>{Resolved{std::move(folderPath), name}, std::move(folder)};
}

void PosixFileServices::settleOnce(int folder, const std::string &folderPath)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return;
    {
        const std::lock_guard lock(_settledLock);
        if (!_settled.emplace(status.st_dev, status.st_ino).second)
            return;
    }
    settleFolder(folder, folderPath);
}

void PosixFileServices::readAhead(const std::string &path)
{
    // Only a regular file is opened, and never waited for; as for the read
    // itself, a link put in its place since is not followed.
    const Result<Resolved> where = resolve(path);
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
