#pragma once

#include "file_image.h"
#include "pauses.h"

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

// Empties `propListDict` and fills it from the name/value table. Returns false
// (with the list emptied) when the table or a string start lies outside the
// image.
bool setPropListDict(const FileImage &image, PropertyList &propListDict, std::uint32_t secpOffsetAddr,
                     std::uint32_t entries, std::uint32_t headerLength);

} // namespace x3f
