/*
 * Walks a folder tree depth first and hands what it finds to a visitor. walkFolder opens the top
 * folder, and walkOpened does the rest, calling itself for a subfolder once the visitor has
 * accepted it. A folder's listing is read into memory and its stream closed before the first entry
 * is visited, so what the visitor adds or removes there does not disturb the reading. A folder
 * that fails does not end the walk: it is told as Unreadable and its siblings still get their
 * turn.
 */
#include "disk/folder_walk.h"

#include "disk/file_calls.h"
#include "disk/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace x3f::disk {

bool listFolder(int folder, std::vector<ListedEntry> &entries)
{
    // Opened anew, not duplicated: a duplicate would share its read position with `folder`, and a
    // second listing could then start at the end.
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return false;
    DIR *stream = ::fdopendir(copy);
    if (!stream) {
        // The stream has not taken `copy` over, so it is closed by hand, and close may overwrite
        // the errno the caller reads.
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared before each
        // call tells them apart.
        errno = 0;
        const dirent *entry = ::readdir(stream);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({name, entry->d_type});
    }
    const int error = errno;
    ::closedir(stream);
    errno = error;
    return error == 0;
}

namespace {

WalkedKind kindOfTarget(int folder, const std::string &name)
{
    struct stat target {};
    if (::fstatat(folder, name.c_str(), &target, 0) != 0)
        return WalkedKind::DanglingLink; // missing, a loop: the run says so
    if (S_ISDIR(target.st_mode))
        return WalkedKind::LinkToFolder;
    return S_ISREG(target.st_mode) ? WalkedKind::File : WalkedKind::Other;
}

// `in`, with why the entry the visitor is told of is Unreadable.
WalkedFolder unreadableIn(const WalkedFolder &in, const FailureCause &why)
{
    WalkedFolder told = in;
    told.unreadable = why;
    return told;
}

std::string joined(const std::string &folder, const std::string &name)
{
    // Keeps the root from doubling its slash: "/" and "etc" give "/etc", not "//etc".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void walkOpened(int folder, const std::string &path, const WalkVisitor &visitor)
{
    struct stat self {};
    if (::fstat(folder, &self) != 0) {
        visitor(path, {}, WalkedKind::Unreadable, unreadableIn({}, FailureCause::systemError(errno)));
        return;
    }
    const WalkedFolder in{folder, identityOf(self), {}};
    std::vector<ListedEntry> entries;
    const bool complete = listFolder(folder, entries);
    // Taken before the visitor runs, since its own calls may change errno; it counts only when
    // `complete` is false.
    const int listingError = errno;
    for (const ListedEntry &entry : entries) {
        const std::string entryPath = joined(path, entry.name);
        struct stat seen {};
        // A type given by the listing saves a stat; folders, links and DT_UNKNOWN go on to
        // fstatat.
        if (entry.type == DT_REG) {
            visitor(entryPath, entry.name, WalkedKind::File, in);
            continue;
        }
        if (entry.type == DT_FIFO || entry.type == DT_CHR || entry.type == DT_BLK || entry.type == DT_SOCK) {
            visitor(entryPath, entry.name, WalkedKind::Other, in);
            continue;
        }
        if (::fstatat(folder, entry.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        if (S_ISLNK(seen.st_mode)) {
            visitor(entryPath, entry.name, kindOfTarget(folder, entry.name), in);
            continue;
        }
        if (!S_ISDIR(seen.st_mode)) {
            visitor(entryPath, entry.name, S_ISREG(seen.st_mode) ? WalkedKind::File : WalkedKind::Other, in);
            continue;
        }
        // An accepted folder may be told twice: as Folder here, then as Unreadable if entering it
        // fails.
        if (!visitor(entryPath, entry.name, WalkedKind::Folder, in))
            continue;
        // O_NOFOLLOW, through the parent's descriptor: a link swapped in
        // since the look above is refused, and so is another folder put
        // under the name (which the look's identity would not match).
        UniqueFd sub(::openat(folder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (!sub || ::fstat(sub.get(), &opened) != 0) {
            visitor(entryPath, entry.name, WalkedKind::Unreadable, unreadableIn(in, FailureCause::systemError(errno)));
            continue;
        }
        if (identityOf(opened) != identityOf(seen)) {
            visitor(entryPath, entry.name, WalkedKind::Unreadable,
                    unreadableIn(in, FailureCause::refusedBy(FailureCause::Rule::PathReplaced)));
            continue;
        }
        // `sub` stays open until this returns, so the walk holds one descriptor for each level it
        // is deep.
        walkOpened(sub.get(), entryPath, visitor);
    }
    if (!complete)
        visitor(path, {}, WalkedKind::Unreadable, unreadableIn(in, FailureCause::systemError(listingError)));
}

} // namespace

void walkFolder(const std::string &path, const WalkVisitor &visitor)
{
    // The folder the user named may be reached through links of theirs.
    const UniqueFd top(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) {
        visitor(path, {}, WalkedKind::Unreadable, unreadableIn({}, FailureCause::systemError(errno)));
        return;
    }
    walkOpened(top.get(), path, visitor);
}

} // namespace x3f::disk
