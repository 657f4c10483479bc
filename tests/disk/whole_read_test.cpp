#include "disk/whole_read.h"

#include "disk/unique_fd.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;

// Pieces of at least 64 KiB on 4 KiB boundaries, so that a file of a few
// hundred KiB is read in several, the last one short.
constexpr std::size_t piece = std::size_t(64) << 10;
constexpr std::size_t alignment = 4096;

std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 7;
    for (auto &b : bytes) {
        state = state * 1103515245u + 12345u;
        b = std::uint8_t(state >> 16);
    }
    return bytes;
}

TEST(WholeRead, ReadsEveryByteInPlaceWhateverThePieces)
{
    ScratchHome scratch;
    const fs::path path = scratch.photos() / "file";
    // One piece, pieces that end on a boundary, a short last piece, more
    // than the most pieces.
    for (const std::size_t size : {std::size_t(1000), 2 * piece, 3 * piece + 13, 4 * piece + alignment, 9 * piece + 1}) {
        SCOPED_TRACE(size);
        const auto bytes = pattern(size);
        testing::writeBytes(path, bytes);
        const disk::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        std::vector<std::uint8_t> into(size + 1, 0xEE);
        const disk::WholeRead read = disk::readWhole(fd.get(), into.data(), size, alignment, piece);
        EXPECT_TRUE(read);
        EXPECT_EQ(into.back(), 0xEE) << "wrote past the size";
        into.pop_back();
        EXPECT_EQ(into, bytes);
    }
}

TEST(WholeRead, TellsAFileShorterThanAskedAndAFailedRead)
{
    ScratchHome scratch;
    const fs::path path = scratch.photos() / "file";
    const std::size_t size = 4 * piece;
    testing::writeBytes(path, pattern(size - 1)); // shrunk by a byte since its size was taken
    std::vector<std::uint8_t> into(size);
    {
        const disk::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        const disk::WholeRead read = disk::readWhole(fd.get(), into.data(), size, alignment, piece);
        EXPECT_FALSE(read);
        EXPECT_TRUE(read.shorter);
        EXPECT_EQ(read.error, 0);
    }
    {
        const disk::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        const disk::WholeRead read = disk::readWhole(fd.get(), into.data(), size, alignment, piece);
        EXPECT_FALSE(read);
        EXPECT_FALSE(read.shorter);
        EXPECT_EQ(read.error, EBADF);
    }
}

} // namespace
} // namespace x3f
