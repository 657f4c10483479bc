#pragma once

#include "core/file_image.h"

#include <cstdint>
#include <optional>

namespace x3f {

// Where a file's bytes lie: `length` bytes from `offset`, inside the image.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    friend bool operator==(const ByteRange &, const ByteRange &) = default;
};

// The embedded JPEG preview of the directory at `directory`: the data of the
// first image section (an IMAG or IMA2 entry) whose header says "processed for
// preview" in JPEG, from its FF D8 to the section's end. An entry or section
// that does not lie wholly inside the image is passed over; nullopt when
// none is left.
std::optional<ByteRange> findJpegPreview(const FileImage &image, std::uint64_t directory);

} // namespace x3f
