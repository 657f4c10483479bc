#include "disk/trash_leftovers.h"

#include "disk/file_calls.h"
#include "disk/leftovers.h"
#include "disk/percent_encoding.h"
#include "disk/retry_after_signal.h"
#include "disk/run_record.h"
#include "disk/trash_choice.h"
#include "disk/trash_entry.h"
#include "disk/trash_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace x3f::disk {

namespace {

bool isAbsent(int folder, const std::string &name)
{
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

struct HeldInfo {
    UniqueFd held;
    Identity identity;
    std::string text;
};

// The .trashinfo `name` when it is this user's regular file that no running
// program holds, with what it says.
std::optional<HeldInfo> holdInfo(int info, const std::string &name)
{
    struct stat entry {};
    if (::fstatat(info, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)
        || entry.st_uid != ::geteuid() || entry.st_size < 0 || entry.st_size > largestTrashInfo)
        return std::nullopt;
    UniqueFd held(::openat(info, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!held || ::fstat(held.get(), &opened) != 0 || identityOf(opened) != identityOf(entry)
        || !holdWhileInUse(held.get()))
        return std::nullopt;
    std::string text(std::size_t(opened.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = retryAfterSignal(::pread, held.get(), text.data() + done, text.size() - done, off_t(done));
        if (n <= 0)
            return std::nullopt;
        done += std::size_t(n);
    }
    return HeldInfo{std::move(held), identityOf(opened), std::move(text)};
}

// Whether a run's record names files/`entry` as the file `name` of
// `folderPath` that the run moved into the Trash (no hard links there), and
// the file there is still that file as the record knows it: on such a
// volume its size and its time, kept to two seconds (inode numbers are made
// up anew at each mount). The record names the entry before the move; a file
// a file manager moved there has no such entry.
bool recordedAsMoved(const std::string &folderPath, const std::string &name, const std::string &entry,
                     const struct stat &inTrash)
{
    std::error_code error;
    const UniqueFd runs = openRunsFolder(false, error);
    if (!runs)
        return false;
    for (const std::string &id : runIdsIn(runs.get())) {
        const auto record = readRunRecord(runs.get(), id, error);
        if (!record)
            continue;
        for (const RunEntry &recorded : record->entries) {
            const std::int64_t apart = std::int64_t(inTrash.st_mtim.tv_sec) - recorded.original.modifiedSeconds;
            if (recorded.moved && recorded.folder == folderPath && recorded.name == name
                && recorded.trashName == entry && recorded.original.size == std::uint64_t(inTrash.st_size)
                && apart <= 2 && apart >= -2)
                return true;
        }
    }
    return false;
}

} // namespace

void settleTrashEntries(int folder, const std::string &folderPath, const std::string &name)
{
    struct stat folderStatus {};
    if (::fstat(folder, &folderStatus) != 0)
        return;
    const FileLocation file{folder, name, folderPath == "/" ? "/" + name : folderPath + "/" + name,
                            folderStatus.st_dev, 0};
    // Folders it has to make for the choice go again with `made`: there is
    // nothing to settle in a Trash that was not there.
    Made made;
    const auto trash = chooseTrash(file, made);
    if (!trash)
        return;
    const std::string pathLine = "\nPath=" + percentEncoded(trash->pathOfFileInfo) + "\n";
    const int files = trash->files->get();
    const int info = trash->info->get();
    const std::size_t nameMax = longestNameIn(info);
    const std::optional<Identity> atPath = identityAt(folder, name);

    for (int attempt = 1; attempt <= trashNameAttempts; ++attempt) {
        const auto entry = entryName(name, attempt, nameMax);
        if (!entry)
            break;
        const std::string infoName = *entry + std::string(infoSuffix);
        const std::optional<Identity> inFiles = identityAt(files, *entry);
        const auto held = holdInfo(info, infoName);
        if (!held) {
            // The link got to the disk and its .trashinfo did not: a second
            // name of the file at its path, which no Trash can restore.
            if (inFiles && atPath && *atPath == *inFiles && isAbsent(info, infoName))
                unlinkIfOurs(files, *entry, *inFiles);
            continue;
        }
        // Not the text of a .trashinfo, zeros or other bytes: its size got
        // to the disk and its block did not, or its inode was another
        // file's. It says no more than an empty one.
        const bool empty = !held->text.starts_with("[Trash Info]\n");
        if (!empty && held->text.find(pathLine) == std::string::npos)
            continue; // another file's entry, or not one of ours
        bool settled = false;
        if (!inFiles) {
            // Never filed: the file is still at its path (or, with an empty
            // .trashinfo, the entry names nothing at all).
            settled = empty || atPath.has_value();
        } else if (atPath && *atPath == *inFiles) {
            // The link made for a correction that never came: the file
            // keeps its own name.
            settled = unlinkIfOurs(files, *entry, *inFiles);
        } else if (empty) {
            continue;
        } else if (struct stat moved {}; !atPath && isAbsent(folder, name)
                   && ::fstatat(files, entry->c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(moved.st_mode)
                   && recordedAsMoved(folderPath, name, *entry, moved)) {
            // Moved in for a correction that never came: put back, so that
            // the photo is at its path again.
            settled = renameNoReplace(files, *entry, folder, name).ok();
        }
        if (settled)
            unlinkIfOurs(info, infoName, held->identity);
    }
    // Nothing waits on these: what stays unsynced is settled again by the
    // next run, whatever a power cut leaves of it.
    static_cast<void>(syncFolder(files));
    static_cast<void>(syncFolder(info));
    static_cast<void>(syncFolderOf(folder));
}

} // namespace x3f::disk
