// libFuzzer target: every reader and the in-memory correction run on
// arbitrary bytes with the pauses off. The sanitizers catch any read outside
// the image; the checks below catch wrong answers that stay in bounds.

#include "core/converter.h"
#include "core/exif_reader.h"
#include "core/file_image.h"
#include "core/pauses.h"
#include "core/property_list.h"
#include "core/x3f_generation.h"
#include "tests/support/piece_source.h"
#include "tests/support/reference_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace x3f;
using x3f::testing::naiveExifSignature;

// The span a correction overwrites: ten digits as two-byte units, then a two-byte zero terminator,
// 10 * 2 + 2 = 22.
constexpr std::uint64_t timePatchBytes = 22;

// Written without assert so that a build with NDEBUG keeps the checks. The abort is what libFuzzer
// takes as a crash, upon which it saves the input.
void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "x3f_fuzz: check failed: %s\n", what);
    std::abort();
}

// Reads four bytes, low byte first: 10 02 00 00 gives 0x210, which is 528. It does no bounds
// check, so the caller must have shown that at + 4 lies within the span.
std::uint64_t le32At(std::span<const std::uint8_t> b, std::uint64_t at)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint64_t(b[at]) | std::uint64_t(b[at + 1]) << 8 | std::uint64_t(b[at + 2]) << 16 |
           std::uint64_t(b[at + 3]) << 24;
}

// getStr's text must be the low bytes of the units from `start`, stopping
// at a zero unit, at 128 units or at the end of the image.
void checkString(const FileImage &image, std::uint64_t start)
{
    const std::string text = getStr(image, start);
    require(text.size() <= 128, "getStr returned more than 128 units");
    const auto b = image.bytes();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A unit is two bytes, so character i comes from start + 2 * i; character 3 of a text at
        // 100 is the byte at 106.
        const std::uint64_t at = start + 2 * std::uint64_t(i);
        require(at + 2 <= b.size(), "getStr read a unit past the end");
        require(static_cast<std::uint8_t>(text[i]) == b[at], "getStr character is not the unit's low byte");
        // Only a unit with both bytes zero ends the text. A unit 00 30 has a zero low byte but
        // goes on, and puts a NUL character inside the string.
        require(b[at] != 0 || b[at + 1] != 0, "getStr went past a zero unit");
    }
    // A text shorter than 128 has to have a reason to end. Either no whole unit follows it in the
    // image, and nothing is left to check, or the unit that follows is zero.
    if (text.size() < 128 && image.hasBytes(start + 2 * std::uint64_t(text.size()), 2)) {
        const std::uint64_t at = start + 2 * std::uint64_t(text.size());
        require(b[at] == 0 && b[at + 1] == 0, "getStr stopped before a zero unit");
    }
}

// The first PROP entry from directory + 12, the first one always examined.
void checkPropSearch(const FileImage &image, std::uint64_t directory)
{
    const PropSearchResult found = findPropSection(image, directory, Pauses::none());
    // Two has_value() results compared with != act as an exclusive or: a search ends with an
    // address or with a failure, not with both and not with neither.
    require(found.secpOffsetAddr.has_value() != found.failure.has_value(), "PROP search gave both or neither");
    if (!found.secpOffsetAddr)
        return;
    const auto b = image.bytes();
    const std::uint64_t length = b.size();
    std::optional<std::uint64_t> expected;
    // Entries are 12 bytes long, with the section's offset in the first four and its tag in the
    // last four, hence the comparison at q + 8 and the value at q.
    for (std::uint64_t q = directory + 12;; q += 12) {
        if (q + 12 > length)
            break;
        if (std::memcmp(b.data() + q + 8, "PROP", 4) == 0) {
            expected = le32At(b, q);
            break;
        }
        // Tested after an entry was examined, which is why the first is looked at wherever it
        // lies. In an image of 100 bytes the walk goes on while q + 12 < 88, so an entry at 88
        // counts only as the first one. The subtraction cannot wrap: the test above has shown that
        // length is at least 12.
        if (!(q + 12 < length - 12))
            break;
    }
    require(expected && *expected == *found.secpOffsetAddr, "PROP search found a different entry");
}

// Ties each record to the image: reading again at the stored addresses must give the stored texts.
// The correction writes at such an address, so a text paired with a wrong one would send the write
// elsewhere.
void checkPropertyList(const FileImage &image, const PropertyList &list)
{
    for (const auto &[name, record] : list) {
        require(!name.empty() && !record.VALUE.empty(), "empty name or value kept");
        // Two bytes are enough to ask for, since a text that is not empty has at least one unit.
        require(image.hasBytes(record.NAME_START_ADDR, 2) && image.hasBytes(record.VALUE_START_ADDR, 2),
                "record address outside the image");
        require(getStr(image, record.NAME_START_ADDR) == name, "name differs from the text at its address");
        require(getStr(image, record.VALUE_START_ADDR) == record.VALUE, "value differs from the text at its address");
    }
}

// A non-zero seconds value must denote exactly the six fields.
void checkExifDate(const ExifDateTime &date)
{
    // The widths are required even when seconds is zero and no moment is compared.
    require(date.year.size() == 4 && date.month.size() == 2 && date.day.size() == 2 && date.hour.size() == 2 &&
                date.minute.size() == 2 && date.second.size() == 2,
            "Exif field of the wrong width");
    if (date.seconds == 0)
        return;
    // Placed before the cast to an integer, so that a huge value is stopped here. NaN is stopped
    // too, because a comparison with it is false.
    require(date.seconds <= latestStorableTime, "a date past what TIME holds was given");
    using namespace std::chrono;
    const sys_seconds moment{seconds{static_cast<long long>(date.seconds)}};
    // The cast drops a fraction, so 1199145600.5 comes back as 1199145600 and fails.
    require(static_cast<double>(moment.time_since_epoch().count()) == date.seconds, "seconds not whole");
    // Splits the moment into a day and the time within it. 1199149999 gives the day starting at
    // 1199145600 and 4399 seconds more, 01:13:19, so the text to match is 20080101011319.
    const sys_days dayStart = floor<days>(moment);
    const year_month_day ymd{dayStart};
    const hh_mm_ss<seconds> clock{moment - dayStart};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u%02ld%02ld%02lld", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), long(clock.hours().count()), long(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    const std::string fields = date.year + date.month + date.day + date.hour + date.minute + date.second;
    require(fields == text, "seconds do not denote the Exif fields");
}

// A decision need not yield a patch. When it does, the plan is checked first, then applied to a
// copy, and the copy is compared with the image byte by byte.
void checkPatch(const FileImage &image, const CorrectionDecision &decision)
{
    const auto patch = planTimePatch(decision, image);
    if (!patch)
        return;
    require(patch->valueAddress == decision.time.VALUE_START_ADDR, "patch not at the TIME value");
    // The address is compared with the length first; otherwise the unsigned subtraction could wrap
    // and make a far address look as if it had room.
    require(patch->valueAddress <= image.length() && image.length() - patch->valueAddress >= timePatchBytes,
            "patch planned outside the image");
    require(patch->digits.size() == 10 && std::all_of(patch->digits.begin(), patch->digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; }),
            "patch digits are not ten decimal digits");
    // to_string writes no leading zeros, so together with the ten digits required above this also
    // means a newTime of at least 1000000000.
    require(patch->digits == std::to_string(patch->newTime), "patch digits differ from its value");

    FileImage copy = image;
    applyTimePatch(copy, *patch);
    const auto before = image.bytes();
    const auto after = copy.bytes();
    // Has to come before the comparisons below: std::equal is given no end for the second range
    // and relies on it being long enough.
    require(after.size() == before.size(), "patched copy changed length");
    const std::uint64_t a = patch->valueAddress;
    require(std::equal(before.begin(), before.begin() + std::ptrdiff_t(a), after.begin()),
            "patched copy changed bytes before the value");
    require(std::equal(before.begin() + std::ptrdiff_t(a + timePatchBytes), before.end(),
                       after.begin() + std::ptrdiff_t(a + timePatchBytes)),
            "patched copy changed bytes after the terminator");
    // Digit i lies at a + 2 * i with a zero high byte after it. For 1199145600 the third digit, 9,
    // is at a + 4 and a + 5 is zero.
    for (std::uint64_t i = 0; i < 10; ++i) {
        require(after[a + 2 * i] == static_cast<std::uint8_t>(patch->digits[i]) && after[a + 2 * i + 1] == 0,
                "patched unit is not the digit");
    }
    require(after[a + 20] == 0 && after[a + 21] == 0, "terminator not written");
}

} // namespace

// Runs the readers from the smallest to the whole decision, so that a wrong result is reported by
// the check nearest to its source.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Pauses pauses = Pauses::none();
    const FileImage image(std::vector<std::uint8_t>(data, data + size));
    const auto bytes = image.bytes();

    // The search is held against a plain scan of the same bytes, so a shortcut in it must give the
    // same answer, also when there is no signature.
    require(findExifSignature(bytes) == naiveExifSignature(bytes), "signature search differs from the plain scan");

    const auto exif = readExifDateTime(image, pauses);
    if (const auto *date = std::get_if<ExifDateTime>(&exif))
        checkExifDate(*date);
    else
        require(std::get<ConversionResult>(exif) == ConversionResult::NoUsableExifDate ||
                    std::get<ConversionResult>(exif) == ConversionResult::NoExifPointer,
                "Exif reader gave a code of another step");

    // String starts chosen by the input, near its end and past it.
    if (size >= 8)
        checkString(image, le32At(bytes, 0) | le32At(bytes, 4) << 32);
    // Starts at the very end, half a unit before it, one unit before it, and one unit and a half.
    // The test back <= size keeps size - back from wrapping on inputs under three bytes.
    for (std::uint64_t back = 0; back <= 3 && back <= size; ++back)
        checkString(image, size - back);

    // Directory positions: the one the search finds, the one the file's last
    // four bytes point at (as in a real X3F file), and the last few offsets.
    const auto directory = findSectionDirectory(image, pauses);
    if (directory) {
        // Position zero is not accepted as a directory, even when the file begins with SECd.
        require(*directory >= 1 && image.hasBytes(*directory, 4) &&
                    std::memcmp(bytes.data() + *directory, "SECd", 4) == 0,
                "directory search found no SECd");
        checkPropSearch(image, *directory);
    }
    // No SECd may lie above the reported position. When nothing was found the scan starts at 1, so
    // that a mark anywhere past the first byte would contradict the search.
    for (std::uint64_t p = directory.value_or(0) + 1; size >= 4 && p + 4 <= size; ++p)
        require(std::memcmp(bytes.data() + p, "SECd", 4) != 0, "directory search missed a higher SECd");
    if (size >= 4)
        checkPropSearch(image, le32At(bytes, size - 4));
    // With 24 the first entry examined begins 12 bytes before the end and just fits; with smaller
    // steps it would run past the end.
    for (std::uint64_t back = 0; back <= 24 && back <= size; back += 4)
        checkPropSearch(image, size - back);

    PropertyList list;
    // Fills the list as it decides, so the list is checked whatever the result is.
    const CorrectionDecision decision = decideCorrection(image, list, pauses);
    checkPropertyList(image, list);
    if (decision.cause.rule == FailureCause::Rule::NoTimeToCorrect) {
        const auto version = headerVersion(image);
        require(decision.result == ConversionResult::NoUsableExifDate && version && keepsNoTime(*version),
                "a file of another generation was said to have no TIME to correct");
    }
    if (decision.result == ConversionResult::Corrected) {
        require(list.contains("TIME") && list.at("TIME") == decision.time, "decision holds another TIME record");
        checkPatch(image, decision);
    }

    // Read from the file a piece at a time, as a large file is: the same
    // decision.
    const FileImage pieces = x3f::testing::PieceSource::imageOf(std::vector<std::uint8_t>(data, data + size));
    require(findExifSignature(pieces) == naiveExifSignature(bytes), "signature search in pieces differs");
    PropertyList pieceList;
    const CorrectionDecision read = decideCorrection(pieces, pieceList, pauses);
    // The list and the cause are compared as well as the result: two readings could fail alike for
    // different reasons, or agree on the code with other addresses.
    require(read.result == decision.result && read.cause == decision.cause && read.time == decision.time &&
                read.exif.seconds == decision.exif.seconds && pieceList == list,
            "decision on the file read in pieces differs");
    return 0;
}
