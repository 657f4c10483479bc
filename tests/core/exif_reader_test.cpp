#include "core/converter.h"
#include "core/exif_reader.h"
#include "tests/support/reference_scan.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace x3f {
namespace {

using testing::X3FBuilder;

std::vector<std::uint8_t> previewOf(const std::string &date)
{
    X3FBuilder builder;
    builder.exifDate = date;
    const testing::X3FFile file = builder.build();
    const auto begin = file.bytes.begin() + static_cast<std::ptrdiff_t>(file.layout.jpegOffset);
    return {begin, begin + static_cast<std::ptrdiff_t>(file.layout.jpegLength)};
}

TEST(ExifReader, ReadsThePreviewThatStartsNearerTheEnd)
{
    const std::vector<std::uint8_t> first = previewOf("2009:01:01 00:00:00");
    const std::vector<std::uint8_t> second = previewOf("2010:01:01 00:00:00");
    for (const bool swapped : {false, true}) {
        const auto &earlier = swapped ? second : first;
        const auto &later = swapped ? first : second;
        // Room for all of it first: GCC 12 at -O3 warns falsely on a vector
        // that grows in the middle of the inserts.
        std::vector<std::uint8_t> bytes;
        bytes.reserve(32 + earlier.size() + later.size());
        bytes.resize(16, 0x55);
        bytes.insert(bytes.end(), earlier.begin(), earlier.end());
        bytes.insert(bytes.end(), later.begin(), later.end());
        bytes.resize(bytes.size() + 16, 0x55);
        const ExifReading reading = readExifDateTime(FileImage(bytes), Pauses::none());
        ASSERT_TRUE(std::holds_alternative<ExifDateTime>(reading));
        EXPECT_EQ(std::get<ExifDateTime>(reading).year, swapped ? "2009" : "2010");
    }
}

TEST(ExifReader, FindsThePointerAsTheLastEntryOfIfd0)
{
    // The fixture's IFD0 holds Make, then the Exif pointer; its Exif IFD holds
    // DateTimeOriginal, then DateTimeDigitized. One pause per miss.
    const testing::X3FFile file = X3FBuilder().build();
    const FileImage image(file.bytes);
    ASSERT_EQ(image.readU16BE(file.layout.ifd0Offset), 2u);
    std::uint64_t pauses = 0;
    const ExifReading reading = readExifDateTime(image, Pauses::counting(pauses));
    ASSERT_TRUE(std::holds_alternative<ExifDateTime>(reading));
    EXPECT_EQ(std::get<ExifDateTime>(reading).seconds, 1199145600.0);
    EXPECT_EQ(pauses, 2u);
}

TEST(ExifReader, StructuralFaultsGiveTheirCodes)
{
    struct Case {
        const char *name;
        X3FBuilder builder;
        ConversionResult expected;
    };
    const auto with = [](auto change) {
        X3FBuilder b;
        change(b);
        return b;
    };
    const Case cases[] = {
        {"no preview", with([](X3FBuilder &b) { b.withPreview = false; }), ConversionResult::NoUsableExifDate},
        {"no Exif pointer", with([](X3FBuilder &b) { b.withExifPointer = false; }), ConversionResult::NoExifPointer},
        {"no DateTimeDigitized", with([](X3FBuilder &b) { b.exifDate.reset(); }), ConversionResult::NoUsableExifDate},
        {"little-endian, no Exif pointer", with([](X3FBuilder &b) {
             b.littleEndianExif = true;
             b.withExifPointer = false;
         }),
         ConversionResult::NoExifPointer},
        {"little-endian, no DateTimeDigitized", with([](X3FBuilder &b) {
             b.littleEndianExif = true;
             b.exifDate.reset();
         }),
         ConversionResult::NoUsableExifDate},
    };
    for (const auto &c : cases) {
        const ExifReading reading = readExifDateTime(FileImage(c.builder.build().bytes), Pauses::none());
        ASSERT_TRUE(std::holds_alternative<ConversionResult>(reading)) << c.name;
        EXPECT_EQ(std::get<ConversionResult>(reading), c.expected) << c.name;
    }
}

// Which rule refused the date, for the words a front end shows.
TEST(ExifReader, SaysWhichRuleRefusedTheDate)
{
    using Rule = FailureCause::Rule;
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        Rule rule;
    };
    const auto with = [](auto change) {
        X3FBuilder b;
        change(b);
        return b.build().bytes;
    };
    const testing::X3FFile file = X3FBuilder().build();
    // The Exif IFD pointer made 0, and made to point past the end.
    const std::uint64_t pointerValue = file.layout.ifd0Offset + 2 + 12 + 8;
    std::vector<std::uint8_t> zeroPointer = file.bytes;
    std::fill_n(zeroPointer.begin() + static_cast<std::ptrdiff_t>(pointerValue), 4, 0);
    std::vector<std::uint8_t> farPointer = file.bytes;
    std::fill_n(farPointer.begin() + static_cast<std::ptrdiff_t>(pointerValue), 4, 0x7F);
    // IFD0's offset in the TIFF header made to point past the end, and as
    // far as 32 bits go.
    const auto ifd0At = [&](std::uint8_t byte) {
        std::vector<std::uint8_t> bytes = file.bytes;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(file.layout.tiffOffset + 4), 4, byte);
        return bytes;
    };
    const Case cases[] = {
        {"no preview", with([](X3FBuilder &b) { b.withPreview = false; }), Rule::NoExifBlock},
        {"no Exif pointer", with([](X3FBuilder &b) { b.withExifPointer = false; }), Rule::NoExifPointer},
        {"Exif pointer 0", zeroPointer, Rule::NoExifPointer},
        {"Exif pointer past the end", farPointer, Rule::ExifOutside},
        {"IFD0 past the end", ifd0At(0x7F), Rule::ExifOutside},
        {"IFD0 at the last 32-bit offset", ifd0At(0xFF), Rule::ExifOutside},
        {"no DateTimeDigitized", with([](X3FBuilder &b) { b.exifDate.reset(); }), Rule::NoDateTimeDigitized},
        {"zeros", with([](X3FBuilder &b) { b.exifDate = "0000:00:00 00:00:00"; }), Rule::CameraClockUnset},
        {"blank", with([](X3FBuilder &b) { b.exifDate = "    :  :     :  :  "; }), Rule::CameraClockUnset},
        {"year 0 of a set day", with([](X3FBuilder &b) { b.exifDate = "0000:01:01 00:00:00"; }),
         Rule::DateBefore2008},
        {"2007", with([](X3FBuilder &b) { b.exifDate = "2007:12:31 23:59:59"; }), Rule::DateBefore2008},
        {"month 0", with([](X3FBuilder &b) { b.exifDate = "2008:00:01 00:00:00"; }), Rule::DateWithoutDay},
        {"after 2106", with([](X3FBuilder &b) { b.exifDate = "2150:06:01 12:00:00"; }), Rule::DateAfter2106},
    };
    for (const auto &c : cases) {
        Rule why = Rule::None;
        const ExifReading reading = readExifDateTime(FileImage(c.bytes), Pauses::none(), &why);
        ASSERT_TRUE(std::holds_alternative<ConversionResult>(reading)) << c.name;
        EXPECT_EQ(why, c.rule) << c.name;
    }
    // A date that is read leaves the rule as it was.
    Rule why = Rule::None;
    EXPECT_TRUE(std::holds_alternative<ExifDateTime>(readExifDateTime(FileImage(file.bytes), Pauses::none(), &why)));
    EXPECT_EQ(why, Rule::None);
}

// The TIFF header says the byte order and where IFD0 is; both orders give
// the same date from the same entries, pausing after the same misses.
TEST(ExifReader, ReadsEitherByteOrderFromTheIfd0ItsHeaderNames)
{
    struct Case {
        const char *name;
        bool littleEndian;
        std::uint32_t ifd0Offset;
        bool cameraLike;
        std::uint64_t pauses;
    };
    const Case cases[] = {
        {"big-endian", false, 8, false, 2},
        {"little-endian", true, 8, false, 2},
        {"big-endian, IFD0 further on", false, 40, false, 2},
        {"little-endian, IFD0 further on", true, 4096, false, 2},
        // IFD0: nine entries before the pointer; Exif IFD: six before the date.
        {"little-endian camera block", true, 8, true, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        X3FBuilder builder;
        builder.cameraLike = c.cameraLike;
        builder.littleEndianExif = c.littleEndian;
        builder.ifd0Offset = c.ifd0Offset;
        builder.exifDate = "2009:06:15 13:45:30";
        const testing::X3FFile file = builder.build();
        ASSERT_EQ(file.layout.ifd0Offset, file.layout.tiffOffset + c.ifd0Offset);
        std::uint64_t pauses = 0;
        const ExifReading reading = readExifDateTime(FileImage(file.bytes), Pauses::counting(pauses));
        ASSERT_TRUE(std::holds_alternative<ExifDateTime>(reading));
        EXPECT_EQ(std::get<ExifDateTime>(reading).seconds, 1245073530.0);
        EXPECT_EQ(pauses, c.pauses);
    }
}

TEST(ExifReader, ExifPointerOfZeroGives503)
{
    const testing::X3FFile file = X3FBuilder().build();
    std::vector<std::uint8_t> bytes = file.bytes;
    const std::uint64_t pointerValue = file.layout.ifd0Offset + 2 + 12 + 8; // second entry's value
    ASSERT_EQ(FileImage(bytes).readU32BE(pointerValue), file.layout.exifIfdOffset - file.layout.tiffOffset);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(pointerValue), 4, 0);
    const ExifReading reading = readExifDateTime(FileImage(bytes), Pauses::none());
    ASSERT_TRUE(std::holds_alternative<ConversionResult>(reading));
    EXPECT_EQ(std::get<ConversionResult>(reading), ConversionResult::NoExifPointer);
}

// Each date text as the camera stored it, what the reader makes of it, and
// what the decision then is for a file whose TIME holds other digits.
TEST(ExifDate, EligibilityAndStrictConversion)
{
    struct Case {
        const char *text;
        std::optional<double> seconds; // nullopt: the reader gives 301
    };
    const Case cases[] = {
        {"2008:01:01 00:00:00", 1199145600},
        {"2007:12:31 23:59:59", std::nullopt},
        {"    :  :     :  :  ", std::nullopt}, // unset camera clock
        {"2008:00:10 12:00:00", std::nullopt},
        {"2008:10:00 12:00:00", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        // A month of " 1" is 1 once the leading space is skipped: eligible,
        // but no date. Read without the skip, it would be 0 and give 301.
        {"2008: 1:01 00:00:00", 0},
        {"2009:06:15 13:45:30", 1245073530},
        {"2008-01-01T00:00:00", 1199145600}, // separators are not looked at
        {"2008:02:29 00:00:00", 1204243200}, // leap year
        {"2008:12:31 23:59:59", 1230767999},
        {"2106:02:07 06:28:15", 4294967295.0},
        // Later moments have no ten digits of TIME.
        {"2106:02:07 06:28:16", std::nullopt},
        {"2150:01:01 00:00:00", std::nullopt},
        {"9999:12:31 23:59:59", std::nullopt},
        {"2150:02:30 00:00:00", 0}, // no date, whatever the year
        // Eligible (no upper bounds there) but not a date: seconds 0.
        {"2008:13:01 00:00:00", 0},
        {"2009:02:29 00:00:00", 0},
        {"2100:02:29 00:00:00", 0}, // a century is no leap year
        {"2008:02:30 00:00:00", 0},
        {"2008:04:31 00:00:00", 0},
        {"2008:01:01 24:00:00", 0},
        {"2008:01:01 00:60:00", 0},
        {"2008:01:01 00:00:60", 0},
        {"2016:12:31 23:59:60", 0}, // a leap second, which seconds since 1970 do not count
        {"2008:+1:01 00:00:00", 0},
        {"2008:01:1x 00:00:00", 0},
        {"2008:01:01  1:00:00", 0},
        {"2008:01:01 00:0a:00", 0},
        {"2008:01:01 00:00:-1", 0},
        {"2008:01:01 00:00:\xb5\xb5", 0},
    };
    for (const auto &c : cases) {
        X3FBuilder builder = X3FBuilder::withTime(u"1000000000");
        builder.exifDate = std::string(c.text);
        const FileImage image(builder.build().bytes);
        const ExifReading reading = readExifDateTime(image, Pauses::none());
        PropertyList list;
        const ConversionResult decided = decideCorrection(image, list, Pauses::none()).result;
        if (!c.seconds) {
            ASSERT_TRUE(std::holds_alternative<ConversionResult>(reading)) << c.text;
            EXPECT_EQ(std::get<ConversionResult>(reading), ConversionResult::NoUsableExifDate) << c.text;
            EXPECT_EQ(decided, ConversionResult::NoUsableExifDate) << c.text;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ExifDateTime>(reading)) << c.text;
        const ExifDateTime &date = std::get<ExifDateTime>(reading);
        EXPECT_EQ(date.seconds, *c.seconds) << c.text;
        const std::string text(c.text);
        EXPECT_EQ(date.year + date.month + date.day + date.hour + date.minute + date.second,
                  text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2) + text.substr(11, 2) +
                      text.substr(14, 2) + text.substr(17, 2))
            << c.text;
        EXPECT_EQ(decided, *c.seconds == 0 ? ConversionResult::ExifDateInvalid : ConversionResult::Corrected)
            << c.text;
    }
}

TEST(ExifDate, ComparisonWithTheTimeValue)
{
    struct Case {
        const char16_t *time;
        const char *date;
        ConversionResult expected;
    };
    const Case cases[] = {
        {u"1199145600", "2008:01:01 00:00:00", ConversionResult::AlreadyCorrect},
        {u"1199145600.0", "2008:01:01 00:00:00", ConversionResult::AlreadyCorrect},
        {u"1199145601", "2008:01:01 00:00:00", ConversionResult::Corrected},
        // An unconvertible date is refused before it is compared, even with
        // a TIME that reads as 0 as well.
        {u"0000000000", "2008:02:30 00:00:00", ConversionResult::ExifDateInvalid},
        {u"unset", "2008:02:30 00:00:00", ConversionResult::ExifDateInvalid},
    };
    for (const auto &c : cases) {
        X3FBuilder builder = X3FBuilder::withTime(c.time);
        builder.exifDate = std::string(c.date);
        PropertyList list;
        const FileImage image(builder.build().bytes);
        EXPECT_EQ(decideCorrection(image, list, Pauses::none()).result, c.expected) << c.date;
    }
}

TEST(ExifSignatureSearch, AgreesWithAPlainBackwardScan)
{
    const std::uint8_t signature[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f'};
    // Mostly the signature's own bytes, so near misses are everywhere.
    const std::uint8_t alphabet[] = {0xFF, 0xFF, 0xE1, 0xE1, 0xD8, 'E', 'x', 'i', 'f', 0x00};
    std::mt19937 random(20080101);
    int found = 0;
    for (int round = 0; round < 4000; ++round) {
        // Lengths across several search blocks; some buffers dense with near
        // misses, others plain noise where a planted signature stands alone.
        const std::size_t length = random() % 320;
        const bool dense = round % 2 == 0;
        std::vector<std::uint8_t> bytes(length);
        for (auto &b : bytes)
            b = !dense || random() % 4 == 0 ? std::uint8_t(random()) : alphabet[random() % std::size(alphabet)];
        const auto plant = [&](std::size_t at) {
            // Byte by byte: GCC 12 at -O3 takes a copy into a buffer that may
            // be empty for an overflow, guard or not.
            for (std::size_t i = 0; at + 10 <= bytes.size() && i < 10; ++i)
                bytes[at + i] = signature[i];
        };
        switch (round / 2 % 6) {
        case 0: plant(0); break;
        case 1: plant(length >= 10 ? length - 10 : 0); break;              // in the last 10 bytes
        case 2: plant(length >= 10 ? random() % (length - 9) : 0); break;  // anywhere
        case 3: // the signature cut by the end: p = L - 9 must not match
            for (std::size_t i = 0; length >= 9 && i < 9; ++i)
                bytes[length - 9 + i] = signature[i];
            break;
        default: break; // whatever the bytes give
        }
        const auto expected = testing::naiveExifSignature(bytes);
        found += expected.has_value();
        ASSERT_EQ(findExifSignature(bytes), expected) << "round " << round << ", length " << length;
    }
    // The rounds must exercise both outcomes.
    EXPECT_GT(found, 1000);
    EXPECT_LT(found, 4000);
}

} // namespace
} // namespace x3f
