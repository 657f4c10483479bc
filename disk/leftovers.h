#pragma once

#include "disk/file_calls.h"
#include "disk/unique_fd.h"

#include <optional>
#include <string>
#include <vector>

namespace x3f::disk {

// The hidden names this program gives what it makes beside a file, the
// corrected copy and the backup before they take their places:
// ".NAME.x3f-timefix-XXXXXX". The NAME of such a name; nullopt for any other.
std::optional<std::string> madeFor(const std::string &hiddenName);

// Marks the file open at `fd` as in the hands of a running program, for as
// long as that descriptor stays open: a later run leaves it alone. A lock,
// so that it goes with the program, however it ends.
bool holdWhileInUse(int fd);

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
void remove(int folder, const Abandoned &abandoned);

} // namespace x3f::disk
