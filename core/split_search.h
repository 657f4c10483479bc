#pragma once

#include "core/backward_search.h"
#include "core/file_image.h"
#include "core/processors.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace x3f {

// How findLastSplit divides a search.
struct SearchSplit {
    std::size_t piece = std::size_t(1) << 20;            // searched at a time, from the top
    std::size_t smallestSegment = std::size_t(16) << 20; // no thread is given less
    std::size_t mostSegments = 0;                        // nor are there more threads; 0: one a processor, at most 8
};

// The processors this process may use, at most 8: a search reads memory at a
// fraction of its speed on one, and soon at all of it on a few more.
inline std::size_t searchThreads()
{
    return std::clamp<std::size_t>(usableProcessors(), 1, 8);
}

// The answer of findLast<pattern> (the highest match below `end`) for a range
// that may be hundreds of megabytes long: a camera writes the preview, and so
// its Exif block, before the raw data, so the search crosses all of it, which
// one processor reads at a fraction of the memory's speed.
//
// The top piece is searched first, on this thread alone: the section
// directory ends the file. The rest is split into segments, searched at once
// by a few threads (joined before this returns), each from its top a piece
// at a time. A segment stops once a higher one has found a match: that match
// is higher than any the lower segment holds. The highest segment's match is
// the answer.
template <auto pattern>
std::optional<std::size_t> findLastSplit(const std::uint8_t *base, std::size_t end, SearchSplit split = {})
{
    const std::size_t piece = std::max<std::size_t>(split.piece, 1);
    const std::size_t top = std::min(end, piece);
    if (const auto found = findLast<pattern>(base + (end - top), top))
        return end - top + *found;
    const std::size_t rest = end - top;
    const std::size_t most = split.mostSegments != 0 ? split.mostSegments : searchThreads();
    const std::size_t segments = std::min(most, rest / std::max<std::size_t>(split.smallestSegment, 1));
    if (segments <= 1)
        return findLast<pattern>(base, rest);

    std::vector<std::optional<std::size_t>> found(segments);
    std::atomic<std::size_t> highestFound{0}; // the highest segment with a match, plus one; 0: none yet
    const auto search = [&](std::size_t s) {
        const std::size_t low = rest / segments * s;
        const std::size_t high = s + 1 == segments ? rest : rest / segments * (s + 1);
        for (std::size_t upTo = high; upTo > low;) {
            if (highestFound.load(std::memory_order_relaxed) > s + 1)
                return;
            const std::size_t from = upTo - std::min(piece, upTo - low);
            if (const auto p = findLast<pattern>(base + from, upTo - from)) {
                found[s] = from + *p;
                std::size_t seen = highestFound.load(std::memory_order_relaxed);
                while (seen < s + 1 && !highestFound.compare_exchange_weak(seen, s + 1, std::memory_order_relaxed)) {
                }
                return;
            }
            upTo = from;
        }
    };
    // The top segment is this thread's, and so is any whose thread could
    // not be started.
    std::vector<std::thread> searchers;
    std::vector<std::size_t> leftToThisThread(1, segments - 1);
    searchers.reserve(segments - 1);
    for (std::size_t s = segments - 1; s-- > 0;) {
        try {
            searchers.emplace_back(search, s);
        } catch (const std::system_error &) {
            leftToThisThread.push_back(s);
        }
    }
    for (const std::size_t s : leftToThisThread)
        search(s);
    for (std::thread &searcher : searchers)
        searcher.join();
    for (std::size_t s = segments; s-- > 0;) {
        if (found[s])
            return found[s];
    }
    return std::nullopt;
}

// Room for the pieces of a search, reused from one to the next. It starts on
// a page boundary: the kernel copies a read from the page cache into an
// unaligned buffer at a fraction of its speed into an aligned one.
class PieceBuffer {
public:
    std::span<std::uint8_t> take(std::size_t size)
    {
        if (size > _capacity) {
            constexpr std::size_t page = 4096;
            const std::size_t rounded = (size + page - 1) / page * page;
            _bytes.reset(static_cast<std::uint8_t *>(std::aligned_alloc(page, rounded)));
            _capacity = _bytes ? rounded : 0;
            if (!_bytes)
                throw std::bad_alloc();
        }
        return {_bytes.get(), size};
    }

private:
    struct Free {
        void operator()(std::uint8_t *bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t[], Free> _bytes;
    std::size_t _capacity = 0;
};

// The bytes one candidate of `pattern` compares: its highest offset, plus one.
template <auto pattern>
constexpr std::size_t patternSpan()
{
    std::size_t span = 0;
    for (const ByteAt &b : pattern)
        span = std::max(span, b.offset + 1);
    return span;
}

// How an image read from its file is searched: a piece of this many
// candidates at a time, into a buffer that stays in the processor's cache
// while it is searched, and reused for the next piece.
inline constexpr SearchSplit filePieces{std::size_t(256) << 10, std::size_t(16) << 20, 0};

// The highest candidate p, first <= p < end, at which every byte of
// `pattern` is found in `image`; base[p + offset] must lie inside the image
// for each such p. An image in memory is searched in place (findLastSplit).
// One read from its file is searched backward from `end` a piece at a time,
// each piece read with the pattern's span less one byte beyond its last
// candidate, so that a match across two pieces is found whole: the same
// answer as a search of the whole file in memory, in memory that does not
// grow with the file. Below the top piece, the range is split into segments
// searched at once by a few threads, as findLastSplit does. nullopt too
// when a read failed (image.failure() then says why).
template <auto pattern>
std::optional<std::uint64_t> findLastIn(const FileImage &image, std::uint64_t first, std::uint64_t end,
                                        SearchSplit split = filePieces)
{
    constexpr std::size_t span = patternSpan<pattern>();
    if (end <= first)
        return std::nullopt;
    if (image.inMemory()) {
        const auto found = findLastSplit<pattern>(image.bytes().data() + first, std::size_t(end - first));
        if (!found)
            return std::nullopt;
        return first + *found;
    }
    const std::size_t piece = std::max<std::size_t>(split.piece, 1);
    std::atomic<bool> failed{false};
    // Candidates from ... upTo - 1 of [low, upTo), a piece at a time from
    // the top, into `buffer`; stops when `stop()` says a higher match is
    // known.
    const auto searchRange = [&](std::uint64_t low, std::uint64_t upTo, PieceBuffer &room,
                                 const auto &stop) -> std::optional<std::uint64_t> {
        while (upTo > low) {
            if (stop() || failed.load(std::memory_order_relaxed))
                return std::nullopt;
            const std::uint64_t from = upTo - std::min<std::uint64_t>(piece, upTo - low);
            const std::size_t candidates = std::size_t(upTo - from);
            const std::span<std::uint8_t> buffer = room.take(candidates + span - 1);
            if (!image.readInto(from, buffer)) {
                failed = true;
                return std::nullopt;
            }
            if (const auto p = findLast<pattern>(buffer.data(), candidates))
                return from + *p;
            upTo = from;
        }
        return std::nullopt;
    };
    const auto never = [] { return false; };
    // The buffer of this thread's searches, kept for its next file: a
    // piece's worth, whatever the file's size.
    thread_local PieceBuffer ownBuffer;

    const std::uint64_t top = std::min<std::uint64_t>(end - first, piece);
    if (const auto found = searchRange(end - top, end, ownBuffer, never))
        return found;
    const std::uint64_t rest = end - top - first;
    const std::size_t most = split.mostSegments != 0 ? split.mostSegments : searchThreads();
    const std::size_t segments =
        std::size_t(std::min<std::uint64_t>(most, rest / std::max<std::size_t>(split.smallestSegment, 1)));
    if (segments <= 1) {
        const auto found = searchRange(first, first + rest, ownBuffer, never);
        return failed ? std::nullopt : found;
    }

    std::vector<std::optional<std::uint64_t>> found(segments);
    std::atomic<std::size_t> highestFound{0}; // the highest segment with a match, plus one; 0: none yet
    const auto search = [&](std::size_t s, PieceBuffer &buffer) {
        const std::uint64_t low = first + rest / segments * s;
        const std::uint64_t high = s + 1 == segments ? first + rest : first + rest / segments * (s + 1);
        found[s] = searchRange(low, high, buffer,
                               [&] { return highestFound.load(std::memory_order_relaxed) > s + 1; });
        if (!found[s])
            return;
        std::size_t seen = highestFound.load(std::memory_order_relaxed);
        while (seen < s + 1 && !highestFound.compare_exchange_weak(seen, s + 1, std::memory_order_relaxed)) {
        }
    };
    std::vector<std::thread> searchers;
    std::vector<std::size_t> leftToThisThread(1, segments - 1);
    searchers.reserve(segments - 1);
    for (std::size_t s = segments - 1; s-- > 0;) {
        try {
            searchers.emplace_back([&search, s] {
                PieceBuffer buffer;
                search(s, buffer);
            });
        } catch (const std::system_error &) {
            leftToThisThread.push_back(s);
        }
    }
    for (const std::size_t s : leftToThisThread)
        search(s, ownBuffer);
    for (std::thread &searcher : searchers)
        searcher.join();
    if (failed)
        return std::nullopt;
    for (std::size_t s = segments; s-- > 0;) {
        if (found[s])
            return found[s];
    }
    return std::nullopt;
}

} // namespace x3f
