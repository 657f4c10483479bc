#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace x3f {

// One compared byte of a signature: `value` at `offset` from its start.
struct ByteAt {
    std::size_t offset;
    std::uint8_t value;
};

namespace backward_search {

// Vectors of candidates, in GCC's and Clang's vector extensions: plain
// SSE2 on x86-64, NEON on ARM, pairs of words where there is neither.
typedef std::uint8_t Lanes16 __attribute__((vector_size(16)));
typedef std::uint8_t Lanes32 __attribute__((vector_size(32)));
template <std::size_t width>
using Lanes = std::conditional_t<width == 16, Lanes16, Lanes32>;

// The highest p < end at which every byte of `pattern` is found, one
// candidate at a time.
template <auto pattern>
std::optional<std::size_t> scanLast(const std::uint8_t *base, std::size_t end)
{
    for (std::size_t p = end; p-- > 0;) {
        bool all = true;
        for (const ByteAt &b : pattern)
            all = all && base[p + b.offset] == b.value;
        if (all)
            return p;
    }
    return std::nullopt;
}

// The same answer, `width` candidates to a vector: each compared byte is
// loaded for all of them at once and compared, and the results are joined
// with `&`; only the one chunk that holds the match is looked at again, a
// candidate at a time from its top.
//
// A chunk is screened first by two of the compared bytes, the first and
// the last: in a camera's data hardly a chunk passes, and the rest of its
// bytes are then never compared, which halves the work. Where chunks keep
// passing the screen without a match (near misses, or bytes made to pass
// it), the screen only adds to the work, so it is left off for a while:
// passes are counted up, and chunks it stops counted down, so that no input
// costs much more than comparing every byte of every chunk.
//
// Always inlined, so that a caller compiled for a wider instruction set
// compiles the vectors with it.
template <std::size_t width, auto pattern>
[[gnu::always_inline]] inline std::optional<std::size_t> findLastBy(const std::uint8_t *base, std::size_t end)
{
    using Vector = Lanes<width>;
    constexpr std::size_t count = pattern.size();
    // Four vectors a turn: one test of their joined results, not four.
    constexpr std::size_t chunk = 4 * width;
    constexpr bool screened = count > 2;
    constexpr std::size_t passesBeforeLeftOff = 4;
    constexpr std::size_t chunksLeftOff = 256;
    Vector wanted[count];
    for (std::size_t k = 0; k < count; ++k)
        wanted[k] = Vector{} + pattern[k].value;
    const auto anyOf = [](const Vector &found) {
        std::uint64_t words[width / 8];
        std::memcpy(words, &found, width);
        std::uint64_t any = 0;
        for (const std::uint64_t word : words)
            any |= word;
        return any != 0;
    };
    std::size_t passes = 0;   // screened chunks that passed without a match, less those it stopped
    std::size_t leftOff = 0;  // chunks still to compare without the screen
    while (end >= chunk) {
        const std::size_t low = end - chunk;
        if (screened && leftOff == 0) {
            Vector found{};
#pragma GCC unroll 4
            for (std::size_t v = 0; v < chunk; v += width) {
                Vector first, last;
                std::memcpy(&first, base + low + v + pattern[0].offset, width);
                std::memcpy(&last, base + low + v + pattern[count - 1].offset, width);
                found |= reinterpret_cast<Vector>(first == wanted[0]) & reinterpret_cast<Vector>(last == wanted[count - 1]);
            }
            if (!anyOf(found)) {
                passes -= passes != 0;
                end = low;
                continue;
            }
        } else if (leftOff != 0) {
            --leftOff;
        }
        Vector found{};
#pragma GCC unroll 4
        for (std::size_t v = 0; v < chunk; v += width) {
            Vector all = ~Vector{};
#pragma GCC unroll 16
            for (std::size_t k = 0; k < count; ++k) {
                // Candidates low + v ... low + v + width - 1 < end: each
                // load stays inside the bytes every candidate may read.
                Vector bytes;
                std::memcpy(&bytes, base + low + v + pattern[k].offset, width);
                all &= reinterpret_cast<Vector>(bytes == wanted[k]);
            }
            found |= all;
        }
        if (anyOf(found))
            return *scanLast<pattern>(base + low, chunk) + low;
        if (screened && leftOff == 0 && ++passes >= passesBeforeLeftOff) {
            passes = 0;
            leftOff = chunksLeftOff;
        }
        end = low;
    }
    return scanLast<pattern>(base, end);
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__AVX2__)
template <auto pattern>
[[gnu::target("avx2")]] std::optional<std::size_t> findLastAvx2(const std::uint8_t *base, std::size_t end)
{
    return findLastBy<32, pattern>(base, end);
}
#endif

} // namespace backward_search

// The highest p below `end` at which every byte of `pattern` is found: the
// answer of a byte-at-a-time scan from the top, at close to the speed of
// memory whatever the bytes. base[p + offset] must lie inside the caller's
// bytes for every p < end and every offset of the pattern; nothing else is
// read. Vectors of 16 candidates on any processor, of 32 where it has
// AVX2.
template <auto pattern>
std::optional<std::size_t> findLast(const std::uint8_t *base, std::size_t end)
{
#if defined(__AVX2__)
    return backward_search::findLastBy<32, pattern>(base, end);
#else
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2"))
        return backward_search::findLastAvx2<pattern>(base, end);
#endif
    return backward_search::findLastBy<16, pattern>(base, end);
#endif
}

} // namespace x3f
