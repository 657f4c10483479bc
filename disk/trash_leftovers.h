#pragma once

#include <string>

namespace x3f::disk {

// Takes back what an interrupted correction of the file `name` in `folder`
// (open, at the resolved absolute path `folderPath`) left in the Trash that
// serves it. Only for a name whose corrected copy an interrupted run left
// beside it: the run made that copy, and had it on disk, before it touched
// the Trash, and took the Trash entry back before the copy. Only entries of
// this user's, that no running program holds, are looked at:
// - a .trashinfo that holds no .trashinfo's text (empty, or zeros where a
//   power cut left its size on disk and not its block), whose entry has no
//   file, or a second name of the file still at its path: removed, with
//   that name;
// - a second name of the file still at its path without its .trashinfo:
//   removed;
// and, of the entries whose .trashinfo names that very path:
// - one whose file never reached the Trash, the file being still at its
//   path: removed;
// - one whose file is a hard link of the file still at its path (the run
//   ended before the corrected file replaced it): the link and the
//   .trashinfo removed, the file staying at its path;
// - on a file system without hard links, one whose file was moved there and
//   whose path is empty (the run ended between the two renames), when a
//   run's record names that entry as the file it moved there, of the size
//   and time it has: the file is renamed back to its path, never over
//   anything, and the .trashinfo removed. A file manager moves a file into
//   the Trash the same way, and what the user trashed stays there.
// Every other entry is left alone: it restores a file that left its path.
void settleTrashEntries(int folder, const std::string &folderPath, const std::string &name);

} // namespace x3f::disk
