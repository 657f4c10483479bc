#include "core/x3f_generation.h"

#include "core/section_directory.h"

#include <algorithm>
#include <array>

namespace x3f {

using namespace section_directory;

namespace {

constexpr std::array<std::uint8_t, 4> fileSignature{'F', 'O', 'V', 'b'};
constexpr std::uint64_t versionOffset = 4;

constexpr std::uint64_t directoryPointerSize = 4;

} // namespace

std::optional<X3FVersion> headerVersion(const FileImage &image)
{
    const auto signature = image.block(0, fileSignature.size());
    if (!signature || !std::equal(signature->begin(), signature->end(), fileSignature.begin()))
        return std::nullopt;
    const auto version = image.readU32LE(versionOffset);
    if (!version)
        return std::nullopt;
    return X3FVersion{std::uint16_t(*version >> 16), std::uint16_t(*version & 0xFFFF)};
}

bool sectionDirectoryIsWhole(const FileImage &image, std::uint64_t directory)
{
    // A camera ends the file with the directory's offset: a file cut short
    // by as little as one byte, or with other bytes at its end, keeps its
    // directory but loses that.
    if (image.length() < directoryPointerSize)
        return false;
    const auto pointer = image.readU32LE(image.length() - directoryPointerSize);
    if (!pointer || *pointer != directory)
        return false;
    const auto count = image.readU32LE(directory + entryCountOffset);
    // An empty directory lists nothing a camera writes.
    if (!count || *count == 0)
        return false;
    const std::uint64_t entries = directory + firstEntryOffset;
    if (!image.hasBytes(entries, entrySize * *count))
        return false;
    for (std::uint64_t k = 0; k < *count; ++k) {
        const std::uint64_t entry = entries + entrySize * k;
        // Inside the image, but a read from the file may fail.
        const auto offset = image.readU32LE(entry);
        const auto length = image.readU32LE(entry + 4);
        if (!offset || !length || !image.hasBytes(*offset, *length))
            return false;
    }
    return true;
}

} // namespace x3f
