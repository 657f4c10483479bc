/*
 * Reads ranges of an open file and keeps the first cause of a failed read. readAt() answers only
 * true or false and leaves the cause, under the mutex, for failure(). With none kept, failure()
 * compares the file with its stamp, so it is asked after the reads.
 */
#include "disk/piece_read.h"

#include "disk/file_calls.h"
#include "disk/retry_after_signal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace x3f::disk {

bool PieceSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    using Step = FailureCause::Step;
    std::size_t done = 0;
    while (done < into.size()) {
        // A read may return less than asked: with 100 bytes wanted and 60 read, the next call asks
        // for 40 at offset + 60.
        const ssize_t n = retryAfterSignal(::pread, _file.get(), into.data() + done,
                                           std::min(into.size() - done, largestCall), off_t(offset + done));
        if (n < 0) {
            failed(failedAt(Step::Read));
            return false;
        }
        if (n == 0) {
            // Shorter than it was when it was opened.
            failed(FailureCause::refusedBy(FailureCause::Rule::ChangedWhileRead, Step::Read));
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

FailureCause PieceSource::failure() const
{
    using Step = FailureCause::Step;
    {
        const std::lock_guard lock(_mutex);
        if (_failure.known())
            return _failure;
    }
    // Bytes overwritten in place make no read fail; only the change time shows them.
    struct stat now {};
    if (::fstat(_file.get(), &now) != 0)
        return failedAt(Step::Read);
    if (now.st_size != _stamp.size || now.st_ctim.tv_sec != _stamp.changed.tv_sec
        || now.st_ctim.tv_nsec != _stamp.changed.tv_nsec)
        return FailureCause::refusedBy(FailureCause::Rule::ChangedWhileRead, Step::Read);
    return {};
}

void PieceSource::failed(FailureCause cause) const
{
    const std::lock_guard lock(_mutex);
    // A later failure, perhaps on another thread, does not replace the first.
    if (!_failure.known())
        _failure = cause;
}

} // namespace x3f::disk
