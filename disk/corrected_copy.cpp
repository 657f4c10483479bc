#include "disk/corrected_copy.h"

#include "disk/file_calls.h"
#include "disk/file_copy.h"
#include "disk/retry_after_signal.h"

#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace x3f::disk {

namespace {

std::chrono::nanoseconds sinceEpoch(const timespec &time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

Result<void> writeAllAt(int fd, const std::uint8_t *bytes, std::size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t written = retryAfterSignal(::pwrite, fd, bytes, std::min(size, largestCall), at);
        if (written < 0)
            return FailureCause::systemError(errno);
        // A write that takes nothing sets no errno: the disk has no room.
        if (written == 0)
            return FailureCause::systemError(ENOSPC);
        bytes += written;
        size -= std::size_t(written);
        at += written;
    }
    return {};
}

Result<void> writeInFull(int out, std::span<const std::uint8_t> bytes)
{
    if (::ftruncate(out, 0) != 0)
        return FailureCause::systemError(errno);
    return writeAllAt(out, bytes.data(), bytes.size(), 0);
}

// The size and change time are what they were at the stamp. A write through
// a shared mapping that was already dirty changes neither until the page is
// written back; that is the bound of this check, and the reason an
// unsettled stamp is not trusted at all.
bool unchangedSince(int in, const ReadStamp &stamp)
{
    struct stat now {};
    return ::fstat(in, &now) == 0 && now.st_size == stamp.size && now.st_ctim.tv_sec == stamp.changed.tv_sec
        && now.st_ctim.tv_nsec == stamp.changed.tv_nsec;
}

// Whether `out` holds exactly `bytes`. Our own file, which no one else has
// open: what it holds now it keeps.
bool holdsExactly(int out, std::span<const std::uint8_t> bytes)
{
    struct stat status {};
    if (::fstat(out, &status) != 0 || status.st_size < 0 || std::uint64_t(status.st_size) != bytes.size())
        return false;
    constexpr std::size_t chunk = std::size_t(1) << 20;
    std::vector<std::uint8_t> buffer(std::min(bytes.size(), chunk));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            retryAfterSignal(::pread, out, buffer.data(), std::min(bytes.size() - done, buffer.size()), off_t(done));
        if (n <= 0 || std::memcmp(buffer.data(), bytes.data() + done, std::size_t(n)) != 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// A FUSE file system's daemon decides what a write into the middle of a
// file does, and some get it wrong (a FAT driver among them drops it, and
// then writes after a truncation at the old end): there the copy is written
// in full, front to back.
bool writesInPlaceSafely(int out)
{
    struct statfs volume {};
    return ::fstatfs(out, &volume) == 0 && static_cast<unsigned long>(volume.f_type) != FUSE_SUPER_MAGIC;
}

// XFS reserves room for a write into a shared extent a whole copy-on-write
// extent at a time (32 blocks unless the file says otherwise) and keeps what
// the write left unused for later writes, for up to half an hour: 128 KiB of
// disk per corrected file where its digits need one block. The copy asks for
// one block while the digits are written, and is given its hints back once
// they are. Where this cannot be asked, the room is only reserved for longer.
class OneBlockCopyOnWrite {
public:
    explicit OneBlockCopyOnWrite(int out) : _out(out)
    {
        struct statfs volume {};
        if (::fstatfs(out, &volume) != 0 || static_cast<unsigned long>(volume.f_type) != XFS_SUPER_MAGIC
            || ::ioctl(out, FS_IOC_FSGETXATTR, &_before) != 0)
            return;
        fsxattr narrow = _before;
        narrow.fsx_xflags |= FS_XFLAG_COWEXTSIZE;
        narrow.fsx_cowextsize = std::uint32_t(volume.f_bsize);
        _narrowed = ::ioctl(out, FS_IOC_FSSETXATTR, &narrow) == 0;
    }
    void restore()
    {
        if (!std::exchange(_narrowed, false))
            return;
        // A hint that cannot be given back stays the copy's: later writes
        // into its shared blocks reserve one block at a time, which costs
        // them fragments, never bytes, and nothing the run could do would
        // mend it. So the answer is not acted on.
        static_cast<void>(::ioctl(_out, FS_IOC_FSSETXATTR, &_before));
    }
    ~OneBlockCopyOnWrite() { restore(); }
    OneBlockCopyOnWrite(const OneBlockCopyOnWrite &) = delete;
    OneBlockCopyOnWrite &operator=(const OneBlockCopyOnWrite &) = delete;

private:
    int _out;
    fsxattr _before{};
    bool _narrowed = false;
};

bool fitsTheStamp(const std::optional<ReadStamp> &stamp, std::uint64_t size, ChangedRange changed)
{
    return stamp && stamp->size >= 0 && std::uint64_t(stamp->size) == size && changed.length <= size
        && changed.offset <= size - changed.length;
}

Result<void> changedSinceRead()
{
    return FailureCause::refusedBy(FailureCause::Rule::ChangedWhileRead);
}

// `image` written to `out` from its start, a piece at a time, front to back.
Result<void> writeInPieces(int out, const FileImage &image)
{
    if (::ftruncate(out, 0) != 0)
        return FailureCause::systemError(errno);
    constexpr std::size_t piece = std::size_t(1) << 20;
    std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(image.length(), piece)));
    for (std::uint64_t done = 0; done < image.length();) {
        const std::span<std::uint8_t> bytes(buffer.data(),
                                            std::size_t(std::min<std::uint64_t>(image.length() - done, piece)));
        if (!image.readInto(done, bytes)) {
            const FailureCause why = image.failure();
            if (why.rule == FailureCause::Rule::ChangedWhileRead)
                return changedSinceRead();
            return why.known() ? why : FailureCause::systemError(EIO);
        }
        if (const Result<void> written = writeAllAt(out, bytes.data(), bytes.size(), off_t(done)); !written)
            return written;
        done += bytes.size();
    }
    return {};
}

} // namespace

std::optional<ReadStamp> stampBeforeReading(int fd)
{
    struct statfs volume {};
    struct stat status {};
    if (::fstatfs(fd, &volume) != 0 || ::fstat(fd, &status) != 0)
        return std::nullopt;
    const auto type = static_cast<unsigned long>(volume.f_type);
    const bool localDisk =
        type == TMPFS_MAGIC || type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC;
    // Whole seconds (one in a billion fine times is too, and is taken for
    // coarse) may be all the file system keeps.
    const bool fineTimes = status.st_ctim.tv_nsec != 0;
    if (!localDisk || !fineTimes)
        return stampBeforeReading(fd, unsettledChange);
    auto stamp = stampBeforeReading(fd, unsettledChangeOnLocalDisk);
    if (!stamp || stamp->settled || stamp->size < smallestFileWaitedFor)
        return stamp;
    // A stamp taken once the change is settled is as good as one taken
    // later: a write from then on gets another change time. A change time
    // ahead of the clock (set back since) is waited for no longer than the
    // unsettled time, and stays unsettled.
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch(stamp->changed)));
    const auto until = changed + unsettledChangeOnLocalDisk + std::chrono::milliseconds(1);
    std::this_thread::sleep_until(std::min(until, std::chrono::system_clock::now() + unsettledChangeOnLocalDisk));
    return stampBeforeReading(fd, unsettledChangeOnLocalDisk);
}

std::optional<ReadStamp> stampBeforeReading(int fd, std::chrono::nanoseconds unsettled)
{
    // The clock first: a change the stat sees is then never later than it.
    timespec now {};
    struct stat status {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::fstat(fd, &status) != 0)
        return std::nullopt;
    // A change time in the future (a file server's clock ahead of ours) is
    // as unsettled as a recent one.
    return ReadStamp{status.st_size, status.st_ctim, sinceEpoch(status.st_ctim) + unsettled <= sinceEpoch(now)};
}

Result<void> writeCopyHolding(int in, const std::optional<ReadStamp> &stamp, int out,
                              std::span<const std::uint8_t> bytes, ChangedRange changed)
{
    OneBlockCopyOnWrite narrowed(out);
    // Any failure here is mended by the write in full below, which then
    // says the failure that counts.
    const bool copied = fitsTheStamp(stamp, bytes.size(), changed) && writesInPlaceSafely(out)
        && copyContentsInKernel(in, out, bytes.size()) == KernelCopy::Done
        && writeAllAt(out, bytes.data() + changed.offset, std::size_t(changed.length), off_t(changed.offset)).ok();
    narrowed.restore();
    if (copied && unchangedSince(in, *stamp)) {
        try {
            if (stamp->settled || holdsExactly(out, bytes))
                return {};
        } catch (const std::bad_alloc &) {
            // Not compared: written in full below.
        }
    }
    // The file changed since it was read, or the kernel could not copy it:
    // what was read, corrected, is what the copy must hold.
    return writeInFull(out, bytes);
}

Result<void> writeCopyHolding(int in, const std::optional<ReadStamp> &stamp, int out, const FileImage &image,
                              ChangedRange changed)
{
    if (image.inMemory())
        return writeCopyHolding(in, stamp, out, image.bytes(), changed);
    // Only a settled stamp tells every write since it: the bytes read are
    // not held, so nothing else could show the copy to be of them.
    if (!stamp || !stamp->settled || !fitsTheStamp(stamp, image.length(), changed))
        return changedSinceRead();
    const auto replacement = image.block(changed.offset, changed.length);
    if (!replacement) {
        const FailureCause why = image.failure();
        return why.known() ? why : FailureCause::systemError(EIO);
    }
    // Out of the image's piece at once: the copy below may read others.
    const std::vector<std::uint8_t> changedBytes(replacement->begin(), replacement->end());
    OneBlockCopyOnWrite narrowed(out);
    // A failure here is mended by the write a piece at a time below, which
    // then says the failure that counts.
    const bool copied = writesInPlaceSafely(out)
        && copyContentsInKernel(in, out, std::size_t(image.length())) == KernelCopy::Done
        && writeAllAt(out, changedBytes.data(), changedBytes.size(), off_t(changed.offset)).ok();
    narrowed.restore();
    if (!copied) {
        if (const Result<void> written = writeInPieces(out, image); !written)
            return written;
    }
    if (!unchangedSince(in, *stamp))
        return changedSinceRead();
    return {};
}

} // namespace x3f::disk
