/*
 * Tests the way from a file's bytes to a correction decision, step by step: finding the section
 * directory from the end, finding the PROP entry in it, reading strings and filling the property
 * list. decideCorrection is then tested over the whole way, with its causes, its pauses and their
 * budget. Counted pauses stand in for probes made, so they show where a search started and
 * stopped. The last part builds tables with thousands of names and compares the limited list with
 * a plain reader that holds every record.
 */
#include "core/converter.h"
#include "core/exif_reader.h"
#include "core/property_list.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace x3f {
namespace {

using testing::X3FBuilder;

constexpr std::uint64_t leadBytes = 8; // keeps the directory off offset 0

// A file that holds only a section directory: a few lead bytes, "SECd" with
// its header, one 12-byte entry per type (entry k points to 1000 + k), then
// `trailing` zero bytes.
std::vector<std::uint8_t> directoryFile(const std::vector<std::string> &types, std::size_t trailing)
{
    std::vector<std::uint8_t> bytes(leadBytes, 0x11);
    const auto ascii = [&](const std::string &s) { bytes.insert(bytes.end(), s.begin(), s.end()); };
    ascii("SECd");
    // These eight bytes complete the 12-byte header and leave its entry count at zero. The entry
    // tests find PROP all the same, since the search goes by the file's length.
    bytes.insert(bytes.end(), 8, 0);
    for (std::uint32_t k = 0; k < types.size(); ++k) {
        const std::uint32_t offset = 1000 + k;
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(offset >> (8 * i)));
        bytes.insert(bytes.end(), 4, 0);
        // Each type must have four characters; another length would shift the entries after it off
        // their 12-byte steps.
        ascii(types[k]);
    }
    bytes.insert(bytes.end(), trailing, 0);
    return bytes;
}

TEST(SectionDirectorySearch, TakesTheHighestSignatureAtOffsetOneOrAbove)
{
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint64_t> expected;
    };
    // Takes the bytes by value, so `blank` stays blank for the other cases and calls can be nested
    // to plant two signatures.
    const auto withText = [](std::vector<std::uint8_t> bytes, std::size_t at, const std::string &text) {
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const std::vector<std::uint8_t> blank(40, 0x20);
    const Case cases[] = {
        {"last four bytes", withText(blank, 36, "SECd"), 36},
        {"two signatures", withText(withText(blank, 5, "SECd"), 20, "SECd"), 20},
        {"only at offset 0", withText(blank, 0, "SECd"), std::nullopt},
        {"at offset 1", withText(blank, 1, "SECd"), 1},
        {"cut by the end", withText(blank, 37, "SEC"), std::nullopt},
        {"letter case differs", withText(blank, 10, "SECD"), std::nullopt},
        {"five bytes", {0, 'S', 'E', 'C', 'd'}, 1},
    };
    for (const auto &c : cases) {
        std::uint64_t pauses = 0;
        const FileImage image(c.bytes);
        EXPECT_EQ(findSectionDirectory(image, Pauses::counting(pauses)), c.expected) << c.name;
        // One pause after every probe that misses, from L - 4 down.
        const std::uint64_t misses = (image.length() - 4) - c.expected.value_or(0);
        // With 40 bytes the first probe is at 36. A signature at 20 is reached after 16 misses;
        // with none, the probes from 36 down to 1 all miss and give 36 pauses.
        EXPECT_EQ(pauses, misses) << c.name;
    }
}

TEST(SectionDirectorySearch, PastThePauseBudgetTheSearchGivesTheSameAnswer)
{
    // Once a file has spent its pauses the rest of the search runs at memory
    // speed: it must find what the probe-by-probe search finds, wherever the
    // signature lies against the search's blocks, and pause exactly as often.
    const std::size_t length = 3 * Pauses::probePauseBudget + 131;
    // Some places lie on or beside multiples of 64, where a search by blocks could go wrong. The
    // last two straddle the budget: the first is hit after exactly as many misses as there are
    // pauses, the second one probe later, when no pause is left.
    std::vector<std::uint64_t> places{1, 2, 63, 64, 65, 127, 128, 1000, length - 4 - Pauses::probePauseBudget,
                                      length - 5 - Pauses::probePauseBudget};
    for (const std::uint64_t at : places) {
        for (const bool secondBelow : {false, true}) {
            std::vector<std::uint8_t> bytes(length, 'S');
            // Near misses everywhere: "SECc", and "SEC" cut by the end.
            for (std::size_t i = 0; i + 4 <= length; i += 4)
                std::copy_n("SECc", 4, bytes.begin() + std::ptrdiff_t(i));
            std::copy_n("SECd", 4, bytes.begin() + std::ptrdiff_t(at));
            // A lower signature must not win, as the search comes down from the end. The guard
            // keeps its place at offset 1 or above, so the subtraction cannot wrap.
            if (secondBelow && at > 4)
                std::copy_n("SECd", 4, bytes.begin() + std::ptrdiff_t(at - 4));
            // Makes sure that nothing at offset 0 resembles a signature. The planted ones all
            // start at offset 1 or above, so this leaves them whole.
            bytes[0] = 'x';
            const FileImage image(bytes);
            std::uint64_t pauses = 0;
            EXPECT_EQ(findSectionDirectory(image, Pauses::counting(pauses)), std::optional<std::uint64_t>(at)) << at;
            // There is one pause for each miss until the budget is spent, and from then on the
            // number stays at the budget however far the search still goes.
            EXPECT_EQ(pauses, std::min<std::uint64_t>((length - 4) - at, Pauses::probePauseBudget)) << at;
            EXPECT_EQ(findSectionDirectory(image, Pauses::none()), std::optional<std::uint64_t>(at)) << at;
        }
    }
    // None at all, and one at offset 0, which does not count.
    std::vector<std::uint8_t> none(length, 'E');
    std::copy_n("SECd", 4, none.begin());
    std::uint64_t pauses = 0;
    EXPECT_EQ(findSectionDirectory(FileImage(none), Pauses::counting(pauses)), std::nullopt);
    EXPECT_EQ(pauses, Pauses::probePauseBudget);
    EXPECT_EQ(findSectionDirectory(FileImage(none), Pauses::none()), std::nullopt);
}

TEST(SectionDirectorySearch, SignatureInTheLastFourBytesFailsTheFileWithoutReadingPastIt)
{
    std::vector<std::uint8_t> bytes = X3FBuilder().build().bytes;
    // The fixture has a good directory of its own, but the search from the end meets this
    // signature first. With no room for an entry after it the file is refused, and the search does
    // not go back for the lower one.
    bytes.insert(bytes.end(), {'S', 'E', 'C', 'd'});
    const FileImage image(bytes);
    EXPECT_EQ(findSectionDirectory(image, Pauses::none()), image.length() - 4);
    EXPECT_EQ(findPropSection(image, image.length() - 4, Pauses::none()).failure,
              PropSearchFailure::ReadOutsideImage);
    PropertyList list{{"KEPT", {"1", 0, 0}}};
    EXPECT_EQ(decideCorrection(image, list, Pauses::none()).result, ConversionResult::NoSectionDirectory);
    // The property list is only emptied once the property section is reached.
    EXPECT_EQ(list.size(), 1u);
}

TEST(PropSearch, ExaminesEntriesUpToTheLoopBound)
{
    struct Case {
        const char *name;
        std::vector<std::string> types;
        std::size_t trailing;
        // The value stored in the PROP entry, 1000 plus its index, and not the place of the entry.
        // With PROP at index 1 and 2 the answer is 1001, so the first one counts.
        std::optional<std::uint32_t> secp;
        std::optional<PropSearchFailure> failure;
        std::uint64_t examined;
    };
    constexpr auto noProp = PropSearchFailure::NoPropEntry;
    constexpr auto outside = PropSearchFailure::ReadOutsideImage;
    const Case cases[] = {
        // Every entry is examined, with its pause, after PROP has been found.
        {"PROP first of four", {"PROP", "IMA2", "IMAG", "CAMF"}, 4, 1000, std::nullopt, 4},
        {"two PROP entries", {"IMA2", "PROP", "PROP"}, 4, 1001, std::nullopt, 3},
        {"no PROP entry", {"IMA2", "CAMF"}, 4, std::nullopt, noProp, 2},
        {"type compared exactly", {"prop", "PROp"}, 4, std::nullopt, noProp, 2},
        // q = L - 16 is examined.
        {"entry ending 4 bytes before the end", {"IMA2", "PROP"}, 4, 1001, std::nullopt, 2},
        // q = L - 12 is examined only as the first entry.
        {"second entry in the last 12 bytes", {"IMA2", "PROP"}, 0, std::nullopt, noProp, 1},
        {"first entry in the last 12 bytes", {"PROP"}, 0, 1000, std::nullopt, 1},
        // q = L - 4 is never examined (its type would lie outside the file).
        {"next position at L - 4", {"PROP"}, 16, 1000, std::nullopt, 2},
        // A directory without room for its first entry.
        {"no entry at all", {}, 0, std::nullopt, outside, 0},
        {"first entry cut short", {}, 11, std::nullopt, outside, 0},
    };
    for (const auto &c : cases) {
        const FileImage image(directoryFile(c.types, c.trailing));
        std::uint64_t pauses = 0;
        const PropSearchResult found = findPropSection(image, leadBytes, Pauses::counting(pauses));
        EXPECT_EQ(found.secpOffsetAddr, c.secp) << c.name;
        EXPECT_EQ(found.failure, c.failure) << c.name;
        // Each examined entry pauses once, so the count shows where the loop stopped even when the
        // entry found is the same.
        EXPECT_EQ(pauses, c.examined) << c.name;
    }
}

TEST(PropSearch, TinyFileStopsAtTheFirstReadOutside)
{
    // L - 12 wraps around for L < 12, so only the reads can end the loop.
    const FileImage image(std::vector<std::uint8_t>{0, 'S', 'E', 'C', 'd', 0, 0, 0, 0, 0});
    // The first entry would start at 1 + 12 = 13, past the ten bytes of the image.
    EXPECT_EQ(findPropSection(image, 1, Pauses::none()).failure, PropSearchFailure::ReadOutsideImage);
}

TEST(GetStr, ReadsLowBytesUpTo128UnitsAndStopsAtTheEnd)
{
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t start;
        std::string expected;
    };
    // Writes each character as a 16-bit unit, low byte first. The terminator is optional, so that
    // a string can run into the end of the bytes.
    const auto units = [](const std::u16string &s, bool terminated) {
        std::vector<std::uint8_t> bytes;
        for (char16_t c : s) {
            bytes.push_back(std::uint8_t(c));
            bytes.push_back(std::uint8_t(c >> 8));
        }
        if (terminated)
            bytes.insert(bytes.end(), 2, 0);
        return bytes;
    };
    const std::u16string long130(130, u'7');
    // A string ends at a unit that is zero in both bytes, at 128 units or at the end of the image.
    // The unit 0x0100 has a zero low byte but is not a terminator, so it puts a NUL into the
    // result, and the expected text needs an explicit length. A start of 2^64 - 2 checks that
    // adding a unit's two bytes does not wrap to 0 and read from the front.
    const Case cases[] = {
        {"digits", units(u"1199145600", true), 0, "1199145600"},
        {"starts inside", units(u"ABCD", true), 4, "CD"},
        {"130 units", units(long130, true), 0, std::string(128, '7')},
        {"128 units, no terminator needed", units(long130.substr(0, 128), false), 0, std::string(128, '7')},
        {"Latin-1 high byte", units(u"\u00e9t\u00e9", true), 0, "\xe9t\xe9"},
        {"high byte of the unit ignored", units(u"\u20ac", true), 0, "\xac"},
        {"zero low byte, nonzero high byte", units(u"1\u01002", true), 0, std::string("1\0" "2", 3)},
        {"no terminator before the end", units(u"XYZ", false), 0, "XYZ"},
        {"half a unit at the end", {'A', 0, 'B'}, 0, "A"},
        {"start on the last byte", {'A', 0, 'B'}, 2, ""},
        {"start at the end", {'A', 0}, 2, ""},
        {"start near 2^32", {'A', 0}, 0xFFFFFFFFu, ""},
        {"start near 2^64", {'A', 0}, ~std::uint64_t(0) - 1, ""},
        {"empty string", units(u"", true), 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(getStr(FileImage(c.bytes), c.start), c.expected) << c.name;
}

// The fixture's property table, read the way the converter does.
PropertyList readProperties(const X3FBuilder &builder, bool *ok = nullptr)
{
    const testing::X3FFile file = builder.build();
    const FileImage image(file.bytes);
    const std::uint64_t secp = file.layout.propSectionOffset;
    // The list starts with a record from another file; it may not survive, since setPropListDict
    // has to empty the list before filling it.
    PropertyList list{{"STALE", {"left from the last file", 1, 2}}};
    // The entry count is at byte 8 of the section and the last header field at byte 20. Both reads
    // are dereferenced unchecked, which is sound because the fixture holds the whole header.
    const bool read = setPropListDict(image, list, std::uint32_t(secp), *image.readU32LE(secp + 8),
                                      *image.readU32LE(secp + 20));
    if (ok)
        *ok = read;
    return list;
}

TEST(SetPropListDict, RecordsValuesAndTheirExactOffsets)
{
    X3FBuilder builder;
    const testing::X3FLayout layout = builder.build().layout;
    bool ok = false;
    const PropertyList list = readProperties(builder, &ok);
    ASSERT_TRUE(ok);
    // The zero offsets are placeholders: the loop below compares the values alone, and the real
    // offsets are checked one by one after it.
    const PropertyList expected{
        {"CAMMANUF", {"SIGMA", 0, 0}}, {"TIME", {"1199145600", 0, 0}}, {"CAMMODEL", {"SIGMA SD14", 0, 0}}};
    // An equal size also rules out the stale record that readProperties() puts in beforehand.
    ASSERT_EQ(list.size(), expected.size());
    for (const auto &[name, record] : expected)
        EXPECT_EQ(list.at(name).VALUE, record.VALUE) << name;
    // "CAMMANUF\0SIGMA\0" precede the TIME name; "TIME\0" precedes its value.
    const std::uint64_t characterArea = layout.propSectionOffset + 24 + 8 * 3;
    EXPECT_EQ(list.at("CAMMANUF").NAME_START_ADDR, characterArea);
    EXPECT_EQ(list.at("CAMMANUF").VALUE_START_ADDR, characterArea + 2 * 9);
    EXPECT_EQ(list.at("TIME").NAME_START_ADDR, characterArea + 2 * 15);
    EXPECT_EQ(list.at("TIME").VALUE_START_ADDR, layout.timeValueOffset);
    // Counting units gives 9 for "CAMMANUF\0", 6 for "SIGMA\0" and 5 for "TIME\0", 20 in all. This
    // ties the fixture's own offset to that count, so the checks above do not rest on the fixture
    // alone.
    EXPECT_EQ(layout.timeValueOffset, characterArea + 2 * 20);
}

TEST(SetPropListDict, KeepsOnlyNamedValuesAndLetsTheLaterDuplicateWin)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::u16string, std::u16string>> properties;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"no properties", {}, {}},
        {"duplicate names", {{u"TIME", u"1111111111"}, {u"A", u"x"}, {u"TIME", u"2222222222"}},
         {{"TIME", "2222222222"}, {"A", "x"}}},
        {"empty value skipped", {{u"TIME", u""}, {u"A", u"x"}}, {{"A", "x"}}},
        {"empty name skipped", {{u"", u"1199145600"}}, {}},
        {"empty duplicate does not erase", {{u"TIME", u"1"}, {u"TIME", u""}}, {{"TIME", "1"}}},
        {"letter case significant", {{u"TIME", u"1"}, {u"time", u"2"}}, {{"TIME", "1"}, {"time", "2"}}},
        {"130-unit value", {{u"NOTE", std::u16string(130, u'n')}}, {{"NOTE", std::string(128, 'n')}}},
        {"NUL in a value", {{u"TIME", u"11991\u01004560"}}, {{"TIME", std::string("11991\0" "4560", 10)}}},
    };
    for (const auto &c : cases) {
        X3FBuilder builder;
        builder.properties = c.properties;
        bool ok = false;
        const PropertyList list = readProperties(builder, &ok);
        EXPECT_TRUE(ok) << c.name;
        // Drops the offsets, so that a case has to state names and values and nothing more. The
        // comparison is of whole maps, so an extra record fails as well as a missing one.
        std::map<std::string, std::string> values;
        for (const auto &[name, record] : list)
            values[name] = record.VALUE;
        EXPECT_EQ(values, c.expected) << c.name;
    }
}

TEST(SetPropListDict, LaterDuplicateBringsItsOwnOffsets)
{
    X3FBuilder builder;
    builder.properties = {{u"TIME", u"1111111111"}, {u"TIME", u"2222222222"}};
    const testing::X3FLayout layout = builder.build().layout; // the last TIME written
    // The value and its offset must come from the same entry; the later value kept with the
    // earlier offset would point at the wrong string in the file.
    const PropertyList list = readProperties(builder);
    EXPECT_EQ(list.at("TIME").VALUE_START_ADDR, layout.timeValueOffset);
}

TEST(SetPropListDict, RefusesTablesAndStringStartsOutsideTheImage)
{
    const testing::X3FFile file = X3FBuilder().build();
    const std::uint64_t secp = file.layout.propSectionOffset;
    const std::uint64_t length = file.bytes.size();
    struct Case {
        const char *name;
        std::uint32_t secp;
        std::uint32_t entries;
        std::uint64_t patchAt; // 0: no patch
        std::uint32_t patch;
    };
    const auto table = secp + 24;
    // Each number is chosen to pass a check done in 32 bits. 0x20000000 entries of 8 bytes make
    // 2^32, which wraps to 0, and so does a unit offset of 0x80000000 when doubled. (length -
    // table) / 8 + 1 is one entry more than fits. The last case starts one unit past the end,
    // counted from the character area behind the three entries.
    const Case cases[] = {
        {"table runs off the end", std::uint32_t(secp), std::uint32_t((length - table) / 8 + 1), 0, 0},
        {"entries near 2^32", std::uint32_t(secp), 0xFFFFFFFFu, 0, 0},
        {"entries times 8 is 2^32", std::uint32_t(secp), 0x20000000u, 0, 0},
        {"section past the end", std::uint32_t(length), 1, 0, 0},
        {"section near 2^32", 0xFFFFFFF0u, 1, 0, 0},
        {"name offset near 2^32", std::uint32_t(secp), 3, table, 0xFFFFFFFFu},
        {"name offset whose double wraps 32 bits", std::uint32_t(secp), 3, table, 0x80000000u},
        {"value offset near 2^32", std::uint32_t(secp), 3, table + 8 + 4, 0xFFFFFFFEu},
        {"value offset one unit past the end", std::uint32_t(secp), 3, table + 4,
         std::uint32_t((length - (table + 24)) / 2 + 1)},
    };
    for (const auto &c : cases) {
        std::vector<std::uint8_t> bytes = file.bytes;
        if (c.patchAt)
            for (int i = 0; i < 4; ++i)
                bytes[c.patchAt + i] = std::uint8_t(c.patch >> (8 * i));
        PropertyList list{{"STALE", {"x", 1, 2}}};
        EXPECT_FALSE(setPropListDict(FileImage(bytes), list, c.secp, c.entries, 0)) << c.name;
        // A refused table leaves the list empty, with neither the stale record nor those read
        // before the bad entry.
        EXPECT_TRUE(list.empty()) << c.name;
    }
}

// A file without a section directory is refused with 500 whatever it is;
// the rule says whether it is an X3F file at all. The signature is looked
// at only once no directory is found: a file with one is judged by it.
TEST(DecideCorrection, SaysWhetherAFileWithoutDirectoryIsAnX3FFile)
{
    using Rule = FailureCause::Rule;
    const auto text = [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
    const testing::X3FFile whole = X3FBuilder::needingCorrection().build();
    std::vector<std::uint8_t> cutBeforeDirectory = whole.bytes;
    // Keeps "SEC" and loses the 'd'. The start of the file is still that of an X3F file, so the
    // cause is the missing directory and not a foreign file.
    cutBeforeDirectory.resize(whole.layout.directoryOffset + 3);
    std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    jpeg.resize(4096, 0x55);
    // Every X3F file's signature, then a directory without PROP.
    std::vector<std::uint8_t> signedDirectoryFile = directoryFile({"IMA2"}, 16);
    // Overwrites the first four of the eight lead bytes, so the directory stays at offset 8.
    std::copy_n("FOVb", 4, signedDirectoryFile.begin());
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        Rule rule;
    };
    // A file that is a beginning of the signature, or the signature alone, counts as cut short;
    // one other byte among them makes it a foreign file. The result code is the same for all
    // cases, and the cause alone tells them apart.
    const Case cases[] = {
        {"empty", {}, Rule::EmptyFile},
        {"one byte of the signature", text("F"), Rule::CutShort},
        {"three bytes of the signature", text("FOV"), Rule::CutShort},
        {"the signature alone", text("FOVb"), Rule::CutShort},
        {"four other bytes", text("FOVa"), Rule::NotX3FFile},
        {"two bytes of text", text("hi"), Rule::NotX3FFile},
        {"a text file", text("Sunday: 24 shots, card 2\n"), Rule::NotX3FFile},
        {"a JPEG renamed", jpeg, Rule::NotX3FFile},
        {"the signature in the wrong case", text("fovb and some more bytes"), Rule::NotX3FFile},
        {"signature then nothing to find", text("FOVb and some more bytes"), Rule::NoSectionDirectory},
        {"an X3F file cut in its directory's signature", cutBeforeDirectory, Rule::NoSectionDirectory},
        // A directory is judged as it was, signature or none.
        {"a directory without the signature", directoryFile({"IMA2"}, 16), Rule::NoPropEntry},
        {"a directory with the signature", signedDirectoryFile, Rule::NoPropEntry},
    };
    for (const Case &c : cases) {
        PropertyList list;
        const CorrectionDecision decision = decideCorrection(FileImage(c.bytes), list, Pauses::none());
        EXPECT_EQ(decision.result, ConversionResult::NoSectionDirectory) << c.name;
        EXPECT_EQ(decision.cause, FailureCause::refusedBy(c.rule)) << c.name;
    }
}

TEST(DecideCorrection, PausesAfterEveryMissedProbeAndEveryExaminedEntry)
{
    const testing::X3FFile file = X3FBuilder::withTime(u"1234567890").build();
    const FileImage image(file.bytes);
    PropertyList list;
    std::uint64_t pauses = 0;
    EXPECT_EQ(decideCorrection(image, list, Pauses::counting(pauses)).result, ConversionResult::Corrected);
    // Probing starts at L - 4, and the probe that hits takes no pause, so the distance to the
    // directory is the number of misses.
    const std::uint64_t directoryMisses = image.length() - 4 - file.layout.directoryOffset;
    const std::uint64_t directoryEntries = 2;   // the image and PROP entries
    const std::uint64_t unmatchedIfdEntries = 2; // Make in IFD0, DateTimeOriginal in the Exif IFD
    EXPECT_EQ(pauses, directoryMisses + directoryEntries + unmatchedIfdEntries);
}

TEST(Pauses, EachProbePauseLastsAtLeastItsLength)
{
    const Pauses pauses = Pauses::product();
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pauses.afterProbe();
        // A sleep may last longer than asked, so just the lower bound can be tested. The steady
        // clock does not jump when the system time is set.
        EXPECT_GE(std::chrono::steady_clock::now() - start, Pauses::productProbePause) << i;
    }
}

// A file's pauses stop after the budget, and only the sleeping stops: every
// search gives the answer it gives without pauses.
TEST(DecideCorrection, PausesStopAfterTheBudgetAndTheAnswersStayTheSame)
{
    // `expected` must hold for the runs with and without pauses; `pauses` is the count of the run
    // with them.
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        ConversionResult expected;
        std::uint64_t pauses;
    };
    const testing::X3FFile plain = X3FBuilder::withTime(u"1199145600").build();
    // Back to the directory, its two entries, then one unmatched entry in
    // each IFD: every pause is taken.
    const std::uint64_t plainPauses = plain.bytes.size() - 4 - plain.layout.directoryOffset + 2 + 2;
    constexpr std::uint64_t budgetSpent = Pauses::probePauseBudget;
    std::vector<std::uint8_t> farDirectory = X3FBuilder::needingCorrection().build().bytes;
    // Bytes after the directory: every one is probed on the way back to it,
    // and the PROP search goes on over them as entries.
    farDirectory.insert(farDirectory.end(), 100000, 0x20);
    const Case cases[] = {
        {"camera-shaped file", plain.bytes, ConversionResult::AlreadyCorrect, plainPauses},
        {"no directory in 1 MiB", std::vector<std::uint8_t>(1 << 20, 0xFF), ConversionResult::NoSectionDirectory,
         budgetSpent},
        {"directory far from the end", farDirectory, ConversionResult::Corrected, budgetSpent},
    };
    for (const Case &c : cases) {
        // Both runs read the same image and fill separate lists, so a difference can come only
        // from the pauses.
        const FileImage image(c.bytes);
        PropertyList unpaused, paused;
        const CorrectionDecision without = decideCorrection(image, unpaused, Pauses::none());
        std::uint64_t pauses = 0;
        const CorrectionDecision with = decideCorrection(image, paused, Pauses::counting(pauses));
        EXPECT_EQ(with.result, c.expected) << c.name;
        EXPECT_EQ(without.result, c.expected) << c.name;
        EXPECT_EQ(paused, unpaused) << c.name;
        EXPECT_EQ(with.time, without.time) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
    }

    // An IFD0 that claims 65535 entries, none of them the Exif pointer.
    std::vector<std::uint8_t> exif{0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0,
                                   'M',  'M',  0,    42,   0, 0, 0,   8,   0xFF, 0xFF};
    // Adds room for all the claimed entries, 12 * 65535 = 786,420 bytes, so that the loop runs
    // through them and is not ended by the end of the file. They are zero, and a zero tag is not
    // the Exif pointer.
    exif.resize(exif.size() + 12 * 65535, 0);
    const FileImage image(exif);
    std::uint64_t pauses = 0;
    const ExifReading with = readExifDateTime(image, Pauses::counting(pauses));
    const ExifReading without = readExifDateTime(image, Pauses::none());
    // std::get throws if the reading holds a date instead of a code, so a wrongly accepted block
    // fails the test too.
    EXPECT_EQ(std::get<ConversionResult>(with), ConversionResult::NoExifPointer);
    EXPECT_EQ(std::get<ConversionResult>(without), ConversionResult::NoExifPointer);
    EXPECT_EQ(pauses, Pauses::probePauseBudget);
}

// A property section of many distinct names, written to the end of `bytes`:
// each name is the 128-unit window of one long run of letters that starts
// one unit after the one before, so that a name costs a file two bytes and
// its table entry eight. `entries` are (name, value) unit offsets into the
// character area, where the run starts at 0 and `TableText` says what follows.
struct TableText {
    std::uint32_t run = 0;         // the letters
    std::uint32_t time = 0;        // "TIME"
    std::uint32_t timeValue = 0;   // "1234567890"
    std::uint32_t otherValue = 0;  // "2222222222"
    std::uint32_t empty = 0;       // ""
};

// Writes a 24-byte header, the table and then the text, so the offsets in `entries` must be known
// before the text exists; tableTextFor() supplies them. `runLength` must be the same in both
// calls, or the entries will point into the wrong strings.
TableText appendTable(std::vector<std::uint8_t> &bytes, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &entries,
                      std::uint32_t runLength)
{
    const auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(v >> (8 * i)));
    };
    const auto units = [&](const std::string &text) {
        for (char c : text) {
            bytes.push_back(std::uint8_t(c));
            bytes.push_back(0);
        }
        bytes.insert(bytes.end(), 2, 0);
    };
    bytes.insert(bytes.end(), {'S', 'E', 'C', 'p'});
    le32(0x00020000);
    le32(std::uint32_t(entries.size()));
    le32(0);
    le32(0);
    le32(0);
    for (const auto &[name, value] : entries) {
        le32(name);
        le32(value);
    }
    // The extra 128 letters give the windows that start near the end of the run their full length.
    // The highest start in use is `runLength` itself, as the value of the last name.
    std::string run(runLength + 128, 'A');
    std::uint32_t state = 7;
    for (char &c : run) {
        // A fixed seed gives the same letters on each call. The unsigned product wraps by
        // definition, and the letter comes from the upper bits because the low bits of such a
        // generator repeat after a short period.
        state = state * 1103515245u + 12345u;
        c = char('A' + (state >> 16) % 26);
    }
    TableText text;
    units(run);
    // The + 1 steps over the run's terminator. For a run length of 3000 the run has 3128 letters,
    // so "TIME" starts at unit 3129, its value at 3134, the other value at 3145 and the empty
    // string at 3156.
    text.time = std::uint32_t(run.size() + 1);
    units("TIME");
    text.timeValue = text.time + 5;
    units("1234567890");
    text.otherValue = text.timeValue + 11;
    units("2222222222");
    text.empty = text.otherValue + 11;
    units("");
    return text;
}

// The offsets appendTable() will give its texts for a run of `runLength`.
TableText tableTextFor(std::uint32_t runLength)
{
    // The texts' offsets count from the character area and do not depend on the table's size, so
    // an empty table gives the right answer.
    std::vector<std::uint8_t> scratch;
    return appendTable(scratch, {}, runLength);
}

// The list as it is read with every record held.
PropertyList naiveProperties(const FileImage &image, std::uint64_t secp)
{
    // A deliberately simple reader to compare with: it has no limit and no bounds checks of its
    // own, so the table must lie inside the image.
    PropertyList list;
    const std::uint64_t entries = *image.readU32LE(secp + 8);
    const std::uint64_t area = secp + 24 + 8 * entries;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t name = area + 2 * std::uint64_t(*image.readU32LE(secp + 24 + 8 * i));
        const std::uint64_t value = area + 2 * std::uint64_t(*image.readU32LE(secp + 28 + 8 * i));
        // Entries with an empty name or an empty value are skipped before the insertion, so an
        // empty later duplicate does not replace an earlier record.
        if (!getStr(image, name).empty() && !getStr(image, value).empty())
            list.insert_or_assign(getStr(image, name), PropertyRecord{getStr(image, value), name, value});
    }
    return list;
}

// `count` distinct names with their values, then TIME twice (the later one
// wins), a duplicate of the first name, and the entries `tail` adds.
std::vector<std::pair<std::uint32_t, std::uint32_t>> hostileEntries(std::uint32_t count,
                                                                    std::vector<std::pair<std::uint32_t, std::uint32_t>> tail)
{
    const TableText text = tableTextFor(count);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    // Name i starts at unit i and its value one unit later, so each value is itself a window of
    // the run and no more text is needed.
    for (std::uint32_t i = 0; i < count; ++i)
        entries.emplace_back(i, i + 1);
    // The order matters: the first TIME has to lose to the one two entries below, the empty name
    // has to be skipped, and the duplicate of the first name becomes the last record unless `tail`
    // adds another.
    entries.emplace_back(text.time, text.otherValue);
    entries.emplace_back(text.empty, text.timeValue);
    entries.emplace_back(text.time, text.timeValue);
    entries.emplace_back(0, text.otherValue);
    entries.insert(entries.end(), tail.begin(), tail.end());
    return entries;
}

TEST(SetPropListDict, AHostileTableYieldsTheRecordsTheWholeListWouldHold)
{
    constexpr std::uint32_t count = 3000;
    const TableText text = tableTextFor(count);
    struct Case {
        const char *name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> tail;
        std::size_t limit;
        // The names expected past the limit. An empty list means that the whole naive list is
        // expected, so the case without TIME gets its name inside the loop.
        std::vector<std::string> kept; // empty: every record
    };
    const std::string firstName = [&] {
        std::vector<std::uint8_t> bytes;
        appendTable(bytes, hostileEntries(count, {}), count);
        // The character area lies behind the header and count + 4 entries, the four being those
        // hostileEntries() adds, and the first name starts at its beginning.
        return getStr(FileImage(bytes), 24 + 8 * (count + 4));
    }();
    const Case cases[] = {
        {"held whole under the limit", {}, propertyRecordLimit, {}},
        {"over the limit: TIME and the last record", {}, 100, {"TIME", firstName}},
        {"last record is TIME", {{text.time, text.otherValue}}, 100, {"TIME"}},
        {"TIME with an empty value last", {{text.time, text.empty}}, 100, {"TIME", firstName}},
        {"no TIME", {}, 100, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries = hostileEntries(count, c.tail);
        // Removing entries moves the character area, but the offsets count from it, so the
        // remaining entries still reach their texts.
        if (std::string(c.name) == "no TIME")
            std::erase_if(entries, [&](const auto &e) { return e.first == text.time; });
        std::vector<std::uint8_t> bytes;
        appendTable(bytes, entries, count);
        const FileImage image(bytes);
        const PropertyList naive = naiveProperties(image, 0);
        // At least 3000 records show that the names really are distinct; with many repeats the
        // list might not reach the limit and the case would prove nothing.
        ASSERT_GE(naive.size(), count) << c.name;

        PropertyList list{{"STALE", {"x", 1, 2}}};
        ASSERT_TRUE(setPropListDict(image, list, 0, std::uint32_t(entries.size()), 0, c.limit)) << c.name;
        std::vector<std::string> kept = c.kept;
        if (std::string(c.name) == "no TIME")
            kept = {firstName};
        if (kept.empty()) {
            EXPECT_EQ(list, naive) << c.name;
            continue;
        }
        EXPECT_EQ(list.size(), kept.size()) << c.name;
        for (const std::string &name : kept) {
            ASSERT_TRUE(list.contains(name)) << c.name << " " << name;
            // Compares with the naive record, so the kept one must come from the winning entry:
            // for the first name that is its later duplicate and not entry 0.
            EXPECT_EQ(list.at(name), naive.at(name)) << c.name << " " << name;
        }
    }
}

TEST(SetPropListDict, AHostileTableRefusesAStringStartOutsideTheImageAfterTheLimit)
{
    constexpr std::uint32_t count = 500;
    std::vector<std::uint8_t> bytes;
    // The bad name offset is in the last entry, long after the limit of 10 is passed. Records that
    // are no longer held must still have their string starts checked.
    const auto entries = hostileEntries(count, {{0xFFFFFFF0u, 0}});
    appendTable(bytes, entries, count);
    PropertyList list{{"STALE", {"x", 1, 2}}};
    EXPECT_FALSE(setPropListDict(FileImage(bytes), list, 0, std::uint32_t(entries.size()), 0, 10));
    EXPECT_TRUE(list.empty());
}

// Past the product's limit the converter decides as it would with every
// record held.
TEST(DecideCorrection, AHostileTableGivesTheSameDecision)
{
    // Goes by the product's own limit, since decideCorrection is called without one, and stays
    // above it if the limit is changed.
    constexpr std::uint32_t count = propertyRecordLimit + 1000;
    struct Case {
        const char *name;
        bool withTime;
        ConversionResult expected;
    };
    for (const Case c : {Case{"TIME among the names", true, ConversionResult::Corrected},
                         Case{"no TIME", false, ConversionResult::NoTimeProperty}}) {
        X3FBuilder builder;
        builder.lastPart = testing::LastPart::PropertySection;
        testing::X3FFile file = builder.build();
        // The property section is the last part, so the cut removes it and nothing else. The table
        // appended next starts at the same offset, and the directory's PROP entry still points to
        // it.
        file.bytes.resize(file.layout.propSectionOffset);
        auto entries = hostileEntries(count, {});
        const std::uint32_t time = tableTextFor(count).time;
        if (!c.withTime)
            std::erase_if(entries, [&](const auto &e) { return e.first == time; });
        appendTable(file.bytes, entries, count);
        const FileImage image(file.bytes);
        const PropertyList naive = naiveProperties(image, file.layout.propSectionOffset);
        // Makes sure that the table really exceeds the limit; otherwise both readers would hold
        // all records and the comparison would be empty.
        ASSERT_GT(naive.size(), propertyRecordLimit) << c.name;

        PropertyList list;
        const CorrectionDecision decision = decideCorrection(image, list, Pauses::none());
        EXPECT_EQ(decision.result, c.expected) << c.name;
        // Past the limit at most TIME and the last record remain, which keeps the memory for such
        // a table small.
        EXPECT_LE(list.size(), 2u) << c.name;
        if (c.withTime) {
            EXPECT_EQ(decision.time, naive.at("TIME")) << c.name;
        }
    }
}

} // namespace
} // namespace x3f
