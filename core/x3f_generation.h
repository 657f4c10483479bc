#pragma once

#include "core/file_image.h"

#include <cstdint>
#include <optional>

namespace x3f {

// The version an X3F header declares after its "FOVb" signature: one LE32,
// the major version in its high half and the minor in its low one. 2.0 to
// 2.3 and 3.0 files keep their properties, TIME among them, in a PROP
// section; the 4.x files of the Quattro cameras have none.
struct X3FVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
};

// nullopt when the image does not begin with "FOVb" and a version.
std::optional<X3FVersion> headerVersion(const FileImage &image);

// A file of this version carries no TIME property to correct.
constexpr bool keepsNoTime(X3FVersion version) { return version.major == 4; }

// True when the section directory at `directory` ("SECd", its version and
// its count of entries) is the one the image's last four bytes point to,
// has every entry it counts inside the image, and every section those
// entries point to (offset and length) lies inside the image as well: a
// directory a camera wrote whole, not one of a file cut short or damaged.
bool sectionDirectoryIsWhole(const FileImage &image, std::uint64_t directory);

} // namespace x3f
