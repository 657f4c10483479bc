#pragma once

#include "core/backward_search.h"
#include "core/conversion_result.h"
#include "core/failure_cause.h"
#include "core/file_image.h"
#include "core/pauses.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace x3f {

struct ExifDateTime {
    std::string year;   // 4 characters
    std::string month;  // 2 characters each from here on
    std::string day;
    std::string hour;
    std::string minute;
    std::string second;
    // Seconds since 1970-01-01 00:00:00 UTC, the fields taken as UTC; 0 when
    // they do not denote a valid date and time.
    double seconds = 0;
};

using ExifReading = std::variant<ExifDateTime, ConversionResult>;

// The latest moment the ten digits of TIME hold, 2106-02-07 06:28:15 UTC:
// the largest unsigned 32-bit count of seconds.
inline constexpr double latestStorableTime = 4294967295.0;

// Reads DateTimeDigitized from the Exif JPEG that starts nearest the end of
// the image, in the byte order its TIFF header names ("II" little-endian,
// anything else big-endian) and from the IFD0 that header points to.
// Failures: NoUsableExifDate (301) or NoExifPointer (503); a structure that
// points outside the image is also 503. `why`, when given, gets the rule
// that refused the date.
ExifReading readExifDateTime(const FileImage &image, const Pauses &pauses, FailureCause::Rule *why = nullptr);

// The JPEG/APP1/Exif signature: FF D8 FF E1, the APP1 segment's length in
// bytes 4 and 5 (not compared), then "Exif".
inline constexpr std::array<ByteAt, 8> exifSignature{{
    {0, 0xFF}, {1, 0xD8}, {2, 0xFF}, {3, 0xE1}, {6, 'E'}, {7, 'x'}, {8, 'i'}, {9, 'f'},
}};

// The highest offset p at which the JPEG/APP1/Exif signature starts.
std::optional<std::uint64_t> findExifSignature(std::span<const std::uint8_t> bytes);
// The same in an image, held in memory or read from its file.
std::optional<std::uint64_t> findExifSignature(const FileImage &image);

// Strict reading of the six Exif fields as a UTC moment: every field all
// digits and in range, the day valid for its month and year. 0 otherwise.
double exifFieldsToSeconds(const ExifDateTime &fields);

} // namespace x3f
