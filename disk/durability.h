#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace x3f::disk {

// How the file system that holds a file puts what was written on disk for
// good, and so which syncs a correction needs there.
enum class Durability {
    // Each sync puts its own file or folder on disk, and no more: every file
    // and folder made or changed is synced on its own. FAT, ext4 without a
    // journal, XFS, btrfs (whose fsync writes one file's log), FUSE, and any
    // file system not told apart below.
    EachSync,
    // ext4 with its journal in the file system, in data=ordered or
    // data=journal mode. A folder's fsync commits the whole running
    // transaction (it never takes the per-file fast commit path, with or
    // without fast_commit) and jbd2 commits transactions in order, so that
    // one folder's sync puts on disk every change to the file system's
    // metadata made before it; the blocks of a file are in that commit once
    // they were written out (waited for) before it.
    OneCommit,
};

// What the file system that holds the open file or folder `fd` is, by the
// kernel's own account: its type (fstatfs), then, for ext4, its mount
// options and its journal as /proc/fs/ext4/NAME and /proc/fs/jbd2/NAME-INODE
// show them, NAME being the kernel's name of the block device
// (/sys/dev/block/MAJOR:MINOR: sda1, loop0, dm-0). EachSync whenever any of
// it cannot be read or is not as OneCommit needs.
Durability durabilityOf(int fd);

// The decision itself, on what was read for an ext4 on the device
// `deviceName`: its mount options as /proc/fs/ext4/NAME/options lists them,
// one a line, and the names in /proc/fs/jbd2.
Durability durabilityFrom(std::string_view deviceName, std::string_view ext4Options,
                          const std::vector<std::string> &journals);

} // namespace x3f::disk
