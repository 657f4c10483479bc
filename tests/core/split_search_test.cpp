#include "core/split_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace x3f {
namespace {

// Small pieces and segments, so that a few thousand bytes cross every kind
// of boundary: the top piece, the segments, the pieces inside them.
constexpr SearchSplit smallSplit{100, 300, 4};

const auto screen = [](const std::uint8_t *p) { return static_cast<std::uint8_t>(p[0] == 'A'); };
const auto match = [](const std::uint8_t *p) { return static_cast<std::uint8_t>((p[0] == 'A') & (p[1] == 'B')); };

std::optional<std::size_t> highestByHand(const std::vector<std::uint8_t> &bytes)
{
    for (std::size_t p = bytes.size() - 1; p-- > 0;) {
        if (bytes[p] == 'A' && bytes[p + 1] == 'B')
            return p;
    }
    return std::nullopt;
}

TEST(SplitSearch, GivesTheHighestMatchWhereverTheMatchesLie)
{
    // Near misses ("AA") everywhere, and matches at the positions of each
    // case: one in every place, two in different segments (the higher must
    // win even though the lower segment's thread may finish first), two in
    // one segment, and none.
    constexpr std::size_t length = 1400; // top piece, then four segments of 325
    std::vector<std::vector<std::size_t>> cases{{}, {0, 1300}, {5, 400}, {320, 330}, {640, 700}, {10, 20, 30}};
    for (std::size_t at = 0; at + 1 < length; ++at)
        cases.push_back({at});
    for (std::size_t at = 0; at + 1 < length; at += 7)
        cases.push_back({at / 3, at});
    for (const auto &positions : cases) {
        std::vector<std::uint8_t> bytes(length, 'A');
        for (const std::size_t at : positions)
            bytes[at + 1] = 'B';
        const auto expected = highestByHand(bytes);
        const std::size_t candidates = length - 1;
        ASSERT_EQ(findLastSplit(bytes.data(), candidates, screen, match, smallSplit), expected)
            << positions.size() << " matches, the last at " << (positions.empty() ? 0 : positions.back());
        ASSERT_EQ(findLastSplit(bytes.data(), candidates, match, smallSplit), expected);
    }
}

TEST(SplitSearch, SearchesShortRangesWhole)
{
    // Shorter than the top piece, or too short to split: one search.
    for (const std::size_t length : {2, 50, 101, 350, 700}) {
        std::vector<std::uint8_t> bytes(length, 'A');
        bytes[1] = 'B';
        EXPECT_EQ(findLastSplit(bytes.data(), length - 1, screen, match, smallSplit), std::optional<std::size_t>(0))
            << length;
    }
    const std::uint8_t none[1] = {'A'};
    EXPECT_EQ(findLastSplit(none, 0, screen, match, smallSplit), std::nullopt);
}

} // namespace
} // namespace x3f
