#include "core/property_list.h"

#include "core/section_directory.h"
#include "core/split_search.h"

#include <algorithm>
#include <array>

namespace x3f {

using namespace section_directory;

namespace {

constexpr std::array<std::uint8_t, 4> directoryMagic{'S', 'E', 'C', 'd'};
constexpr std::array<std::uint8_t, 4> propType{'P', 'R', 'O', 'P'};

constexpr std::uint64_t tableOffset = 24;
constexpr std::uint64_t tableEntrySize = 8;
constexpr std::uint64_t maxStringBytes = 256;

} // namespace

std::optional<std::uint64_t> findSectionDirectory(const FileImage &image, const Pauses &pauses)
{
    const std::uint64_t length = image.length();
    if (length <= 4)
        return std::nullopt;
    // One probe at a time while a miss still pauses (or is counted)...
    std::uint64_t p = length - 4;
    for (; p >= 1 && pauses.pausesLeft(); --p) {
        if (blockEquals(image, p, directoryMagic))
            return p;
        pauses.afterProbe();
    }
    if (p < 1)
        return std::nullopt;
    // ...and the rest at memory speed, which gives the same answer: the
    // misses left would do nothing. Candidates 1 ... p, each reading four
    // bytes, the last at p + 3 < length.
    return findLastIn<sectionDirectoryMagic>(image, 1, p + 1);
}

PropSearchResult findPropSection(const FileImage &image, std::uint64_t directory, const Pauses &pauses)
{
    const std::uint64_t length = image.length();
    std::optional<std::uint32_t> found;
    std::uint64_t q = directory + firstEntryOffset;
    // The first entry is examined in every case; the following ones while
    // q < L - 12, an unsigned comparison (so a tiny file wraps to "go on" and
    // the reads below, not the loop bound, stop it).
    do {
        const auto type = image.block(q + entryTypeOffset, propType.size());
        if (!type)
            return {std::nullopt, PropSearchFailure::ReadOutsideImage};
        if (!found && std::equal(type->begin(), type->end(), propType.begin())) {
            const auto offset = image.readU32LE(q);
            if (!offset)
                return {std::nullopt, PropSearchFailure::ReadOutsideImage};
            found = *offset;
        }
        pauses.afterProbe();
        // Later entries change nothing, and lie inside the image (the loop's
        // bound sees to it); they are examined for their pauses alone.
        if (found && !pauses.pausesLeft())
            break;
        q += entrySize;
    } while (q < length - entrySize);

    if (!found)
        return {std::nullopt, PropSearchFailure::NoPropEntry};
    return {found, std::nullopt};
}

namespace {

// At most `maxUnits` characters of the string at `startAddr`, read as
// getStr reads them.
std::string readStr(const FileImage &image, std::uint64_t startAddr, std::uint64_t maxUnits)
{
    std::string text;
    if (startAddr >= image.length())
        return text;
    // Whole units only, up to the end of the image or of the string.
    const std::uint64_t end = std::min(image.length(), startAddr + 2 * maxUnits);
    const auto bytes = image.block(startAddr, end - startAddr);
    if (!bytes)
        return text;
    for (std::size_t a = 0; bytes->size() - a >= 2; a += 2) {
        const auto low = (*bytes)[a];
        const auto high = (*bytes)[a + 1];
        if (low == 0 && high == 0)
            break;
        text.push_back(static_cast<char>(low));
    }
    return text;
}

struct TableEntry {
    std::uint64_t nameAddress;
    std::uint64_t valueAddress;
};

// Entry i of a table that lies inside the image; nullopt when a string start
// does not.
std::optional<TableEntry> tableEntry(const FileImage &image, std::uint64_t table, std::uint64_t characterArea,
                                     std::uint64_t i)
{
    // The table lies inside the image, but a read from the file may still
    // fail.
    const auto name = image.readU32LE(table + tableEntrySize * i);
    const auto value = image.readU32LE(table + tableEntrySize * i + 4);
    if (!name || !value)
        return std::nullopt;
    const std::uint64_t nameAddress = characterArea + 2 * std::uint64_t(*name);
    const std::uint64_t valueAddress = characterArea + 2 * std::uint64_t(*value);
    if (!image.hasBytes(nameAddress, 2) || !image.hasBytes(valueAddress, 2))
        return std::nullopt;
    return TableEntry{nameAddress, valueAddress};
}

bool isEmptyAt(const FileImage &image, std::uint64_t address)
{
    return readStr(image, address, 1).empty();
}

// The records the converter reads, from a table too large to hold whole:
// the winning TIME and the winner of the last name. Entries before
// `checkedUpTo` are known to lie inside the image.
bool keepOnlyTheRecordsRead(const FileImage &image, PropertyList &propListDict, std::uint64_t table,
                            std::uint64_t characterArea, std::uint64_t entries, std::uint64_t checkedUpTo)
{
    propListDict.clear();
    for (std::uint64_t i = checkedUpTo; i < entries; ++i) {
        if (!tableEntry(image, table, characterArea, i))
            return false;
    }
    // The later duplicate wins, so the first non-empty one from the end is
    // the winner. Only five units tell whether a name is "TIME".
    bool lastFound = false;
    bool timeFound = false;
    for (std::uint64_t i = entries; i-- > 0 && !(lastFound && timeFound);) {
        // Known to lie inside the image; read again, it may still fail.
        const auto found = tableEntry(image, table, characterArea, i);
        if (!found) {
            propListDict.clear();
            return false;
        }
        const TableEntry entry = *found;
        if (isEmptyAt(image, entry.nameAddress) || isEmptyAt(image, entry.valueAddress))
            continue;
        const bool isTime = readStr(image, entry.nameAddress, 5) == "TIME";
        if (lastFound && (timeFound || !isTime))
            continue;
        lastFound = true;
        timeFound = timeFound || isTime;
        propListDict.try_emplace(getStr(image, entry.nameAddress),
                                 PropertyRecord{getStr(image, entry.valueAddress), entry.nameAddress,
                                                entry.valueAddress});
    }
    return true;
}

} // namespace

std::string getStr(const FileImage &image, std::uint64_t startAddr)
{
    return readStr(image, startAddr, maxStringBytes / 2);
}

bool setPropListDict(const FileImage &image, PropertyList &propListDict, std::uint32_t secpOffsetAddr,
                     std::uint32_t entries, [[maybe_unused]] std::uint32_t headerLength, std::size_t recordLimit)
{
    propListDict.clear();
    // 64-bit sums of 32-bit fields cannot wrap.
    const std::uint64_t table = std::uint64_t(secpOffsetAddr) + tableOffset;
    const std::uint64_t characterArea = table + tableEntrySize * entries;
    if (!image.hasBytes(table, tableEntrySize * entries))
        return false;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const auto entry = tableEntry(image, table, characterArea, i);
        if (!entry) {
            propListDict.clear();
            return false;
        }
        std::string name = getStr(image, entry->nameAddress);
        std::string value = getStr(image, entry->valueAddress);
        if (name.empty() || value.empty())
            continue;
        propListDict.insert_or_assign(std::move(name),
                                      PropertyRecord{std::move(value), entry->nameAddress, entry->valueAddress});
        if (propListDict.size() > recordLimit)
            return keepOnlyTheRecordsRead(image, propListDict, table, characterArea, entries, i + 1);
    }
    return true;
}

} // namespace x3f
