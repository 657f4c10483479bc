#pragma once

#include "core/failure_cause.h"
#include "disk/walked_folders.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace x3f {

// What the paths a user named stand for: the X3F files among them, and every
// X3F file under the folders among them. Hidden files and folders are left
// out (a home folder holds the Trash, whose old copies must not be corrected
// again), and links to folders are not followed; a folder is walked by
// descriptor, so one swapped for a link meanwhile is not entered. Found on
// the names' bytes.
class FileSelection {
public:
    // Called with each folder's path before the folder is listed: a run
    // that will change files settles there what an interrupted one left
    // (disk::settleFolder), so that a photo it put back is listed too.
    using BeforeListing = std::function<void(const std::string &folder)>;

    // What a walk in the background tells as it goes, and whether it is to
    // stop: a stopped walk enters no further folder, and what it found is
    // not all there is.
    struct Watch {
        std::function<void(const std::string &folder, qsizetype found)> listing;
        std::function<bool()> stopRequested;
    };

    explicit FileSelection(const std::vector<std::string> &arguments, const BeforeListing &beforeListing = {});
    FileSelection(const std::vector<std::string> &arguments, const BeforeListing &beforeListing, const Watch &watch);

    // For the run: absolute, sorted, each once, and each folder entry once
    // however many paths reach it (a bind mount of a folder inside itself).
    // A name the run could not open by its path, and why.
    struct Unreadable {
        std::string path;
        FailureCause cause;
    };

    QStringList paths;
    std::vector<std::string> refused; // named, but neither an X3F file nor a folder
    std::vector<Unreadable> unreadable; // sorted by path, each once
    // The folders the walks listed files in, for the run to check that it
    // opens each file in the folder it was found in.
    disk::WalkedFolders walked;

private:
    // A name in a folder: the same entry, whichever path reached it.
    struct Entry {
        disk::Identity folder;
        std::string name;
    };

    void select(const std::vector<std::string> &arguments, const BeforeListing &beforeListing);
    // Says the folder and the count found so far; false when to stop.
    bool entering(const std::string &folder, const QStringList &found, const BeforeListing &beforeListing) const;
    void addFile(const std::string &path, QStringList &found);
    void addText(const std::string &path, QStringList &found, const std::optional<Entry> &entry);
    void walk(const std::string &folder, QStringList &found, const BeforeListing &beforeListing);
    QStringList onePathPerEntry(const QStringList &sorted) const;

    QHash<QString, Entry> _entries; // of the paths found, where known
    const Watch *_watch = nullptr;
};

} // namespace x3f
