#pragma once

#include "core/backward_search.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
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

// The processors, at most 8: a search reads memory at a fraction of its speed
// on one, and soon at all of it on a few more.
inline std::size_t searchThreads()
{
    static const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return threads;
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

} // namespace x3f
