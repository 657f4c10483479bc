#pragma once

#include "core/file_image.h"
#include "core/file_services.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

namespace x3f::disk {

// What a file was just before it was read: a copy the kernel makes of it
// later holds the bytes that were read only while its size and change time
// are still these.
struct ReadStamp {
    off_t size = 0;
    timespec changed{};
    // The file last changed long enough before the stamp that another change
    // would give it another change time. A file system stamps changes with a
    // coarse clock (a few milliseconds; FAT two seconds), so a write in the
    // same tick as the change before it leaves the change time as it was.
    bool settled = false;
};

// How long before the stamp a file must have last changed for its change
// time to tell a later write. A local file system of the kernel's (tmpfs,
// ext4, XFS, btrfs) with times finer than a second takes them from a clock
// that ticks at least every 10 ms: five ticks. Anywhere else (FAT's two
// seconds, an ext4 with small inodes and whole seconds, a file server's
// clock) three seconds.
inline constexpr std::chrono::milliseconds unsettledChangeOnLocalDisk{50};
inline constexpr std::chrono::seconds unsettledChange{3};

// A file at least this large, changed too recently on a local disk, has its
// stamp taken again once the change is old enough (a wait of at most
// unsettledChangeOnLocalDisk) instead of its copy compared: the comparison
// reads the whole copy back, from the disk where it is a clone (200 MiB in
// 170 ms on XFS), and 64 MiB cost about the wait. Once settled, such a file
// is read a piece at a time, never held whole. A smaller one changed that
// recently is held whole, for its copies to be compared with; settled, it
// too is read in pieces from 4 MiB on.
inline constexpr off_t smallestFileWaitedFor = off_t(64) << 20;

// The stamp of the open file `fd`, taken now; a change less than the time
// above for its file system ago leaves it unsettled, but for a file that is
// waited for. nullopt when the file cannot be asked.
std::optional<ReadStamp> stampBeforeReading(int fd);
// The same with the unsettled time given.
std::optional<ReadStamp> stampBeforeReading(int fd, std::chrono::nanoseconds unsettled);

// Fills `out`, a new empty file open for reading and writing, with exactly
// `bytes`: the corrected copy, or the backup (nothing `changed`). When
// `bytes` are as long as the file `in` was at `stamp` and differ from what
// was read of it only in `changed`, the kernel copies `in` (sharing its
// blocks where the file system can) and one write puts the changed range
// in. That copy is kept only when `in` is shown unchanged since the stamp:
// by its size and change time when the stamp is settled, otherwise by
// comparing the copy with `bytes`. In every other case, when the kernel
// cannot copy, and on a FUSE file system, `bytes` are written in full.
// Fails with the system's error when the file could not be written; the
// caller names the step.
Result<void> writeCopyHolding(int in, const std::optional<ReadStamp> &stamp, int out,
                              std::span<const std::uint8_t> bytes, ChangedRange changed);

// The same for `image`, the file as read, corrected in `changed`. An image
// held in memory is written as its bytes are above. One read from the file
// `in` a piece at a time (its bytes are not held) has the kernel copy `in`
// and one write put the changed range in, or, where that cannot be done, is
// written in full a piece at a time; the copy is kept only when `in` is shown
// unchanged since `stamp` (a settled one) by its size and change time.
// Refused (Rule::ChangedWhileRead) when it is not: the bytes decided on
// are no longer there to copy. Otherwise fails as above.
Result<void> writeCopyHolding(int in, const std::optional<ReadStamp> &stamp, int out, const FileImage &image,
                              ChangedRange changed);

} // namespace x3f::disk
