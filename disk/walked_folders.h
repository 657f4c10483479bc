#pragma once

#include "disk/file_calls.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace x3f::disk {

// The folders a folder walk listed files in, each by its path and the
// identity it had when the walk entered it. A file found there is treated
// only through that same folder: the path is opened again when the run
// comes to the file, and another user who may rename entries of a folder
// above it could have put a link to another folder in its place since.
//
// One entry per folder holding a listed file, not a descriptor: a walk of
// 100 000 folders keeps no more open than its depth, and the run opens each
// folder again, checked, when it comes to a file of it. The latest walk of a
// path wins, as the folder it entered is the one now listed. Several
// threads may use one object.
class WalkedFolders {
public:
    WalkedFolders() = default;
    WalkedFolders(const WalkedFolders &other);
    WalkedFolders &operator=(const WalkedFolders &other);

    void add(const std::string &folder, Identity identity);
    void addAll(const WalkedFolders &other);
    // The identity the walk saw for the folder `file` was listed in (its
    // path up to the last slash); nullopt for a file no walk listed.
    std::optional<Identity> folderOf(const std::string &file) const;
    std::size_t size() const;

private:
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Identity> _folders;
};

} // namespace x3f::disk
