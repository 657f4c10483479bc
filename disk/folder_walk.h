#pragma once

#include "core/failure_cause.h"
#include "disk/file_calls.h"

#include <functional>
#include <string>
#include <vector>

namespace x3f::disk {

// What an entry of a walked folder is. A symbolic link is told by what it
// leads to at the moment it is looked at, and is never entered.
enum class WalkedKind {
    Folder,        // a real folder, not a link; the visitor decides whether it is entered
    File,          // a regular file, or a link to one
    LinkToFolder,  // a link that leads to a folder
    DanglingLink,  // a link that leads nowhere (yet)
    Other,         // a FIFO, a device, a socket, or a link to one
    Unreadable,    // a folder that could not be opened or listed, or was swapped before it was entered
};

// One name in a folder, and its type as the listing gives it (a dirent's
// d_type: DT_UNKNOWN where the file system does not say).
struct ListedEntry {
    std::string name;
    unsigned char type;
};

// The names in `folder` but "." and "..", read through a descriptor of its
// own, so that the folder's own stays usable for openat. False when the
// listing broke off; what was read until then is in `entries`, and errno
// says why.
bool listFolder(int folder, std::vector<ListedEntry> &entries);

// The folder the walk listed an entry in, as it entered it: its descriptor,
// open for the visit only, and its identity, which a later step checks the
// folder against before it treats a file found there. For a folder that
// could not be opened at all, -1 and no identity. With an Unreadable
// entry, also why it is: the system's error (an errno), or
// Rule::PathReplaced for a folder swapped before it was entered.
struct WalkedFolder {
    int fd = -1;
    Identity identity;
    FailureCause unreadable;
};

// `path` is the walked folder's path joined with the entry's name; `name`
// is the name alone, or empty when `path` is a folder whose listing broke
// off (Unreadable) after the entries read until then were visited; `in` is
// the folder the name was listed in (for an empty name, `path` itself).
using WalkVisitor = std::function<bool(const std::string &path, const std::string &name, WalkedKind kind,
                                       const WalkedFolder &in)>;

// Visits every entry under the folder `path`, depth first, in no particular
// order. Each subfolder is opened through its parent's descriptor without
// following a link (as a physical fts walk does), and only when the visitor
// returns true for it, so that a folder swapped for a link after it was
// listed is never entered: what is visited is what the paths name at the
// time of the walk. The folder itself is reported Unreadable when it cannot
// be opened. Other return values of the visitor are ignored.
void walkFolder(const std::string &path, const WalkVisitor &visitor);

} // namespace x3f::disk
