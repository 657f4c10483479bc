#pragma once

#include "disk/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace x3f::testing {

// A file held the way the disk layer holds it: its folder open, its name,
// its resolved path and its identity. Closes the folder when it goes.
class OpenedLocation {
public:
    // Throws std::runtime_error when the file cannot be found.
    explicit OpenedLocation(const std::filesystem::path &path)
    {
        _location.folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (_location.folder < 0)
            throw std::runtime_error("cannot open the folder of " + path.string());
        _location.name = path.filename().string();
        struct stat info {};
        if (::fstatat(_location.folder, _location.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ::close(_location.folder);
            throw std::runtime_error("cannot find " + path.string());
        }
        _location.device = info.st_dev;
        _location.inode = info.st_ino;
        char resolved[PATH_MAX];
        if (!::realpath(path.parent_path().c_str(), resolved)) {
            ::close(_location.folder);
            throw std::runtime_error("cannot resolve " + path.string());
        }
        _location.absolutePath = std::string(resolved) + "/" + _location.name;
    }
    ~OpenedLocation() { ::close(_location.folder); }
    OpenedLocation(const OpenedLocation &) = delete;
    OpenedLocation &operator=(const OpenedLocation &) = delete;

    const disk::FileLocation &get() const { return _location; }

private:
    disk::FileLocation _location;
};

} // namespace x3f::testing
