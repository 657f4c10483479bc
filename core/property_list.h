#pragma once

#include "core/backward_search.h"
#include "core/file_image.h"
#include "core/pauses.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace x3f {

// Texts read from the property section hold one char per 16-bit unit: the
// unit's low byte, taken as Latin-1.
struct PropertyRecord {
    std::string VALUE;
    std::uint64_t NAME_START_ADDR = 0;
    std::uint64_t VALUE_START_ADDR = 0;

    friend bool operator==(const PropertyRecord &, const PropertyRecord &) = default;
};

using PropertyList = std::map<std::string, PropertyRecord>;

// The section directory's magic, "SECd".
inline constexpr std::array<ByteAt, 4> sectionDirectoryMagic{{{0, 'S'}, {1, 'E'}, {2, 'C'}, {3, 'd'}}};

// Offset of the section directory: the highest p >= 1 at which "SECd" stands.
std::optional<std::uint64_t> findSectionDirectory(const FileImage &image, const Pauses &pauses);

enum class PropSearchFailure { NoPropEntry, ReadOutsideImage };

struct PropSearchResult {
    std::optional<std::uint32_t> secpOffsetAddr;
    std::optional<PropSearchFailure> failure;
};

// SECpOffsetAddr from the first PROP entry of the directory at `directory`.
PropSearchResult findPropSection(const FileImage &image, std::uint64_t directory, const Pauses &pauses);

// One UTF-16LE string of at most 128 units, cut at the end of the image.
std::string getStr(const FileImage &image, std::uint64_t startAddr);

// A camera writes a few dozen properties. A table of this many distinct
// names is hostile: held whole, a 50 MiB file of 128-character names would
// take 2 GiB. At most about 30 MiB, whatever the names.
inline constexpr std::size_t propertyRecordLimit = 65536;

// Empties `propListDict` and fills it from the name/value table. Returns false
// (with the list emptied) when the table or a string start lies outside the
// image.
//
// A table of more than `recordLimit` distinct names yields only the records
// that are read from it: TIME, and the table's last record, so that the list
// is empty exactly when the table has no property. Each is the record the
// whole list would hold.
bool setPropListDict(const FileImage &image, PropertyList &propListDict, std::uint32_t secpOffsetAddr,
                     std::uint32_t entries, std::uint32_t headerLength,
                     std::size_t recordLimit = propertyRecordLimit);

} // namespace x3f
