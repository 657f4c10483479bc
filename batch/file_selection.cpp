#include "batch/file_selection.h"

#include "batch/path_order.h"
#include "disk/folder_walk.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <set>
#include <tuple>
#include <system_error>

namespace x3f {

namespace fs = std::filesystem;

namespace {

bool hasX3FName(const std::string &path)
{
    // The extension is ASCII; Latin-1 reads any byte as one character.
    return hasX3FExtension(QString::fromLatin1(path.data(), static_cast<qsizetype>(path.size())));
}

bool tooLongToOpen(const std::string &path) { return path.size() >= PATH_MAX; }

// What the system says of such a path, without being asked.
FailureCause tooLong() { return FailureCause::systemError(ENAMETOOLONG); }

} // namespace

FileSelection::FileSelection(const std::vector<std::string> &arguments, const BeforeListing &beforeListing,
                             const Watch &watch)
    : _watch(&watch)
{
    select(arguments, beforeListing);
}

bool FileSelection::entering(const std::string &folder, const QStringList &found,
                             const BeforeListing &beforeListing) const
{
    if (_watch && _watch->stopRequested && _watch->stopRequested())
        return false;
    if (beforeListing)
        beforeListing(folder);
    if (_watch && _watch->listing)
        _watch->listing(folder, found.size());
    return true;
}

FileSelection::FileSelection(const std::vector<std::string> &arguments, const BeforeListing &beforeListing)
{
    select(arguments, beforeListing);
}

void FileSelection::select(const std::vector<std::string> &arguments, const BeforeListing &beforeListing)
{
    QStringList found;
    for (const std::string &argument : arguments) {
        std::error_code error;
        std::string path = fs::absolute(argument, error).lexically_normal().native();
        if (error) {
            refused.push_back(argument);
            continue;
        }
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        std::error_code unknown;
        const fs::file_status status = fs::status(path, unknown);
        if (fs::is_directory(status))
            walk(path, found, beforeListing);
        else if (hasX3FName(path))
            addFile(path, found);
        else if (unknown && status.type() != fs::file_type::not_found)
            // A path that cannot be looked at (a folder on the way the user
            // may not enter) may well be a folder: say why, not what it is.
            unreadable.push_back({path, FailureCause::systemError(unknown.value())});
        else
            refused.push_back(path);
    }
    paths = onePathPerEntry(sortedUniquePaths(found));
    std::stable_sort(unreadable.begin(), unreadable.end(),
                     [](const Unreadable &a, const Unreadable &b) { return a.path < b.path; });
    unreadable.erase(std::unique(unreadable.begin(), unreadable.end(),
                                 [](const Unreadable &a, const Unreadable &b) { return a.path == b.path; }),
                     unreadable.end());
}

void FileSelection::addFile(const std::string &path, QStringList &found)
{
    // Nothing can be learnt of such a path, nor opened by it.
    if (tooLongToOpen(path)) {
        unreadable.push_back({path, tooLong()});
        return;
    }
    std::error_code unknown;
    const fs::file_status target = fs::status(path, unknown);
    // A link to a folder is not walked: it could lead back up the tree.
    if (fs::is_directory(target))
        return;
    // A pipe or a device is no file to read; opening one could wait for
    // ever. A missing link target is left to the run, which says so.
    if (fs::exists(target) && !fs::is_regular_file(target)) {
        refused.push_back(path);
        return;
    }
    // The folder as the path names it, through links: the entry its last
    // name stands for there.
    std::optional<Entry> entry;
    const std::size_t slash = path.rfind('/');
    struct stat folder {};
    if (slash != std::string::npos && ::stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &folder) == 0)
        entry = Entry{disk::identityOf(folder), path.substr(slash + 1)};
    addText(path, found, entry);
}

void FileSelection::addText(const std::string &path, QStringList &found, const std::optional<Entry> &entry)
{
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    // The run works on text; a name that does not survive it would name
    // another file, or none.
    if (nativePath(text) != path) {
        unreadable.push_back({path, FailureCause::refusedBy(FailureCause::Rule::NameNotText)});
        return;
    }
    found.append(text);
    if (entry)
        _entries.insert(text, *entry);
}

QStringList FileSelection::onePathPerEntry(const QStringList &sorted) const
{
    std::set<std::tuple<dev_t, ino_t, std::string>> seen;
    QStringList kept;
    for (const QString &path : sorted) {
        const auto entry = _entries.constFind(path);
        if (entry != _entries.constEnd()
            && !seen.emplace(entry->folder.device, entry->folder.inode, entry->name).second)
            continue;
        kept.append(path);
    }
    return kept;
}

void FileSelection::walk(const std::string &folder, QStringList &found, const BeforeListing &beforeListing)
{
    if (tooLongToOpen(folder)) {
        unreadable.push_back({folder, tooLong()});
        return;
    }
    if (!entering(folder, found, beforeListing))
        return;
    // Each folder is entered through its parent's descriptor, never through
    // a link: one swapped in for a folder while the tree is walked would
    // bring another user's files into the run under names that are not
    // theirs.
    disk::walkFolder(folder, [&](const std::string &path, const std::string &name, disk::WalkedKind kind,
                                 const disk::WalkedFolder &in) {
        // Hidden files and folders are left out: a home folder holds the
        // Trash, whose old copies must not be corrected again.
        if (name.starts_with('.'))
            return false;
        switch (kind) {
        case disk::WalkedKind::Folder:
            if (!tooLongToOpen(path))
                return entering(path, found, beforeListing);
            unreadable.push_back({path, tooLong()});
            return false;
        case disk::WalkedKind::Unreadable:
            unreadable.push_back({path, in.unreadable});
            return false;
        case disk::WalkedKind::LinkToFolder:
            // Not walked: it could lead back up the tree.
            return false;
        case disk::WalkedKind::File:
        case disk::WalkedKind::DanglingLink: {
            if (!hasX3FName(name))
                return false;
            if (tooLongToOpen(path)) {
                unreadable.push_back({path, tooLong()});
                return false;
            }
            // The run opens the file again by its path: it checks then that
            // the folder there is still the one the walk listed it in.
            const std::string listedIn = path.substr(0, path.size() - name.size() - 1);
            walked.add(listedIn.empty() ? std::string("/") : listedIn, in.identity);
            addText(path, found, Entry{in.identity, name});
            return false;
        }
        case disk::WalkedKind::Other:
            // A pipe or a device is no file to read; opening one could
            // wait for ever.
            if (hasX3FName(name))
                refused.push_back(path);
            return false;
        }
        return false;
    });
}

} // namespace x3f
