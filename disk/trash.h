#pragma once

#include "core/failure_cause.h"
#include "core/file_services.h"
#include "disk/durability.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

namespace x3f::disk {

// A file as the disk layer holds it: its folder open, its name in that
// folder, its resolved absolute path, and the identity it had when opened.
struct FileLocation {
    int folder = -1;          // descriptor of the folder that holds the file (O_PATH or O_RDONLY|O_DIRECTORY)
    std::string name;         // the file's name in that folder (one component)
    std::string absolutePath; // the folder's resolved absolute path + "/" + name
    dev_t device = 0;
    ino_t inode = 0;
};

// The file's entry in a freedesktop.org Trash, made by moveToTrash().
// Destroying it without keep() undoes it.
class TrashEntry {
public:
    enum class Kind {
        Linked, // files/NAME is a hard link: the file is still at its path
        Moved,  // no hard links here: the file itself was renamed into files/NAME
    };
    virtual ~TrashEntry() = default;
    virtual Kind kind() const = 0;
    // Where the file now stands in the Trash (…/files/NAME), and its .trashinfo.
    virtual std::string pathInTrash() const = 0;
    virtual std::string infoPath() const = 0;
    // NAME, and the open files/ folder that holds it.
    virtual std::string name() const = 0;
    virtual int filesFolder() const = 0;
    // Removes what moveToTrash made: the link (checked by inode) or, for
    // Moved, renames the file back to its name (never over another entry),
    // then the .trashinfo. False when it could not be undone completely; a
    // file that could not be put back keeps its .trashinfo, so that it can
    // still be restored from the Trash.
    virtual bool undo() = 0;
    // Puts the entry on disk: the .trashinfo, info/ and files/, and the
    // parents of the folders made for it. A linked entry is left to this
    // call, so that its syncs go with the caller's own just before the file
    // is replaced; a moved entry is on disk already. Where the file system
    // commits everything at once (Durability::OneCommit), the .trashinfo is
    // written out and info/ synced, and that one commit takes the rest of
    // the entry with every change the caller made before the call. Fails
    // when a sync failed, of a file (Sync) or of a folder (FolderSync).
    virtual Result<void> sync(Durability durability) = 0;
    // The move is final; destruction no longer undoes it.
    virtual void keep() = 0;
};

// Chooses the Trash for the file (the home Trash on the same device, else a
// $topdir/.Trash/$uid or $topdir/.Trash-$uid that is safe to use), reserves
// info/NAME.trashinfo with O_EXCL, writes it in full, then hard-links the
// file into files/NAME and checks that the new entry is the file's inode.
// The link leaves the file at its path; the entry is put on disk by
// TrashEntry::sync(). Where the file system has no hard links the file is
// renamed into files/NAME instead, which empties its path: `beforeMoving`
// is called first, with the entry as it is to be (false stops the move),
// and the .trashinfo is synced before the rename and the folders after it.
// nullptr when any step failed; nothing it made remains then, and `why`,
// when given, says which step failed and why (a `beforeMoving` that said no
// is the caller's to tell).
// Never loops without bound and never blocks.
using BeforeMoving = std::function<bool(const TrashEntry &entry)>;
std::unique_ptr<TrashEntry> moveToTrash(const FileLocation &file, const BeforeMoving &beforeMoving = {},
                                        FailureCause *why = nullptr);

} // namespace x3f::disk
