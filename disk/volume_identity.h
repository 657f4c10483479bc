#pragma once

#include <string>

namespace x3f::disk {

// What names the file system an open file is on for as long as it lives,
// whatever device number the kernel gives it at a mount: a remount, a
// reboot (btrfs's anonymous numbers, USB and NVMe found in another order)
// or an image attached to another loop device keep it. Its kind and a
// number it keeps in itself:
//   ext2/3/4 and btrfs: the statfs f_fsid, which they derive from their
//   UUID (btrfs's from its subvolume's as well, whose inode numbers are
//   their own);
//   FAT: the volume serial number its boot sector holds;
//   others: the UUID the kernel reports (FS_IOC_GETFSUUID, Linux 6.5 on:
//   XFS among others).
// Empty where none is told (older kernels, FUSE, network file systems):
// the device number must then do. Two volumes with one UUID (a copy of an
// image) are taken for one; their files are still checked one by one.
std::string volumeIdentityOf(int fd);

} // namespace x3f::disk
