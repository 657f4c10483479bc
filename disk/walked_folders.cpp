/*
 * Keeps a map from folder path to identity behind a mutex, which each method locks for itself.
 * Lookups cut a file's path down to its folder, so folders must be added spelled the same way,
 * without a trailing slash.
 */
#include "disk/walked_folders.h"

namespace x3f::disk {

WalkedFolders::WalkedFolders(const WalkedFolders &other)
{
    const std::lock_guard lock(other._mutex);
    _folders = other._folders;
}

WalkedFolders &WalkedFolders::operator=(const WalkedFolders &other)
{
    if (this != &other) {
        // Locks both without deadlock, even when two threads assign in opposite directions.
        const std::scoped_lock lock(_mutex, other._mutex);
        _folders = other._folders;
    }
    return *this;
}

void WalkedFolders::add(const std::string &folder, Identity identity)
{
    const std::lock_guard lock(_mutex);
    _folders[folder] = identity;
}

void WalkedFolders::addAll(const WalkedFolders &other)
{
    if (this == &other)
        return;
    const std::scoped_lock lock(_mutex, other._mutex);
    for (const auto &[folder, identity] : other._folders)
        _folders[folder] = identity;
}

std::optional<Identity> WalkedFolders::folderOf(const std::string &file) const
{
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    // "/a/b.x3f" gives "/a"; "/b.x3f" gives "/", where the plain cut would leave an empty string.
    const std::string folder = slash == 0 ? std::string("/") : file.substr(0, slash);
    const std::lock_guard lock(_mutex);
    const auto found = _folders.find(folder);
    return found == _folders.end() ? std::nullopt : std::optional(found->second);
}

std::size_t WalkedFolders::size() const
{
    const std::lock_guard lock(_mutex);
    return _folders.size();
}

} // namespace x3f::disk
