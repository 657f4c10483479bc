/*
 * Checks where the preview's JPEG data is found from a known directory offset, and when it is
 * refused. A fixture is built, one field of it may be spoiled, and previewOf() hands the bytes to
 * findJpegPreview() with the offset the fixture recorded. The search for the directory thus plays
 * no part in the outcome.
 */
#include "core/jpeg_preview.h"
#include "core/property_list.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace x3f {
namespace {

using testing::X3FBuilder;
using testing::X3FFile;

// Indexing is unchecked, so `at` + 3 must lie inside the vector.
void setLe32(std::vector<std::uint8_t> &bytes, std::uint64_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * i));
}

// The preview's entry is the directory's first.
std::uint64_t previewEntry(const X3FFile &file) { return file.layout.directoryOffset + 12; }

std::optional<ByteRange> previewOf(const X3FFile &file)
{
    // Made anew for each call, so that it is built from the bytes as the case has spoiled them.
    const FileImage image(file.bytes);
    return findJpegPreview(image, file.layout.directoryOffset);
}

TEST(JpegPreview, IsTheImageSectionsJpegData)
{
    for (const X3FBuilder &builder : {X3FBuilder(), X3FBuilder::fromCamera(), X3FBuilder::ofGeneration(0x00030000),
                                      X3FBuilder::ofGeneration(0x00040002)}) {
        const X3FFile file = builder.build();
        const auto range = previewOf(file);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->offset, file.layout.jpegOffset);
        // The section's length counts its padding to a word.
        EXPECT_GE(range->length, file.layout.jpegLength);
        // Padding to a four-byte word adds at most three bytes: JPEG data of 1001 bytes may be
        // reported as 1004, but not as 1005.
        EXPECT_LT(range->length, file.layout.jpegLength + 4);
    }
}

TEST(JpegPreview, IsFoundWhereItLiesInsideTheFileOrNotAtAll)
{
    struct Case {
        const char *name;
        std::function<void(X3FFile &)> spoil;
        bool found;
    };
    // A directory entry holds its offset at 0, its length at 4 and its type at 8, so byte 11 is
    // the type's last letter. The image section's header takes the 28 bytes before the JPEG data,
    // which is why its fields are reached from jpegOffset - 28. An oversized count does no harm
    // because the preview's entry comes first.
    const std::vector<Case> cases{
        {"IMAG entry", [](X3FFile &f) { f.bytes[previewEntry(f) + 11] = 'G'; }, true},
        {"not an image entry", [](X3FFile &f) { f.bytes[previewEntry(f) + 11] = 'X'; }, false},
        {"offset past the end", [](X3FFile &f) { setLe32(f.bytes, previewEntry(f), std::uint32_t(f.bytes.size())); }, false},
        {"length past the end",
         [](X3FFile &f) { setLe32(f.bytes, previewEntry(f) + 4, std::uint32_t(f.bytes.size())); }, false},
        {"offset and length overflow",
         [](X3FFile &f) {
             // The sum is 0x1000000F0. Kept in 32 bits it would be 0xF0, which looks like a place
             // inside the file.
             setLe32(f.bytes, previewEntry(f), 0xFFFFFFF0);
             setLe32(f.bytes, previewEntry(f) + 4, 0x100);
         },
         false},
        {"length of a header alone", [](X3FFile &f) { setLe32(f.bytes, previewEntry(f) + 4, 28); }, false},
        {"count past the end", [](X3FFile &f) { setLe32(f.bytes, f.layout.directoryOffset + 8, 0xFFFFFFFF); }, true},
        {"no entries", [](X3FFile &f) { setLe32(f.bytes, f.layout.directoryOffset + 8, 0); }, false},
        {"raw data, not a preview",
         [](X3FFile &f) { setLe32(f.bytes, f.layout.jpegOffset - 28 + 8, 3); }, false},
        {"not JPEG", [](X3FFile &f) { setLe32(f.bytes, f.layout.jpegOffset - 28 + 12, 3); }, false},
        {"no SECi", [](X3FFile &f) { f.bytes[f.layout.jpegOffset - 28 + 3] = 'x'; }, false},
        {"data not a JPEG", [](X3FFile &f) { f.bytes[f.layout.jpegOffset + 1] = 0; }, false},
        {"directory cut short", [](X3FFile &f) { f.bytes.resize(previewEntry(f) + 6); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        X3FFile file = X3FBuilder().build();
        c.spoil(file);
        const auto range = previewOf(file);
        EXPECT_EQ(bool(range), c.found);
        // Finding a range is not enough: it must also lie inside the file, even when the
        // directory's count is absurd.
        if (range) {
            const FileImage image(file.bytes);
            EXPECT_TRUE(image.hasBytes(range->offset, range->length));
        }
    }
    // The SD9's uncompressed thumbnail is no JPEG.
    EXPECT_FALSE(previewOf(X3FBuilder::ofGeneration(0x00020000).build()));
    // A directory at the very end of a file has no count to read.
    const std::vector<std::uint8_t> tiny{'S', 'E', 'C', 'd'};
    EXPECT_FALSE(findJpegPreview(FileImage(tiny), 0));
    // Adding 16 to this offset wraps to 0 in 64 bits, so a bounds check that adds first would let
    // it through.
    EXPECT_FALSE(findJpegPreview(FileImage(tiny), 0xFFFFFFFFFFFFFFF0));
}

} // namespace
} // namespace x3f
