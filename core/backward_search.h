#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace x3f {

// The highest p below `end` at which `matchAt(base + p)` is nonzero.
// `matchAt` must read only a fixed few bytes from its argument (all of them
// inside the caller's bytes for every p < end) and be branch-free, made of
// byte comparisons joined with `&`: the candidates are screened a block at a
// time with it, a loop the compiler turns into vector compares, so that the
// search runs at close to memory speed whatever the bytes; only a block that
// holds a match is looked at one candidate at a time, from its top.
//
// `mayMatchAt`, of the same kind, is a cheaper test that every match passes
// (two of the bytes, say): a block is screened with it first, and with
// `matchAt` only when some candidate passes it.
template <typename MayMatchAt, typename MatchAt>
std::optional<std::size_t> findLast(const std::uint8_t *base, std::size_t end, MayMatchAt mayMatchAt, MatchAt matchAt)
{
    constexpr std::size_t block = 64;
    const auto anyIn = [base](std::size_t low, auto test) {
        const std::uint8_t *candidates = base + low;
        std::uint8_t seen = 0;
        for (std::size_t i = 0; i < block; ++i)
            seen |= test(candidates + i);
        return seen != 0;
    };
    while (end >= block) {
        const std::size_t low = end - block;
        if (anyIn(low, mayMatchAt) && anyIn(low, matchAt)) {
            for (std::size_t p = end; p-- > low;) {
                if (matchAt(base + p))
                    return p;
            }
        }
        end = low;
    }
    for (std::size_t p = end; p-- > 0;) {
        if (matchAt(base + p))
            return p;
    }
    return std::nullopt;
}

template <typename MatchAt>
std::optional<std::size_t> findLast(const std::uint8_t *base, std::size_t end, MatchAt matchAt)
{
    return findLast(base, end, matchAt, matchAt);
}

} // namespace x3f
