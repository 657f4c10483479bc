#include "core/exif_reader.h"

#include "core/split_search.h"

#include <algorithm>
#include <chrono>

namespace x3f {

namespace {

constexpr std::uint64_t signatureLength = 10;
constexpr std::uint64_t tiffStartOffset = 12;
constexpr std::uint64_t tiffHeaderLength = 8;
constexpr std::uint64_t ifd0PointerOffset = 4;
constexpr std::uint64_t ifdEntrySize = 12;
constexpr std::uint64_t entryValueOffset = 8;
// A text such as "2010:02:28 12:34:56" has 19 characters; the terminator makes 20.
constexpr std::uint64_t dateTextLength = 20;

constexpr std::uint16_t exifPointerTag = 0x8769;
constexpr std::uint16_t dateTimeDigitizedTag = 0x9004;

// The TIFF structure of an Exif block: where it starts, which every offset
// in it counts from, and its byte order. Every read is bounded by the image.
struct Tiff {
    const FileImage &image;
    std::uint64_t start;
    bool littleEndian;
    std::uint32_t ifd0Offset = 0; // from the header, relative to start

    std::uint16_t u16(std::span<const std::uint8_t> b) const
    {
        return littleEndian ? std::uint16_t(b[0] | b[1] << 8) : std::uint16_t(b[0] << 8 | b[1]);
    }
    std::uint32_t u32(std::span<const std::uint8_t> b) const
    {
        return littleEndian ? std::uint32_t(u16(b.subspan(2, 2))) << 16 | u16(b.first(2))
                            : std::uint32_t(u16(b.first(2))) << 16 | u16(b.subspan(2, 2));
    }
    std::optional<std::uint16_t> u16At(std::uint64_t offset) const
    {
        const auto b = image.block(offset, 2);
        return b ? std::optional(u16(*b)) : std::nullopt;
    }
    std::uint32_t valueOffsetOf(std::span<const std::uint8_t> entry) const
    {
        return u32(entry.subspan(entryValueOffset, 4));
    }
};

// The header: "II" names the little-endian order; "MM" and, as ever,
// anything else are read big-endian. Then 42, not compared, and IFD0's
// offset.
std::optional<Tiff> tiffAt(const FileImage &image, std::uint64_t start)
{
    const auto header = image.block(start, tiffHeaderLength);
    if (!header)
        return std::nullopt;
    Tiff tiff{image, start, (*header)[0] == 'I' && (*header)[1] == 'I'};
    tiff.ifd0Offset = tiff.u32(header->subspan(ifd0PointerOffset, 4));
    return tiff;
}

// The first entry of the IFD at `ifd` whose tag is `tag`, pausing after
// each one that is not. nullopt when none of the `count` entries has it; a
// read outside the image sets `outside`.
std::optional<std::span<const std::uint8_t>> findEntry(const Tiff &tiff, std::uint64_t ifd, std::uint16_t count,
                                                       std::uint16_t tag, const Pauses &pauses, bool &outside)
{
    for (std::uint64_t k = 0; k < count; ++k) {
        const auto entry = tiff.image.block(ifd + 2 + ifdEntrySize * k, ifdEntrySize);
        if (!entry) {
            outside = true;
            return std::nullopt;
        }
        if (tiff.u16(entry->first(2)) == tag)
            return entry;
        pauses.afterProbe();
    }
    return std::nullopt;
}

// Leading white space, an optional sign, then the leading digits; 0 when
// there are none.
long leadingInteger(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::optional<int> allDigits(const std::string &text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

std::optional<std::uint64_t> findExifSignature(std::span<const std::uint8_t> bytes)
{
    const std::size_t length = bytes.size();
    if (length < signatureLength)
        return std::nullopt;
    // Candidates p = 0 ... length - 10.
    return findLastSplit<exifSignature>(bytes.data(), length - signatureLength + 1);
}

std::optional<std::uint64_t> findExifSignature(const FileImage &image)
{
    if (image.length() < signatureLength)
        return std::nullopt;
    return findLastIn<exifSignature>(image, 0, image.length() - signatureLength + 1);
}

double exifFieldsToSeconds(const ExifDateTime &f)
{
    using namespace std::chrono;
    const auto y = allDigits(f.year), mo = allDigits(f.month), d = allDigits(f.day);
    const auto h = allDigits(f.hour), mi = allDigits(f.minute), s = allDigits(f.second);
    if (!y || !mo || !d || !h || !mi || !s)
        return 0;
    if (f.year.size() != 4 || f.month.size() != 2 || f.day.size() != 2 || f.hour.size() != 2 ||
        f.minute.size() != 2 || f.second.size() != 2)
        return 0;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // ok() knows month lengths and leap years: 2010-02-30 is refused, 2012-02-29 passes. A second
    // of 60 is refused too.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59)
        return 0;
    // 2008-01-01 00:00:00 gives 1199145600. 1970-01-01 00:00:00 gives 0, the same as a refusal,
    // but readExifDateTime turns down years before 2008 anyway.
    const sys_seconds moment = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
    return static_cast<double>(moment.time_since_epoch().count());
}

ExifReading readExifDateTime(const FileImage &image, const Pauses &pauses, FailureCause::Rule *why)
{
    using Rule = FailureCause::Rule;
    const auto refuse = [why](ConversionResult code, Rule rule) -> ExifReading {
        if (why)
            *why = rule;
        return code;
    };
    const auto signature = findExifSignature(image);
    if (!signature)
        return refuse(ConversionResult::NoUsableExifDate, Rule::NoExifBlock);
    const auto tiff = tiffAt(image, *signature + tiffStartOffset);
    if (!tiff)
        return refuse(ConversionResult::NoExifPointer, Rule::ExifOutside);

    // IFD0 where the header says; a 32-bit offset from T cannot wrap the
    // 64-bit sum, and the reads stop at the end of the image.
    const std::uint64_t ifd0 = tiff->start + tiff->ifd0Offset;
    const auto count0 = tiff->u16At(ifd0);
    if (!count0)
        return refuse(ConversionResult::NoExifPointer, Rule::ExifOutside);
    bool outside = false;
    const auto pointer = findEntry(*tiff, ifd0, *count0, exifPointerTag, pauses, outside);
    if (!pointer)
        return refuse(ConversionResult::NoExifPointer, outside ? Rule::ExifOutside : Rule::NoExifPointer);
    const std::uint32_t exifOffset = tiff->valueOffsetOf(*pointer);
    if (exifOffset == 0)
        return refuse(ConversionResult::NoExifPointer, Rule::NoExifPointer);

    const std::uint64_t exifIfd = tiff->start + exifOffset;
    const auto count1 = tiff->u16At(exifIfd);
    if (!count1)
        return refuse(ConversionResult::NoExifPointer, Rule::ExifOutside);
    const auto digitized = findEntry(*tiff, exifIfd, *count1, dateTimeDigitizedTag, pauses, outside);
    if (outside)
        return refuse(ConversionResult::NoExifPointer, Rule::ExifOutside);
    if (!digitized)
        return refuse(ConversionResult::NoUsableExifDate, Rule::NoDateTimeDigitized);

    const auto text = image.block(tiff->start + tiff->valueOffsetOf(*digitized), dateTextLength);
    if (!text)
        return refuse(ConversionResult::NoExifPointer, Rule::ExifOutside);
    const auto field = [&](std::size_t from, std::size_t count) {
        return std::string(reinterpret_cast<const char *>(text->data() + from), count);
    };
    ExifDateTime result{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2), 0};
    result.seconds = exifFieldsToSeconds(result);

    const long year = leadingInteger(result.year), month = leadingInteger(result.month),
               day = leadingInteger(result.day);
    if (year < 2008 || month < 1 || day < 1) {
        // A camera whose clock was never set writes zeros, or leaves the
        // date blank as Exif allows for an unknown one.
        if (year == 0 && month == 0 && day == 0)
            return refuse(ConversionResult::NoUsableExifDate, Rule::CameraClockUnset);
        return refuse(ConversionResult::NoUsableExifDate, year < 2008 ? Rule::DateBefore2008 : Rule::DateWithoutDay);
    }
    // A later date has no ten digits that say it; any TIME written for it
    // would be another moment.
    if (result.seconds > latestStorableTime)
        return refuse(ConversionResult::NoUsableExifDate, Rule::DateAfter2106);
    return result;
}

} // namespace x3f
