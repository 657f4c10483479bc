#pragma once

#include "disk/file_calls.h"
#include "disk/unique_fd.h"

#include <optional>
#include <string>
#include <vector>

namespace x3f::disk {

// One of the hidden files of ours in a folder that no running program holds
// any longer: what an interrupted run left. Held (its lock taken) while it
// is looked at.
struct Abandoned {
    std::string name;
    std::string madeFor; // the NAME of its hidden name
    Identity identity;
    UniqueFd held;
};

// The hidden files of ours in `folder` that no running program holds: our
// own names, regular files, made by this user (another user's file under
// such a name is theirs, whatever its name), and not locked by a run that is
// still at work.
std::vector<Abandoned> abandonedIn(int folder);

// Unlinks an abandoned file while it is still the one that was found.
void remove(int folder, Abandoned &abandoned);

// Finishes what interrupted runs of this program left in `folder` (open, at
// the resolved absolute path `folderPath`) and in its Trash, before a run
// works there: each corrected copy they left says which file's Trash entry
// to take back (settleTrashEntries), and then it goes, with the backups they
// left unnamed. Nothing of another user's, nor anything a running program
// holds, is touched.
void settleFolder(int folder, const std::string &folderPath);

// The same for the folder `path` names, resolved as the run resolves it.
void settleFolder(const std::string &path);

} // namespace x3f::disk
