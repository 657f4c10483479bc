/*
 * Walks the directory's entries in order and tests each candidate from its entry type through
 * section bounds and header fields to the first two data bytes. A failed test moves on to the next
 * entry, while an entry outside the image or an unreadable offset or length ends the search. No
 * picture is decoded; the result is only a position and a length.
 */
#include "core/jpeg_preview.h"

#include "core/section_directory.h"

#include <algorithm>
#include <array>

namespace x3f {

using namespace section_directory;

namespace {

constexpr std::array<std::uint8_t, 4> imageSectionMagic{'S', 'E', 'C', 'i'};
constexpr std::uint64_t imageTypeOffset = 8;
constexpr std::uint64_t dataFormatOffset = 12;
// Magic, version, type, format, columns, rows, bytes per row.
constexpr std::uint64_t imageHeaderSize = 28;
constexpr std::uint32_t processedForPreview = 2;
constexpr std::uint32_t jpegFormat = 18;
constexpr std::array<std::uint8_t, 2> jpegStart{0xFF, 0xD8};

bool isImageEntry(const FileImage &image, std::uint64_t entry)
{
    const auto type = image.block(entry + entryTypeOffset, 4);
    if (!type)
        return false;
    const std::array<std::uint8_t, 3> ima{'I', 'M', 'A'};
    // The span is used up before the image is read again, since later reads may replace the piece
    // it points into.
    return std::equal(ima.begin(), ima.end(), type->begin()) && ((*type)[3] == 'G' || (*type)[3] == '2');
}

} // namespace

std::optional<ByteRange> findJpegPreview(const FileImage &image, std::uint64_t directory)
{
    const auto count = image.readU32LE(directory + entryCountOffset);
    if (!count)
        return std::nullopt;
    // A count larger than the image holds stops at its first entry outside.
    for (std::uint64_t k = 0; k < *count; ++k) {
        const std::uint64_t entry = directory + firstEntryOffset + entrySize * k;
        // Entries lie at rising offsets, so after one that does not fit, no later one can.
        if (!image.hasBytes(entry, entrySize))
            return std::nullopt;
        if (!isImageEntry(image, entry))
            continue;
        // Inside the image, but a read from the file may fail.
        const auto offset = image.readU32LE(entry);
        const auto length = image.readU32LE(entry + 4);
        if (!offset || !length)
            return std::nullopt;
        if (*length <= imageHeaderSize || !image.hasBytes(*offset, *length))
            continue;
        // An unreadable field is an empty optional, which compares unequal to a number, so the
        // entry is skipped.
        if (!blockEquals(image, *offset, imageSectionMagic) || image.readU32LE(*offset + imageTypeOffset) != processedForPreview
            || image.readU32LE(*offset + dataFormatOffset) != jpegFormat)
            continue;
        const std::uint64_t data = *offset + imageHeaderSize;
        if (!blockEquals(image, data, jpegStart))
            continue;
        // A 1000-byte section at 5000 gives offset 5028 and length 972.
        return ByteRange{data, *length - imageHeaderSize};
    }
    return std::nullopt;
}

} // namespace x3f
