#pragma once

#include "core/result.h"
#include "disk/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

namespace x3f::disk {

// A path with every link resolved: the absolute folder ("/" for the root)
// and the one component in it.
struct Resolved {
    std::string folder;
    std::string name;
};

// The file a path names: every symbolic link resolved, one component at a
// time, so the file is worked on in its own folder. Fails as opening the
// file: with the system's error, or refused by LinkOfAnotherUser.
Result<Resolved> resolve(const std::string &path);

// The folder that resolve() found, opened one component at a time without
// following a link: resolve() has followed every link there was, so a link
// met now was put there since, and following it would open another folder
// than the one the path names (and the log, and the Trash entry, name).
UniqueFd openResolvedFolder(const std::string &folder);

// A base folder of the user's by the XDG rules: the absolute path the
// environment variable `variable` holds, else `belowHome` under HOME; none
// when neither is set to an absolute path.
std::optional<std::string> xdgBaseFolder(const char *variable, std::string_view belowHome);

} // namespace x3f::disk
