#pragma once

#include <sys/types.h>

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
    // Removes what moveToTrash made: the link (checked by inode) or, for
    // Moved, renames the file back to its name (never over another entry),
    // then the .trashinfo. False when it could not be undone completely; a
    // file that could not be put back keeps its .trashinfo, so that it can
    // still be restored from the Trash.
    virtual bool undo() = 0;
    // The move is final; destruction no longer undoes it.
    virtual void keep() = 0;
};

// Chooses the Trash for the file (the home Trash on the same device, else a
// $topdir/.Trash/$uid or $topdir/.Trash-$uid that is safe to use), reserves
// info/NAME.trashinfo with O_EXCL, writes and syncs it, then hard-links the
// file into files/NAME (renames it there where the file system has no hard
// links) and checks that the new entry is the file's inode. nullptr when any
// step failed; nothing it made remains then. Never loops without bound and
// never blocks.
std::unique_ptr<TrashEntry> moveToTrash(const FileLocation &file);

} // namespace x3f::disk
