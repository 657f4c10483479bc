#include "core/converter.h"
#include "core/x3f_generation.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace x3f {
namespace {

using testing::X3FBuilder;
using Rule = FailureCause::Rule;
using R = ConversionResult;

void setLe32(std::vector<std::uint8_t> &bytes, std::uint64_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * i));
}

// Each generation's file as its cameras write it, TIME (where there is one)
// other than the Exif date, in each byte order of the Exif block.
TEST(X3FGeneration, EachGenerationGetsItsOutcome)
{
    for (const testing::X3FGeneration &generation : testing::x3fGenerations) {
        for (const bool littleEndian : {false, true}) {
            SCOPED_TRACE(std::string(generation.model) + (littleEndian ? ", II" : ", MM"));
            const testing::X3FFile file = X3FBuilder::ofGeneration(generation.version, littleEndian).build();
            const FileImage image(file.bytes);
            const auto version = headerVersion(image);
            ASSERT_TRUE(version);
            EXPECT_EQ(std::uint32_t(version->major) << 16 | version->minor, generation.version);

            PropertyList list;
            const CorrectionDecision decision = decideCorrection(image, list, Pauses::none());
            switch (version->major) {
            case 2:
            case 3:
                if (version->major == 2 && version->minor <= 2) {
                    EXPECT_EQ(decision.result, R::NoUsableExifDate);
                    EXPECT_EQ(decision.cause.rule, Rule::NoExifBlock);
                    break;
                }
                EXPECT_EQ(decision.result, R::Corrected);
                EXPECT_EQ(decision.time.VALUE, "1199149999");
                EXPECT_EQ(decision.exif.seconds, 1199145600.0);
                break;
            default:
                EXPECT_EQ(decision.result, R::NoUsableExifDate);
                EXPECT_EQ(decision.cause.rule, Rule::NoTimeToCorrect);
                EXPECT_TRUE(list.empty());
            }
        }
    }
}

// Nothing to correct is said of a whole 4.x file alone: one whose
// directory or sections run past its end, or whose header is not an X3F
// one, stays a file that cannot be read, with the cause it had; and a file
// of another generation without a TIME is a damaged one.
TEST(X3FGeneration, OnlyAWholeFileOfTheQuattroCamerasHasNoTimeToCorrect)
{
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        R result;
        Rule rule;
    };
    const auto of = [](std::uint32_t version, const std::function<void(X3FBuilder &)> &change = {}) {
        X3FBuilder builder = X3FBuilder::ofGeneration(version);
        if (change)
            change(builder);
        return builder.build();
    };
    const auto bytesOf = [&](std::uint32_t version, const std::function<void(X3FBuilder &)> &change = {}) {
        return of(version, change).bytes;
    };
    // The 4.1 file with one field of its directory changed: the count, or
    // the raw data's entry (the second).
    const auto directoryChanged = [&](std::uint64_t field, std::uint32_t value) {
        testing::X3FFile file = of(0x00040001);
        setLe32(file.bytes, file.layout.directoryOffset + field, value);
        return file.bytes;
    };
    const std::uint64_t count = 8, rawEntry = 12 + 12;
    const testing::X3FFile quattro = of(0x00040001);
    const std::uint32_t length = std::uint32_t(quattro.bytes.size());
    std::vector<std::uint8_t> notX3F = quattro.bytes;
    notX3F[3] = 'a';
    std::vector<std::uint8_t> cutInDirectory = quattro.bytes;
    cutInDirectory.resize(cutInDirectory.size() - 10);
    // The file ends with the offset of its directory; cut in those four
    // bytes, or with them naming another offset, it is not as written.
    const auto cutBy = [&](std::size_t bytes) {
        std::vector<std::uint8_t> cut = quattro.bytes;
        cut.resize(cut.size() - bytes);
        return cut;
    };
    std::vector<std::uint8_t> pointerElsewhere = quattro.bytes;
    setLe32(pointerElsewhere, pointerElsewhere.size() - 4, std::uint32_t(quattro.layout.directoryOffset - 12));
    const auto withProperties = [](std::vector<std::pair<std::u16string, std::u16string>> properties) {
        return [properties](X3FBuilder &b) {
            b.withPropSection = true;
            b.properties = properties;
        };
    };
    // A 4.1 file with properties whose PROP entry (the fourth) points at
    // its last eight bytes.
    testing::X3FFile withPropEntry = of(0x00040001, withProperties({{u"CAMMANUF", u"SIGMA"}}));
    std::vector<std::uint8_t> propertiesPastTheEnd = withPropEntry.bytes;
    setLe32(propertiesPastTheEnd, withPropEntry.layout.directoryOffset + 12 + 3 * 12,
            std::uint32_t(propertiesPastTheEnd.size() - 8));

    const Case cases[] = {
        {"4.1", bytesOf(0x00040001), R::NoUsableExifDate, Rule::NoTimeToCorrect},
        {"4.2", bytesOf(0x00040002), R::NoUsableExifDate, Rule::NoTimeToCorrect},
        {"4.1 with properties but no TIME", bytesOf(0x00040001, withProperties({{u"CAMMANUF", u"SIGMA"}})),
         R::NoUsableExifDate, Rule::NoTimeToCorrect},
        {"4.1 with an empty property list", bytesOf(0x00040001, withProperties({})), R::NoUsableExifDate,
         Rule::NoTimeToCorrect},
        // A TIME where the generation keeps none is still corrected.
        {"4.1 with a TIME", bytesOf(0x00040001, withProperties({{u"TIME", u"1199149999"}})), R::Corrected, Rule::None},
        {"4.1, directory counting more entries than the file holds", directoryChanged(count, 1000),
         R::NoSectionDirectory, Rule::NoPropEntry},
        {"4.1, directory counting no entry", directoryChanged(count, 0), R::NoSectionDirectory, Rule::NoPropEntry},
        {"4.1, raw data running past the end", directoryChanged(rawEntry + 4, length), R::NoSectionDirectory,
         Rule::NoPropEntry},
        {"4.1, raw data starting past the end", directoryChanged(rawEntry, length + 1), R::NoSectionDirectory,
         Rule::NoPropEntry},
        {"4.1, cut in the directory", cutInDirectory, R::NoSectionDirectory, Rule::NoPropEntry},
        {"4.1, cut by its last byte", cutBy(1), R::NoSectionDirectory, Rule::NoPropEntry},
        {"4.1, cut by its pointer to the directory", cutBy(4), R::NoSectionDirectory, Rule::NoPropEntry},
        {"4.1, pointer to another offset", pointerElsewhere, R::NoSectionDirectory, Rule::NoPropEntry},
        {"4.1 without the X3F signature", notX3F, R::NoSectionDirectory, Rule::NoPropEntry},
        {"4.1, property section past the end", propertiesPastTheEnd, R::NoSectionDirectory,
         Rule::PropertiesOutside},
        {"2.3 without PROP", bytesOf(0x00020003, [](X3FBuilder &b) { b.withPropSection = false; }),
         R::NoSectionDirectory, Rule::NoPropEntry},
        {"3.0 without PROP", bytesOf(0x00030000, [](X3FBuilder &b) { b.withPropSection = false; }),
         R::NoSectionDirectory, Rule::NoPropEntry},
        {"3.0 without TIME", bytesOf(0x00030000, withProperties({{u"CAMMANUF", u"SIGMA"}})), R::NoTimeProperty,
         Rule::NoTimeProperty},
        {"2.2 with an empty property list", bytesOf(0x00020002, withProperties({})), R::NoProperties,
         Rule::NoProperties},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PropertyList list;
        const CorrectionDecision decision = decideCorrection(FileImage(c.bytes), list, Pauses::none());
        EXPECT_EQ(decision.result, c.result);
        EXPECT_EQ(decision.cause, FailureCause::refusedBy(c.rule));
    }
}

TEST(X3FGeneration, TheHeaderVersionNeedsTheSignatureAndAllFourBytes)
{
    const auto version = [](std::vector<std::uint8_t> bytes) { return headerVersion(FileImage(bytes)); };
    EXPECT_FALSE(version({}));
    EXPECT_FALSE(version({'F', 'O', 'V', 'b', 1, 0, 4}));
    EXPECT_FALSE(version({'F', 'O', 'V', 'B', 1, 0, 4, 0}));
    const auto quattro = version({'F', 'O', 'V', 'b', 1, 0, 4, 0});
    ASSERT_TRUE(quattro);
    EXPECT_EQ(quattro->major, 4);
    EXPECT_EQ(quattro->minor, 1);
    EXPECT_TRUE(keepsNoTime(*quattro));
    EXPECT_FALSE(keepsNoTime(X3FVersion{3, 0}));
    EXPECT_FALSE(keepsNoTime(X3FVersion{2, 3}));
}

} // namespace
} // namespace x3f
