#include "core/file_image.h"
#include "tests/support/piece_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>

namespace x3f {
namespace {

// The byte at offset n is n + 1, so a wrong offset or byte order shows in the value read.
FileImage eightBytes()
{
    return FileImage({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
}

TEST(FileImage, ReadsEachByteOrder)
{
    const FileImage image = eightBytes();
    EXPECT_EQ(image.readU32LE(0), 0x04030201u);
    EXPECT_EQ(image.readU32BE(0), 0x01020304u);
    EXPECT_EQ(image.readU16BE(6), 0x0708u);
    EXPECT_EQ(image.readU32LE(4), 0x08070605u);
}

TEST(FileImage, RefusesEveryReadThatRunsOffTheEnd)
{
    const FileImage image = eightBytes();
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    struct Case { std::uint64_t offset; std::uint64_t size; bool fits; };
    // An empty block fits at offset 8, the end, but not at 9. In rows such as {max - 3, 4} the
    // 64-bit sum of offset and size wraps to 0, so a check that compared the sum with the length
    // would accept them.
    const Case cases[] = {
        {4, 4, true},   {5, 4, false},           {8, 0, true},     {9, 0, false},
        {0, 8, true},   {0, 9, false},           {max, 1, false},  {1, max, false},
        {max - 3, 4, false}, {(1ull << 32) - 1, 4, false}, {max, max, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(image.hasBytes(c.offset, c.size), c.fits) << c.offset << "+" << c.size;
        EXPECT_EQ(image.block(c.offset, c.size).has_value(), c.fits) << c.offset << "+" << c.size;
    }
    EXPECT_FALSE(image.readU32LE(5));
    EXPECT_FALSE(image.readU16BE(7));
    // max - 1 plus the four bytes wraps to 2, which would look like a place inside the image.
    EXPECT_FALSE(image.readU32BE(max - 1));
}

TEST(FileImage, OverwriteOutsideTheImageChangesNothing)
{
    FileImage image = eightBytes();
    const std::uint8_t patch[] = {0xAA, 0xBB};
    // Byte 7 exists and byte 8 does not: the patch has to be refused whole, without its first byte
    // being written.
    EXPECT_FALSE(image.overwrite(7, patch));
    EXPECT_EQ(image.readU32LE(4), 0x08070605u);
    EXPECT_TRUE(image.overwrite(6, patch));
    EXPECT_EQ(image.readU16BE(6), 0xAABBu);
    EXPECT_EQ(image.length(), 8u);
}

TEST(FileImage, ACopyIsIndependentAndAMoveLeavesAnEmptyImage)
{
    FileImage image = eightBytes();
    const FileImage copy = image;
    const std::uint8_t patch[] = {0xAA};
    ASSERT_TRUE(image.overwrite(0, patch));
    EXPECT_EQ(copy.readU16BE(0), 0x0102u);
    const FileImage moved = std::move(image);
    EXPECT_EQ(moved.readU16BE(0), 0xAA02u);
    EXPECT_EQ(image.length(), 0u);
    EXPECT_FALSE(image.readU16BE(0));
}

TEST(FileImage, TakesOverABufferItAllocated)
{
    // One size lies below the alignment and one above it; the aligned start is required of the
    // larger one.
    for (const std::size_t size : {std::size_t(5), FileImage::hugeAlignment + 3}) {
        FileImage::Buffer buffer = FileImage::allocate(size);
        ASSERT_NE(buffer, nullptr);
        if (size >= FileImage::hugeAlignment) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.get()) % FileImage::hugeAlignment, 0u);
        }
        buffer[size - 1] = 0x7F;
        const FileImage image(std::move(buffer), size);
        EXPECT_EQ(image.length(), size);
        EXPECT_EQ(image.bytes()[size - 1], 0x7F);
        EXPECT_FALSE(image.block(size - 1, 2));
    }
}

TEST(FileImage, TheNextFileOfAThreadIsReadIntoTheBufferTheLastOneReleased)
{
    // Fresh memory costs a page fault and the zeroing of each page; a kept
    // buffer is given again as it was, never zeroed.
    constexpr std::size_t large = 3 * FileImage::hugeAlignment + 5;
    struct Case {
        const char *name;
        std::size_t first;
        std::size_t next;
        bool sameBuffer;
    };
    // `large` is three times hugeAlignment and 5 bytes, so rounding up gives four times: the last
    // row asks for exactly that and still expects the same buffer.
    const Case cases[] = {
        {"the same size", large, large, true},
        {"a smaller file", large, large - FileImage::hugeAlignment, true},
        {"as much as the rounded size", large, 4 * FileImage::hugeAlignment, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t *first = nullptr;
        {
            FileImage::Buffer buffer = FileImage::allocate(c.first);
            ASSERT_NE(buffer, nullptr);
            // The address outlives the buffer; it is compared later, not read through.
            first = buffer.get();
            buffer[0] = 0xA5;
            buffer[c.first - 1] = 0x5A;
        }
        FileImage::Buffer next = FileImage::allocate(c.next);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next.get() == first, c.sameBuffer);
        EXPECT_GE(next.get_deleter().capacity, c.next);
        if (c.sameBuffer) {
            EXPECT_EQ(next[0], 0xA5);
            // In the smaller-file row this index lies past c.next but inside the kept buffer,
            // whose capacity did not shrink.
            EXPECT_EQ(next[c.first - 1], 0x5A);
        }
    }

    // Another thread has a kept buffer of its own, or none.
    std::uint8_t *kept = nullptr;
    {
        FileImage::Buffer buffer = FileImage::allocate(large);
        ASSERT_NE(buffer, nullptr);
        kept = buffer.get();
    }
    std::uint8_t *otherThreads = nullptr;
    // The temporary buffer is released inside the thread, and join() has to come before the
    // address is compared.
    std::thread([&] { otherThreads = FileImage::allocate(large).get(); }).join();
    EXPECT_NE(otherThreads, kept);
    EXPECT_EQ(FileImage::allocate(large).get(), kept);
}

// An image that outlives its thread's kept buffer, as one with static
// storage does at exit: a thread_local made before the buffer is first
// used, and so destroyed after it. Its bytes, and a buffer asked for then,
// must not go to the buffer that is gone (the sanitizers' build sees any
// use of it, and a leak of the bytes).
TEST(FileImage, AnImageThatOutlivesItsThreadsKeptBufferIsFreedAll)
{
    EXPECT_EXIT(
        {
            std::thread([] {
                constexpr std::size_t large = 3 * FileImage::hugeAlignment + 5;
                struct Late {
                    FileImage image;
                    ~Late()
                    {
                        FileImage::Buffer more = FileImage::allocate(large);
                        if (more)
                            more[large - 1] = 1;
                    }
                };
                thread_local Late late;
                FileImage::Buffer first = FileImage::allocate(large);
                FileImage::Buffer second = FileImage::allocate(large);
                if (!first || !second)
                    std::_Exit(2);
                first.reset(); // kept for the thread's next file
                late.image = FileImage(std::move(second), large);
            }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FileImage, ABufferLargerThanTheFileKeepsItsLengthToTheFile)
{
    // A kept buffer larger than the next file: the image is as long as the
    // file, and nothing of the larger file before it can be read.
    {
        FileImage::Buffer buffer = FileImage::allocate(3 * FileImage::hugeAlignment);
        ASSERT_NE(buffer, nullptr);
        std::fill_n(buffer.get(), 3 * FileImage::hugeAlignment, std::uint8_t(0xEE));
    }
    const std::size_t size = FileImage::hugeAlignment + 1;
    FileImage::Buffer buffer = FileImage::allocate(size);
    ASSERT_NE(buffer, nullptr);
    const FileImage image(std::move(buffer), size);
    EXPECT_EQ(image.length(), size);
    EXPECT_FALSE(image.block(size, 1));
    // The first byte of this pair is the file's last; the second would come from the old content.
    EXPECT_FALSE(image.readU16BE(size - 1));
}

std::vector<std::uint8_t> numbered(std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = std::uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST(FileImage, AnImageReadFromItsFileGivesTheBytesOfOneInMemoryAPieceAtATime)
{
    const std::size_t length = 3 * FileImage::windowSize + 123;
    const std::vector<std::uint8_t> bytes = numbered(length);
    const FileImage whole(bytes);
    const auto [image, source] = testing::PieceSource::imageAndSource(bytes);
    EXPECT_FALSE(image.inMemory());
    EXPECT_TRUE(image.bytes().empty());
    EXPECT_EQ(image.length(), length);
    // Blocks at every place around the pieces' edges and the end, each the
    // bytes the image in memory gives, or refused as it refuses them.
    for (const std::uint64_t at : {std::uint64_t(0), std::uint64_t(4095), std::uint64_t(FileImage::windowSize - 3),
                                   std::uint64_t(2 * FileImage::windowSize + 4094), std::uint64_t(length - 12),
                                   std::uint64_t(length - 1), std::uint64_t(length)}) {
        for (const std::uint64_t size : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(12),
                                         std::uint64_t(FileImage::windowSize + 5)}) {
            const auto expected = whole.block(at, size);
            const auto got = image.block(at, size);
            ASSERT_EQ(got.has_value(), expected.has_value()) << at << "+" << size;
            if (expected) {
                EXPECT_TRUE(std::equal(got->begin(), got->end(), expected->begin(), expected->end()))
                    << at << "+" << size;
            }
            EXPECT_EQ(image.readU32LE(at), whole.readU32LE(at)) << at;
            EXPECT_EQ(image.readU16BE(at), whole.readU16BE(at)) << at;
        }
    }
    EXPECT_LE(source->largestRead.load(), FileImage::windowSize + 5);

    // The entries of a table read one after another come from one piece.
    const auto [fresh, freshSource] = testing::PieceSource::imageAndSource(bytes);
    for (std::uint64_t at = 8192; at + 12 <= 8192 + 4000; at += 12)
        ASSERT_TRUE(fresh.block(at, 12));
    EXPECT_EQ(freshSource->reads.load(), 1u);
    EXPECT_FALSE(image.failure().known());
}

TEST(FileImage, AnImageReadFromItsFileTakesAnOverwriteAndItsCopyHasItToo)
{
    const std::size_t length = 2 * FileImage::windowSize;
    const auto [image, source] = testing::PieceSource::imageAndSource(numbered(length));
    FileImage patched = image;
    const std::uint64_t at = FileImage::windowSize - 2; // across two pieces
    ASSERT_TRUE(patched.block(at - 100, 8)); // a piece held before the overwrite takes it too
    const std::uint8_t patch[] = {0xAA, 0xBB, 0xCC, 0xDD};
    ASSERT_TRUE(patched.overwrite(at, patch));
    EXPECT_FALSE(patched.overwrite(length - 2, patch));
    EXPECT_EQ(patched.readU32BE(at), 0xAABBCCDDu);
    EXPECT_EQ(patched.readU16BE(at - 1), std::uint16_t(numbered(length)[at - 1] << 8 | 0xAA));
    std::vector<std::uint8_t> read(16);
    ASSERT_TRUE(patched.readInto(at - 6, read));
    EXPECT_EQ(read[6], 0xAA);
    EXPECT_EQ(read[9], 0xDD);
    EXPECT_EQ(read[10], numbered(length)[at + 4]);
    const FileImage copy = patched;
    EXPECT_EQ(copy.readU32BE(at), 0xAABBCCDDu);
    // The image it was copied from, and the file, keep their bytes.
    EXPECT_EQ(image.readU32BE(at), FileImage(numbered(length)).readU32BE(at));
}

TEST(FileImage, AFailedReadFromTheFileIsRefusedAndSaysWhy)
{
    const std::size_t length = 2 * FileImage::windowSize;
    const auto [image, source] = testing::PieceSource::imageAndSource(numbered(length));
    source->failFrom = FileImage::windowSize;
    EXPECT_TRUE(image.block(10, 4));
    EXPECT_FALSE(image.failure().known());
    EXPECT_FALSE(image.block(length - 4, 4));
    EXPECT_FALSE(image.readU32LE(length - 4));
    std::vector<std::uint8_t> read(8);
    EXPECT_FALSE(image.readInto(length - 8, read));
    EXPECT_EQ(image.failure(), FailureCause::at(FailureCause::Step::Read, 5));
}

} // namespace
} // namespace x3f
