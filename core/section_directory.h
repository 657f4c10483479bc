#pragma once

#include "core/file_image.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace x3f::section_directory {

// The layout of an X3F section directory ("SECd"), which every reader of
// the file walks: its entry count, then entries of an offset, a length and
// a four-letter type each.
inline constexpr std::uint64_t entryCountOffset = 8;
inline constexpr std::uint64_t firstEntryOffset = 12;
inline constexpr std::uint64_t entrySize = 12;
inline constexpr std::uint64_t entryTypeOffset = 8;

// Whether the image holds `expected` at `offset`; false where it holds too
// few bytes there, or a read from the file failed.
inline bool blockEquals(const FileImage &image, std::uint64_t offset, std::span<const std::uint8_t> expected)
{
    const auto b = image.block(offset, expected.size());
    return b && std::equal(b->begin(), b->end(), expected.begin());
}

} // namespace x3f::section_directory
