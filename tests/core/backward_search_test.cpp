#include "core/backward_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace x3f {
namespace {

TEST(BackwardSearch, FindsTheHighestMatchWhereverItLiesAgainstTheBlocks)
{
    // A two-byte pattern "AB", screened by its first byte alone: every
    // candidate position and every length around the 64-candidate blocks,
    // with near misses ("AA", "A" at the end) everywhere else.
    const auto screen = [](const std::uint8_t *p) { return static_cast<std::uint8_t>(p[0] == 'A'); };
    const auto match = [](const std::uint8_t *p) { return static_cast<std::uint8_t>((p[0] == 'A') & (p[1] == 'B')); };
    for (std::size_t length = 1; length <= 200; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::vector<std::uint8_t> bytes(length, 'A');
            if (at + 2 <= length)
                bytes[at + 1] = 'B';
            const std::size_t candidates = length - 1;
            std::optional<std::size_t> expected;
            for (std::size_t p = candidates; p-- > 0;) {
                if (bytes[p] == 'A' && bytes[p + 1] == 'B') {
                    expected = p;
                    break;
                }
            }
            ASSERT_EQ(findLast(bytes.data(), candidates, screen, match), expected) << length << " " << at;
            ASSERT_EQ(findLast(bytes.data(), candidates, match), expected) << length << " " << at;
        }
    }
}

} // namespace
} // namespace x3f
