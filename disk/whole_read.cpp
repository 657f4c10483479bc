/*
 * Reads the start of a file into memory, splitting a large read among several threads. Each piece
 * goes through readRange() and leaves its result in a slot of its own; once all threads are
 * joined, the slots are checked in file order.
 */
#include "disk/whole_read.h"

#include "core/processors.h"
#include "disk/file_calls.h"
#include "disk/retry_after_signal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace x3f::disk {

namespace {

WholeRead readRange(int fd, std::uint8_t *into, std::size_t from, std::size_t to)
{
    // pread may return less than asked, so the loop goes on from where it stopped. It leaves the
    // shared file position alone, which lets several threads use one descriptor.
    while (from < to) {
        const ssize_t n = retryAfterSignal(::pread, fd, into + from, std::min(to - from, largestCall), off_t(from));
        if (n < 0)
            return {false, errno != 0 ? errno : EIO};
        if (n == 0)
            return {true, 0};
        from += std::size_t(n);
    }
    return {};
}

} // namespace

WholeRead readWhole(int fd, std::uint8_t *into, std::size_t size, std::size_t alignment, std::size_t smallestPiece)
{
    const std::size_t processors = usableProcessors();
    // With 20 MiB, pieces of at least 8 MiB and four processors, this gives 2.
    const std::size_t pieces =
        std::min<std::size_t>({mostReadPieces, processors, size / std::max<std::size_t>(smallestPiece, 1)});
    if (pieces <= 1)
        return readRange(fd, into, 0, size);
    alignment = std::max<std::size_t>(alignment, 1);
    const std::size_t share = (size + pieces - 1) / pieces;
    // Both divisions round up, so the pieces cover the whole size. For 33 MiB in 4 pieces aligned
    // to 2 MiB, the share of 8.25 MiB becomes 10, and the last piece gets the remaining 3.
    const std::size_t piece = (share + alignment - 1) / alignment * alignment;

    std::vector<WholeRead> results(pieces);
    std::vector<std::thread> readers;
    readers.reserve(pieces - 1);
    // The first piece is this thread's; a thread that cannot be started
    // leaves its piece to this one too.
    std::vector<std::size_t> leftToThisThread(1, 0);
    for (std::size_t i = 1; i < pieces; ++i) {
        // Rounding up can put a late piece past the end; clamping makes it empty, and it reads
        // nothing.
        const std::size_t from = std::min(size, i * piece), to = std::min(size, from + piece);
        try {
            readers.emplace_back([&, i, from, to] { results[i] = readRange(fd, into, from, to); });
        } catch (const std::system_error &) {
            leftToThisThread.push_back(i);
        }
    }
    for (const std::size_t i : leftToThisThread) {
        const std::size_t from = std::min(size, i * piece), to = std::min(size, from + piece);
        results[i] = readRange(fd, into, from, to);
    }
    for (std::thread &reader : readers)
        reader.join();
    // The file is judged as one read would: the first piece that failed or
    // ended early says why.
    for (const WholeRead &result : results) {
        if (!result)
            return result;
    }
    return {};
}

} // namespace x3f::disk
