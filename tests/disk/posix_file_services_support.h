#pragma once

// What the tests of the product's disk layer share: the names of the file
// and its backup, another user, a run of the converter over the disk layer,
// and readers of what it made.

#include "core/converter.h"
#include "disk/posix_file_services.h"
#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace x3f::testing {

inline constexpr const char *fileName = "IMG0001.X3F";
inline constexpr const char *backupName = "IMG0001.old";

struct Note {
    std::string path;
    disk::DiskNote note;
    std::string detail;
    bool operator<(const Note &other) const
    {
        return std::tie(path, note, detail) < std::tie(other.path, other.note, other.detail);
    }
    bool operator==(const Note &) const = default;
};

// What the disk layer told, collected.
struct Notes {
    std::vector<Note> told;
    disk::NoteObserver observer()
    {
        return [this](const std::string &path, disk::DiskNote note, const std::string &detail) {
            told.push_back({path, note, detail});
        };
    }
};

inline ConversionResult convert(FileServices &files, const std::filesystem::path &path, bool backupOn)
{
    X3FDateConverter converter(files, Pauses::none());
    PropertyList properties;
    const std::atomic<bool> backupEnabled(backupOn);
    return converter.convertX3FDate(path.string(), properties, backupEnabled);
}

inline std::optional<std::string> attribute(const std::filesystem::path &path, const char *name)
{
    char value[4096];
    const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, std::size_t(size));
}

inline struct stat statusOf(const std::filesystem::path &path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        ADD_FAILURE() << "no " << path;
    return status;
}

// An access ACL as the kernel stores it in system.posix_acl_access: the
// mode's three classes, a mask equal to the group class, and read for one
// named user.
inline std::string accessAcl(mode_t mode, uid_t namedUser)
{
    std::string acl;
    const auto le16 = [&](unsigned v) { acl += char(v & 0xFF), acl += char(v >> 8 & 0xFF); };
    const auto le32 = [&](std::uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
    const auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) { le16(tag), le16(perm), le32(id); };
    constexpr std::uint32_t undefinedId = 0xFFFFFFFF;
    le32(2); // version
    entry(0x01, mode >> 6 & 7, undefinedId); // owner
    entry(0x02, 4, namedUser);               // a named user
    entry(0x04, mode >> 3 & 7, undefinedId); // owning group
    entry(0x10, mode >> 3 & 7, undefinedId); // mask
    entry(0x20, mode & 7, undefinedId);      // others
    return acl;
}

inline bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Whether `folder` lets two of its entries be swapped in one step, as the
// tests that race a swapper need; they are left as they were.
inline bool swapsEntries(const std::filesystem::path &folder, const char *a, const char *b)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool swapped = fd >= 0 && ::renameat2(fd, a, fd, b, RENAME_EXCHANGE) == 0
        && ::renameat2(fd, a, fd, b, RENAME_EXCHANGE) == 0;
    if (fd >= 0)
        ::close(fd);
    return swapped;
}

} // namespace x3f::testing
