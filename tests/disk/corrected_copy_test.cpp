#include "disk/corrected_copy.h"

#include "disk/unique_fd.h"
#include "tests/disk/scratch_volume.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::ReadStamp;
using disk::UniqueFd;
using testing::ScratchHome;

// Larger than the comparison's 1 MiB pieces, and not a whole number of
// pages, so that the last piece and the last block are partial.
constexpr std::size_t fileBytes = (std::size_t(3) << 20) + 4099;
constexpr ChangedRange timeRange{(std::uint64_t(1) << 20) + 5, 22};

std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto &b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 16);
    }
    return bytes;
}

// `bytes` with `range` taken from `from`.
std::vector<std::uint8_t> withRange(std::vector<std::uint8_t> bytes, const std::vector<std::uint8_t> &from,
                                    ChangedRange range)
{
    std::copy_n(from.begin() + std::ptrdiff_t(range.offset), range.length, bytes.begin() + std::ptrdiff_t(range.offset));
    return bytes;
}

bool sameChangeTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes `bytes` over the file at `path` until its change time differs from
// `before`: a change in the same clock tick as the last one would not show,
// and the test is about one that does.
bool changeVisibly(const fs::path &path, const std::vector<std::uint8_t> &bytes, const timespec &before)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        testing::writeBytes(path, bytes);
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0)
            return false;
        if (!sameChangeTime(now.st_ctim, before))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(CorrectedCopy, HoldsExactlyTheCorrectedBytesAndUsesTheKernelCopyOnlyForAnUnchangedFile)
{
    // `read` is the file as it was read, `corrected` what the correction
    // makes of it. A probe differs from the file outside the changed range
    // too (which the converter never asks for): a copy that holds the
    // file's byte there was made by the kernel, one that holds the probe's
    // was written in full.
    const std::vector<std::uint8_t> read = noise(fileBytes, 1);
    std::vector<std::uint8_t> corrected = read;
    const auto digits = noise(timeRange.length, 2);
    std::copy(digits.begin(), digits.end(), corrected.begin() + std::ptrdiff_t(timeRange.offset));
    std::vector<std::uint8_t> probe = corrected;
    probe.front() ^= 0xFF;
    probe.back() ^= 0xFF;

    enum class Change { None, SameSize, Grown, Shrunk };
    enum class Expect { KernelCopy, WrittenInFull };
    struct Case {
        const char *name;
        bool settled;
        Change change;
        bool withStamp;
        ChangedRange range;
        const std::vector<std::uint8_t> *bytes;
        Expect expect;
    };
    const Case cases[] = {
        {"unchanged, settled", true, Change::None, true, timeRange, &corrected, Expect::KernelCopy},
        {"unchanged, settled, probed", true, Change::None, true, timeRange, &probe, Expect::KernelCopy},
        {"unchanged, unsettled", false, Change::None, true, timeRange, &corrected, Expect::KernelCopy},
        {"unchanged, unsettled, probed: the comparison sees it", false, Change::None, true, timeRange, &probe,
         Expect::WrittenInFull},
        {"rewritten since, settled", true, Change::SameSize, true, timeRange, &corrected, Expect::WrittenInFull},
        {"rewritten since, unsettled", false, Change::SameSize, true, timeRange, &corrected, Expect::WrittenInFull},
        {"grown since", true, Change::Grown, true, timeRange, &corrected, Expect::WrittenInFull},
        {"shrunk since", true, Change::Shrunk, true, timeRange, &corrected, Expect::WrittenInFull},
        {"no stamp", true, Change::None, false, timeRange, &probe, Expect::WrittenInFull},
        {"range past the end", true, Change::None, true, ChangedRange{fileBytes - 10, 22}, &probe,
         Expect::WrittenInFull},
        {"range of a length that wraps", true, Change::None, true, ChangedRange{10, ~std::uint64_t(0) - 5}, &probe,
         Expect::WrittenInFull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        fs::create_directories(scratch.photos());
        const fs::path path = scratch.photos() / "IMG0001.X3F";
        testing::writeBytes(path, read);
        const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(in);
        std::optional<ReadStamp> stamp = disk::stampBeforeReading(
            in.get(), c.settled ? std::chrono::nanoseconds::zero() : std::chrono::nanoseconds(std::chrono::hours(1)));
        ASSERT_TRUE(stamp);
        ASSERT_EQ(stamp->settled, c.settled);
        const timespec stampedChange = stamp->changed;
        if (!c.withStamp)
            stamp.reset();

        std::vector<std::uint8_t> changed = noise(fileBytes, 3);
        if (c.change == Change::Grown)
            changed.push_back(0);
        if (c.change == Change::Shrunk)
            changed.pop_back();
        if (c.change != Change::None) {
            ASSERT_TRUE(changeVisibly(path, changed, stampedChange));
        }

        const fs::path copy = scratch.photos() / "copy";
        const UniqueFd out(::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(out);
        ASSERT_TRUE(disk::writeCopyHolding(in.get(), stamp, out.get(), *c.bytes, c.range));

        const std::vector<std::uint8_t> expected =
            c.expect == Expect::WrittenInFull ? *c.bytes : withRange(read, *c.bytes, c.range);
        EXPECT_TRUE(testing::readBytes(copy) == expected);
    }
}

TEST(CorrectedCopy, AChangeMadeLessThanTheUnsettledTimeAgoLeavesTheStampUnsettled)
{
    ScratchHome scratch;
    fs::create_directories(scratch.photos());
    const fs::path path = scratch.photos() / "IMG0001.X3F";
    testing::writeBytes(path, noise(64, 1));
    const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(in);
    const auto fresh = disk::stampBeforeReading(in.get(), disk::unsettledChange);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->settled);
    EXPECT_EQ(fresh->size, 64);

    // The same file, asked with no unsettled time at all: its change is
    // in the past.
    const auto asked = disk::stampBeforeReading(in.get(), std::chrono::nanoseconds::zero());
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->settled);
    EXPECT_TRUE(sameChangeTime(asked->changed, fresh->changed));
}

TEST(CorrectedCopy, AFileTooLargeToCompareIsWaitedForUntilItsChangeIsSettled)
{
    // Just changed, on a local file system: a small file's stamp stays
    // unsettled (its copy is compared); a large one's is taken again once
    // settled, with the change time the file has.
    struct Case {
        const char *name;
        off_t size;
        bool settled;
    };
    const Case cases[] = {
        {"small", 64, false},
        {"just below the size waited for", disk::smallestFileWaitedFor - 1, false},
        {"large", disk::smallestFileWaitedFor, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path folder = scratch.root() / "volume";
        const testing::ScratchVolume volume = testing::ScratchVolume::tmpfs(folder, "size=1m,mode=0755");
        if (!volume.mounted())
            GTEST_SKIP() << volume.error();
        const fs::path path = folder / "IMG0001.X3F";
        testing::writeBytes(path, noise(64, 1));
        const UniqueFd in(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(in);
        ASSERT_EQ(::ftruncate(in.get(), c.size), 0); // sparse: no room needed
        const auto stamp = disk::stampBeforeReading(in.get());
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->settled, c.settled);
        struct stat status {};
        ASSERT_EQ(::fstat(in.get(), &status), 0);
        EXPECT_TRUE(sameChangeTime(stamp->changed, status.st_ctim));
        EXPECT_EQ(stamp->size, c.size);
    }
}

TEST(CorrectedCopy, TheUnsettledTimeIsShortOnlyWhereTheFileSystemTicksFast)
{
    // A file changed 200 ms ago: settled on a local file system with fine
    // times, not on a camera card, whose times are whole seconds, nor behind
    // FUSE, where a daemon keeps them.
    struct Case {
        const char *name;
        bool card;
        bool settled;
    };
    const Case cases[] = {
        {"a tmpfs", false, true},
        {"a FAT card", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path folder = scratch.root() / "volume";
        const testing::ScratchVolume volume = c.card
            ? testing::ScratchVolume::fatCard(scratch.root() / "card.img", folder)
            : testing::ScratchVolume::tmpfs(folder, "size=1m,mode=0755");
        if (!volume.mounted())
            GTEST_SKIP() << volume.error();
        const fs::path path = folder / "IMG0001.X3F";
        testing::writeBytes(path, noise(64, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(in);
        struct stat status {};
        ASSERT_EQ(::fstat(in.get(), &status), 0);
        if (!c.card) {
            ASSERT_NE(status.st_ctim.tv_nsec, 0) << "one in a billion: a tmpfs change on a whole second";
        }
        const auto stamp = disk::stampBeforeReading(in.get());
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->settled, c.settled);
    }
}

} // namespace
} // namespace x3f
