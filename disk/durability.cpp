#include "disk/durability.h"

#include "disk/retry_after_signal.h"
#include "disk/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

namespace x3f::disk {

namespace {

// Empty when the file cannot be read to its end: a list of options cut
// short could lack the one that rules the single commit out.
std::string readSmallFile(const std::string &path)
{
    std::string text;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return {};
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t n = retryAfterSignal(::read, fd.get(), chunk.data(), chunk.size());
        if (n < 0)
            return {};
        if (n == 0)
            return text;
        text.append(chunk.data(), std::size_t(n));
    }
}

// The kernel's name for the block device `device`, as /proc/fs names its
// file system: the last part of where /sys/dev/block/MAJOR:MINOR leads.
std::string blockDeviceName(dev_t device)
{
    const std::string link =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (n <= 0)
        return {};
    const std::string_view path(target.data(), std::size_t(n));
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::string> journalNames()
{
    std::vector<std::string> names;
    DIR *folder = ::opendir("/proc/fs/jbd2");
    if (!folder)
        return names;
    while (const dirent *entry = ::readdir(folder))
        names.emplace_back(entry->d_name);
    ::closedir(folder);
    return names;
}

bool hasLine(std::string_view text, std::string_view wanted)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (text.substr(0, end) == wanted)
            return true;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return false;
}

// A journal kept in an inode of the file system on `device` is listed as
// DEVICE-INODE (loop0-8); one on a device of its own goes by that device's
// name alone, and is not taken here.
bool hasJournalInside(std::string_view device, const std::vector<std::string> &journals)
{
    return std::any_of(journals.begin(), journals.end(), [device](std::string_view name) {
        if (name.size() <= device.size() + 1 || name.substr(0, device.size()) != device
            || name[device.size()] != '-')
            return false;
        const std::string_view inode = name.substr(device.size() + 1);
        return std::all_of(inode.begin(), inode.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    });
}

} // namespace

Durability durabilityFrom(std::string_view deviceName, std::string_view ext4Options,
                          const std::vector<std::string> &journals)
{
    if (deviceName.empty() || !hasJournalInside(deviceName, journals))
        return Durability::EachSync;
    // data=writeback commits a rename without its file's blocks; an
    // asynchronous commit writes its commit block without the flush before
    // it. Either leaves the copies to their own syncs.
    const bool ordered = hasLine(ext4Options, "data=ordered") || hasLine(ext4Options, "data=journal");
    if (!ordered || hasLine(ext4Options, "journal_async_commit"))
        return Durability::EachSync;
    return Durability::OneCommit;
}

Durability durabilityOf(int fd)
{
    struct statfs system {};
    struct stat status {};
    if (::fstatfs(fd, &system) != 0 || system.f_type != EXT4_SUPER_MAGIC || ::fstat(fd, &status) != 0)
        return Durability::EachSync;
    // The same magic is ext2's and ext3's, whichever driver mounted them:
    // only the ext4 driver lists the device in /proc/fs/ext4, and only a
    // journal in use in /proc/fs/jbd2. The descriptor holds the file system
    // mounted, so the device's name stays its own while it is read here.
    const std::string device = blockDeviceName(status.st_dev);
    if (device.empty() || device.find('/') != std::string::npos || device == "." || device == "..")
        return Durability::EachSync;
    const std::string options = readSmallFile("/proc/fs/ext4/" + device + "/options");
    if (options.empty())
        return Durability::EachSync;
    return durabilityFrom(device, options, journalNames());
}

} // namespace x3f::disk
