#pragma once

#include <string>

namespace x3f::disk {

// Takes back what an interrupted correction of the file `name` in `folder`
// (open, at the resolved absolute path `folderPath`) left in the Trash that
// serves it. Only for a name whose corrected copy an interrupted run left
// beside it: the run made that copy before it touched the Trash, and took
// the Trash entry back before the copy. Only entries of this user's, that no
// running program holds, whose .trashinfo names that very path, are looked at:
// - an empty .trashinfo (the run ended before writing it), whose entry has
//   no file: removed;
// - one whose file never reached the Trash, the file being still at its
//   path: removed;
// - one whose file is a hard link of the file still at its path (the run
//   ended before the corrected file replaced it): the link and the
//   .trashinfo removed, the file staying at its path;
// - on a file system without hard links, one whose file was moved there and
//   whose path is empty (the run ended between the two renames): the file is
//   renamed back to its path, never over anything, and the .trashinfo removed.
// Every other entry is left alone: it restores a file that left its path.
void settleTrashEntries(int folder, const std::string &folderPath, const std::string &name);

} // namespace x3f::disk
