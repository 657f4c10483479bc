#pragma once

#include "disk/trash.h"
#include "disk/trash_folders.h"

#include <string>

namespace x3f::disk {

// Where a file's entry goes: the files/ and info/ folders of one Trash, open.
struct Trash {
    SharedFd files;
    SharedFd info;
    std::string path;            // the Trash folder, for the paths the entry reports
    std::string pathOfFileInfo;  // Path= of the .trashinfo, not yet encoded
};

// The Trash for the file's device and mount: the home Trash where it is on
// them, else $topdir/.Trash/$uid or $topdir/.Trash-$uid, whichever is safe to
// use first. The folders it had to make are in `made`, to be removed again
// unless the entry is made. When none will do, the cause is the last
// candidate's: the Trash the user's own files on that disk go to.
Result<Trash> chooseTrash(const FileLocation &file, Made &made);

} // namespace x3f::disk
