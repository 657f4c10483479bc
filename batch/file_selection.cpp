#include "batch/file_selection.h"

#include "batch/path_order.h"
#include "disk/folder_walk.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <filesystem>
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
        if (fs::is_directory(fs::status(path, unknown)))
            walk(path, found, beforeListing);
        else if (hasX3FName(path))
            addFile(path, found);
        else
            refused.push_back(path);
    }
    paths = sortedUniquePaths(found);
    std::sort(unreadable.begin(), unreadable.end());
    unreadable.erase(std::unique(unreadable.begin(), unreadable.end()), unreadable.end());
}

void FileSelection::addFile(const std::string &path, QStringList &found)
{
    // Nothing can be learnt of such a path, nor opened by it.
    if (tooLongToOpen(path)) {
        unreadable.push_back(path);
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
    addText(path, found);
}

void FileSelection::addText(const std::string &path, QStringList &found)
{
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    // The run works on text; a name that does not survive it would name
    // another file, or none.
    if (nativePath(text) != path)
        unreadable.push_back(path);
    else
        found.append(text);
}

void FileSelection::walk(const std::string &folder, QStringList &found, const BeforeListing &beforeListing)
{
    if (tooLongToOpen(folder)) {
        unreadable.push_back(folder);
        return;
    }
    if (!entering(folder, found, beforeListing))
        return;
    // Each folder is entered through its parent's descriptor, never through
    // a link: one swapped in for a folder while the tree is walked would
    // bring another user's files into the run under names that are not
    // theirs.
    disk::walkFolder(folder, [&](const std::string &path, const std::string &name, disk::WalkedKind kind) {
        // Hidden files and folders are left out: a home folder holds the
        // Trash, whose old copies must not be corrected again.
        if (name.starts_with('.'))
            return false;
        switch (kind) {
        case disk::WalkedKind::Folder:
            if (!tooLongToOpen(path))
                return entering(path, found, beforeListing);
            unreadable.push_back(path);
            return false;
        case disk::WalkedKind::Unreadable:
            unreadable.push_back(path);
            return false;
        case disk::WalkedKind::LinkToFolder:
            // Not walked: it could lead back up the tree.
            return false;
        case disk::WalkedKind::File:
        case disk::WalkedKind::DanglingLink:
            if (!hasX3FName(name))
                return false;
            if (tooLongToOpen(path))
                unreadable.push_back(path);
            else
                addText(path, found);
            return false;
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
