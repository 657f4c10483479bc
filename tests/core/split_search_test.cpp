#include "core/split_search.h"
#include "tests/support/piece_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace x3f {
namespace {

// Small pieces and segments, so that a few thousand bytes cross every kind
// of boundary: the top piece, the segments, the pieces inside them.
constexpr SearchSplit smallSplit{100, 300, 4};

constexpr std::array<ByteAt, 2> ab{{{0, 'A'}, {1, 'B'}}};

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
        ASSERT_EQ(findLastSplit<ab>(bytes.data(), candidates, smallSplit), expected)
            << positions.size() << " matches, the last at " << (positions.empty() ? 0 : positions.back());
        // The same bytes read from a file, in pieces of 100 and segments of
        // four threads, each piece read with one byte beyond it: never more.
        const auto [image, source] = testing::PieceSource::imageAndSource(bytes);
        ASSERT_EQ(findLastIn<ab>(image, 0, candidates, smallSplit), expected)
            << "read in pieces: " << positions.size() << " matches, the last at "
            << (positions.empty() ? 0 : positions.back());
        ASSERT_LE(source->largestRead.load(), smallSplit.piece + 1);
        // From a first candidate other than 0, as the directory's search
        // begins at 1.
        const std::optional<std::uint64_t> fromOne = expected && *expected >= 1 ? expected : std::nullopt;
        ASSERT_EQ(findLastIn<ab>(testing::PieceSource::imageOf(bytes), 1, candidates, smallSplit), fromOne);
    }
}

TEST(SplitSearch, AFailedReadFindsNothingAndTheImageSaysWhy)
{
    // A match below the failed piece would be an answer of bytes the
    // search could not all read.
    constexpr std::size_t length = 1400;
    std::vector<std::uint8_t> bytes(length, 'A');
    bytes[11] = 'B';
    for (const std::uint64_t failFrom : {std::uint64_t(1399), std::uint64_t(700), std::uint64_t(50)}) {
        const auto [image, source] = testing::PieceSource::imageAndSource(bytes);
        source->failFrom = failFrom;
        EXPECT_EQ(findLastIn<ab>(image, 0, length - 1, smallSplit), std::nullopt) << failFrom;
        EXPECT_EQ(image.failure().step, FailureCause::Step::Read) << failFrom;
    }
}

TEST(SplitSearch, SearchesShortRangesWhole)
{
    // Shorter than the top piece, or too short to split: one search.
    for (const std::size_t length : {2, 50, 101, 350, 700}) {
        std::vector<std::uint8_t> bytes(length, 'A');
        bytes[1] = 'B';
        EXPECT_EQ(findLastSplit<ab>(bytes.data(), length - 1, smallSplit), std::optional<std::size_t>(0))
            << length;
    }
    const std::uint8_t none[1] = {'A'};
    EXPECT_EQ(findLastSplit<ab>(none, 0, smallSplit), std::nullopt);
}

} // namespace
} // namespace x3f
