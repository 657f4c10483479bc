#include "disk/volume_identity.h"

#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// The kernel's own name, for headers older than Linux 6.5.
#ifndef FS_IOC_GETFSUUID
struct fsuuid2 {
    __u8 len;
    __u8 uuid[16];
};
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

namespace x3f::disk {

namespace {

// Empty for bytes that are all zero: a volume made without a UUID (mkfs's
// "clear", XFS's nil) tells no identity, and every other one made so would
// share that one.
std::string hexOf(const unsigned char *bytes, std::size_t size)
{
    if (std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte == 0; }))
        return {};
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

template <typename Value>
std::string hexOfValue(const Value &value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return hexOf(bytes, sizeof bytes);
}

} // namespace

std::string volumeIdentityOf(int fd)
{
    struct statfs volume {};
    if (::fstatfs(fd, &volume) != 0)
        return {};
    const auto named = [](const std::string &kind, const std::string &id) { return id.empty() ? id : kind + id; };
    switch (static_cast<unsigned long>(volume.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
        return named("ext4:", hexOfValue(volume.f_fsid));
    case BTRFS_SUPER_MAGIC:
        return named("btrfs:", hexOfValue(volume.f_fsid));
    case MSDOS_SUPER_MAGIC: {
        __u32 serial = 0;
        return ::ioctl(fd, FAT_IOCTL_GET_VOLUME_ID, &serial) == 0 ? named("fat:", hexOfValue(serial)) : std::string();
    }
    default: {
        fsuuid2 uuid{};
        uuid.len = sizeof uuid.uuid;
        if (::ioctl(fd, FS_IOC_GETFSUUID, &uuid) != 0 || uuid.len == 0 || uuid.len > sizeof uuid.uuid)
            return {};
        return named("uuid-" + std::to_string(static_cast<unsigned long>(volume.f_type)) + ":",
                     hexOf(uuid.uuid, uuid.len));
    }
    }
}

} // namespace x3f::disk
