/*
 * Damages fixture-built X3F files in known places and checks that each is refused with its code
 * and left byte for byte as it was. The corpus pairs a builder with a mutation that runs after the
 * build, because it needs the layout's offsets. One test sends the corpus through the converter
 * and real files in a scratch home; another asks decideCorrection about the same bytes twice, held
 * whole and read in pieces, and adds random mutants. A byte source that fails after a set number
 * of reads covers disk failures, and a last test shows that the undamaged layouts convert.
 */
#include "core/converter.h"
#include "core/jpeg_preview.h"
#include "core/property_list.h"
#include "disk/posix_file_services.h"
#include "tests/support/piece_source.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace x3f {
namespace {

using testing::LastPart;
using testing::ScratchHome;
using testing::X3FBuilder;
using testing::X3FLayout;
using Bytes = std::vector<std::uint8_t>;

// Section headers, directory entries and the property table hold little-endian numbers, so
// 0x20000000 is stored as 00 00 00 20. The at() call throws when a layout offset is wrong, where
// plain indexing would write outside the vector.
void setLE32(Bytes &b, std::uint64_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = std::uint8_t(v >> (8 * i));
}

// The fixture's Exif block is big-endian, unlike the sections around it: the first byte is shifted
// by 24 and the last by 0. Using the little-endian helper on an Exif field would plant a different
// number from the one the case names.
void setBE32(Bytes &b, std::uint64_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = std::uint8_t(v >> (24 - 8 * i));
}

// An IFD starts with a two-byte entry count, which is what this writes; a four-byte write there
// would also spoil the tag of the first entry.
void setBE16(Bytes &b, std::uint64_t at, std::uint16_t v)
{
    b.at(at) = std::uint8_t(v >> 8);
    b.at(at + 1) = std::uint8_t(v);
}

// Where the fixture keeps the fields the corpus corrupts.
std::uint64_t propEntryOffsetField(const X3FLayout &l) { return l.directoryOffset + 12 + 12; } // after IMA2
// The table follows a 24-byte section header. Each entry takes eight bytes, the name's offset and
// then the value's, both in 16-bit units from the end of the table, so propTable + 8 + 4 is the
// value offset of the second entry.
std::uint64_t propTable(const X3FLayout &l) { return l.propSectionOffset + 24; }
// An IFD is a two-byte count followed by 12-byte entries whose value sits at byte 8. Skipping the
// count and one entry gives 2 + 12 + 8 = 22 bytes from the start of IFD0.
std::uint64_t exifPointerValue(const X3FLayout &l) { return l.ifd0Offset + 2 + 12 + 8; }      // second entry
std::uint64_t dateOffsetValue(const X3FLayout &l) { return l.exifIfdOffset + 2 + 12 + 8; }    // second entry
// The name and its terminator are five 16-bit units, so it starts ten bytes before the value. This
// holds because the fixture writes the value straight after the name.
std::uint64_t timeName(const X3FLayout &l) { return l.timeValueOffset - 10; }                 // "TIME\0"

// A place inside the fixture's raw data filler.
constexpr std::uint64_t rawDataCopy = 64;

// Both ranges must lie inside `b`, as nothing is checked here, and the target must not start
// within the source, since the copy runs forwards.
void copyInto(Bytes &b, std::uint64_t from, std::uint64_t length, std::uint64_t to)
{
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(from), length, b.begin() + static_cast<std::ptrdiff_t>(to));
}

// The offset from T that reaches `target` only when T + offset wraps at 2^32.
std::uint32_t wrappingOnto(const X3FLayout &l, std::uint64_t target)
{
    // With T = 100 and a target of 64 this gives 2^32 - 36. Added to T it is 2^32 + 64, which a
    // 32-bit sum would turn into 64 and a 64-bit sum keeps far past the end. The target must lie
    // below T; otherwise the cast yields the plain offset target - T and nothing wraps.
    return std::uint32_t((std::uint64_t(1) << 32) - l.tiffOffset + target);
}

// One corpus entry. The builder is kept rather than built bytes, so that each test builds its own
// file and takes the offsets for `mutate` from that same build.
struct HostileCase {
    const char *name;
    X3FBuilder builder;
    // Gets the finished bytes and may change, shorten or lengthen them. The layout still describes
    // the file as built, so after a cut its offsets can lie past the end.
    std::function<void(Bytes &, const X3FLayout &)> mutate;
    ConversionResult expected;
};

// `last` chooses the part that ends the file, so that a cut from the end damages that part and
// leaves those before it whole. `change` runs after the other settings and can override them.
X3FBuilder laidOut(LastPart last, std::function<void(X3FBuilder &)> change = {})
{
    // TIME is the last property, so a cut in the property section can stop
    // inside its name or value.
    X3FBuilder builder = X3FBuilder::withTime(u"1234567890");
    builder.lastPart = last;
    // The default argument is an empty function, and calling one would throw
    // std::bad_function_call.
    if (change)
        change(builder);
    return builder;
}

// Turns a rule for the new length into a mutation. The length must not exceed the file's, because
// resize would then add zeros in place of cutting. `length` is captured by value, since the
// returned lambda outlives this call.
const auto cutAt = [](std::function<std::uint64_t(const X3FLayout &)> length) {
    return [length](Bytes &b, const X3FLayout &l) { b.resize(length(l)); };
};

// Each hostile file is refused with its code, and its bytes stay as they
// were; the converter runs through the product's file services.
std::vector<HostileCase> hostileCases()
{
    using R = ConversionResult;
    // With the directory at the end, a cut at directoryOffset + 36 keeps the 12-byte header and
    // two whole 12-byte entries. PROP then fills the last 12 bytes, where the entry loop no longer
    // looks at a second entry, so even this complete entry is refused.
    const X3FBuilder plain = laidOut(LastPart::Directory);
    // A cut before the TIME value puts a string start outside the file, which refuses the whole
    // table. A cut ten bytes into the value leaves five of its ten digits: the table is accepted
    // and the refusal comes later, from the value itself.
    const X3FBuilder propsLast = laidOut(LastPart::PropertySection);
    // The date takes 20 bytes, 19 characters and a terminator. The cut at dateTextOffset + 19
    // loses just the terminator, and that is enough for a refusal.
    const X3FBuilder previewLast = laidOut(LastPart::Preview);
    // The two cases with a count of 0xFFFF also leave out the pointer or the date. With the wanted
    // entry present the search would meet it early and not depend on the count at all.
    const HostileCase cases[] = {
        // Truncations at the structural boundaries of each part.
        {"empty", plain, cutAt([](auto &) { return 0; }), R::NoSectionDirectory},
        {"four bytes", plain, cutAt([](auto &) { return 4; }), R::NoSectionDirectory},
        {"directory signature cut", plain, cutAt([](auto &l) { return l.directoryOffset + 3; }),
         R::NoSectionDirectory},
        {"directory signature ends the file", plain, cutAt([](auto &l) { return l.directoryOffset + 4; }),
         R::NoSectionDirectory},
        {"first entry cut", plain, cutAt([](auto &l) { return l.directoryOffset + 12 + 11; }),
         R::NoSectionDirectory},
        {"only the image entry", plain, cutAt([](auto &l) { return l.directoryOffset + 24; }),
         R::NoSectionDirectory},
        {"PROP entry in the last 12 bytes", plain, cutAt([](auto &l) { return l.directoryOffset + 36; }),
         R::NoSectionDirectory},
        {"property header cut before entries", propsLast, cutAt([](auto &l) { return l.propSectionOffset + 10; }),
         R::NoSectionDirectory},
        {"property header cut before headerLength", propsLast,
         cutAt([](auto &l) { return l.propSectionOffset + 22; }), R::NoSectionDirectory},
        {"name/value table cut", propsLast, cutAt([](auto &l) { return propTable(l) + 8 + 4; }),
         R::NoSectionDirectory},
        {"cut where the TIME name starts", propsLast, cutAt([](auto &l) { return timeName(l); }),
         R::NoSectionDirectory},
        {"cut inside the TIME name", propsLast, cutAt([](auto &l) { return timeName(l) + 4; }),
         R::NoSectionDirectory},
        {"cut inside the TIME value", propsLast, cutAt([](auto &l) { return l.timeValueOffset + 10; }),
         R::TimeValueMalformed},
        {"Exif signature cut", previewLast, cutAt([](auto &l) { return l.jpegOffset + 9; }), R::NoUsableExifDate},
        {"IFD0 count cut", previewLast, cutAt([](auto &l) { return l.ifd0Offset + 1; }), R::NoExifPointer},
        {"IFD0 entry cut", previewLast, cutAt([](auto &l) { return l.ifd0Offset + 2 + 12 + 6; }), R::NoExifPointer},
        {"Exif IFD count cut", previewLast, cutAt([](auto &l) { return l.exifIfdOffset + 1; }), R::NoExifPointer},
        {"Exif IFD entry cut", previewLast, cutAt([](auto &l) { return l.exifIfdOffset + 2 + 12 + 5; }),
         R::NoExifPointer},
        {"date text cut", previewLast, cutAt([](auto &l) { return l.dateTextOffset + 19; }), R::NoExifPointer},

        // Counts and offsets that point away.
        {"entries near 2^32", plain, [](Bytes &b, auto &l) { setLE32(b, l.propSectionOffset + 8, 0xFFFFFFFF); },
         R::NoSectionDirectory},
        {"entries times 8 is 2^32", plain,
         [](Bytes &b, auto &l) { setLE32(b, l.propSectionOffset + 8, 0x20000000); }, R::NoSectionDirectory},
        {"name offset near 2^32", plain, [](Bytes &b, auto &l) { setLE32(b, propTable(l), 0xFFFFFFFF); },
         R::NoSectionDirectory},
        {"name offset doubling to 2^32", plain, [](Bytes &b, auto &l) { setLE32(b, propTable(l), 0x80000000); },
         R::NoSectionDirectory},
        {"TIME value offset near 2^32", plain,
         [](Bytes &b, auto &l) { setLE32(b, propTable(l) + 8 + 4, 0xFFFFFFF0); }, R::NoSectionDirectory},
        {"SECp offset past the end", plain,
         [](Bytes &b, auto &l) { setLE32(b, propEntryOffsetField(l), std::uint32_t(b.size())); },
         R::NoSectionDirectory},
        {"SECp offset near 2^32", plain, [](Bytes &b, auto &l) { setLE32(b, propEntryOffsetField(l), 0xFFFFFFF0); },
         R::NoSectionDirectory},
        {"IFD0 count 0xFFFF, no pointer", laidOut(LastPart::Directory, [](X3FBuilder &b) { b.withExifPointer = false; }),
         [](Bytes &b, auto &l) { setBE16(b, l.ifd0Offset, 0xFFFF); }, R::NoExifPointer},
        {"Exif IFD count 0xFFFF, no date", laidOut(LastPart::Directory, [](X3FBuilder &b) { b.exifDate.reset(); }),
         [](Bytes &b, auto &l) { setBE16(b, l.exifIfdOffset, 0xFFFF); }, R::NoExifPointer},
        {"Exif offset 0xFFFFFFF0", plain, [](Bytes &b, auto &l) { setBE32(b, exifPointerValue(l), 0xFFFFFFF0); },
         R::NoExifPointer},
        {"Exif offset past the end", plain,
         [](Bytes &b, auto &l) { setBE32(b, exifPointerValue(l), std::uint32_t(b.size() - l.tiffOffset)); },
         R::NoExifPointer},
        {"date offset past the end", plain,
         [](Bytes &b, auto &l) { setBE32(b, dateOffsetValue(l), std::uint32_t(b.size() - l.tiffOffset)); },
         R::NoExifPointer},
        {"date text one byte short of the end", plain,
         [](Bytes &b, auto &l) { setBE32(b, dateOffsetValue(l), std::uint32_t(b.size() - l.tiffOffset - 19)); },
         R::NoExifPointer},
        {"date offset near 2^32", plain, [](Bytes &b, auto &l) { setBE32(b, dateOffsetValue(l), 0xFFFFFFFF); },
         R::NoExifPointer},
        // An offset whose sum with T would wrap in 32 bits onto a copy, in
        // the raw data, of the structure it should have reached.
        {"Exif offset wrapping onto a copy of the Exif IFD", plain,
         [](Bytes &b, auto &l) {
             // A whole IFD of two entries: 2 bytes of count, 2 * 12 of entries and 4 for the
             // offset of the next IFD, 30 in all. The copy has to be complete, so that a reader
             // whose sum wrapped would find a usable IFD there and miss the expected code.
             copyInto(b, l.exifIfdOffset, 2 + 2 * 12 + 4, rawDataCopy);
             setBE32(b, exifPointerValue(l), wrappingOnto(l, rawDataCopy));
         },
         R::NoExifPointer},
        {"date offset wrapping onto a copy of the date", plain,
         [](Bytes &b, auto &l) {
             // Copies the 19 characters and the terminator, so that a wrapped offset would reach a
             // well-formed date and the case would be decided differently.
             copyInto(b, l.dateTextOffset, 20, rawDataCopy);
             setBE32(b, dateOffsetValue(l), wrappingOnto(l, rawDataCopy));
         },
         R::NoExifPointer},
        {"directory signature only at offset 0", plain,
         [](Bytes &b, auto &l) {
             // Turns the real signature into "SECx". The one written at offset 0 is then the only
             // one the case plants, and the search stops at offset 1.
             b.at(l.directoryOffset + 3) = 'x';
             std::copy_n("SECd", 4, b.begin());
         },
         R::NoSectionDirectory},
        {"bare Exif signature ends the file", plain,
         [](Bytes &b, auto &) { b.insert(b.end(), {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f'}); },
         R::NoExifPointer},
    };
    return {std::begin(cases), std::end(cases)};
}

// The mutated bytes serve twice, as the content of the photo on disk and as what must still be
// there after the conversion. The folder listings then show whether the converter left anything
// else behind.
TEST(HostileInput, EachFileGetsItsCodeAndStaysByteIdentical)
{
    for (const auto &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        testing::X3FFile file = c.builder.build();
        c.mutate(file.bytes, file.layout);
        // A new home for each case, so that a backup or trashed file left by one case cannot show
        // up in the listings of the next.
        ScratchHome scratch;
        const auto path = scratch.photos() / "IMG0001.X3F";
        testing::writeBytes(path, file.bytes);

        disk::PosixFileServices disk;
        X3FDateConverter converter(disk, Pauses::none());
        PropertyList propListDict;
        // Backups are switched on so that the listing of the photo folder shows how far a refused
        // conversion went.
        const std::atomic<bool> backupOn(true);
        EXPECT_EQ(converter.convertX3FDate(path.string(), propListDict, backupOn), c.expected);

        EXPECT_EQ(testing::readBytes(path), file.bytes);
        EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
        // Only a file refused for its TIME value got as far as the backup.
        std::set<std::string> expected{"IMG0001.X3F"};
        if (c.expected == ConversionResult::TimeValueMalformed)
            expected.insert("IMG0001.old");
        // The exact set is compared, so a leftover working file fails the case just as a missing
        // photo or an unexpected backup does.
        EXPECT_EQ(ScratchHome::entries(scratch.photos()), expected);
    }
}

// What the rules decide on `bytes`, and the pauses they take, held in memory
// and read from the file a piece at a time, must be the same.
void expectTheSameDecision(const Bytes &bytes, const std::string &what)
{
    std::uint64_t wholePauses = 0, piecePauses = 0;
    PropertyList wholeList, pieceList;
    const CorrectionDecision whole = decideCorrection(FileImage(bytes), wholeList, Pauses::counting(wholePauses));
    const FileImage pieces = testing::PieceSource::imageOf(bytes);
    const CorrectionDecision read = decideCorrection(pieces, pieceList, Pauses::counting(piecePauses));
    // Checked first, because after a failed read the other comparisons would say nothing about the
    // rules. A failed ASSERT leaves this function alone, so the callers' loops go on to the next
    // file.
    ASSERT_FALSE(pieces.failure().known()) << what;
    ASSERT_EQ(read.result, whole.result) << what;
    ASSERT_EQ(read.cause, whole.cause) << what;
    ASSERT_EQ(read.time, whole.time) << what;
    ASSERT_EQ(read.exif.seconds, whole.exif.seconds) << what;
    ASSERT_EQ(read.exif.year + read.exif.month + read.exif.day + read.exif.hour + read.exif.minute + read.exif.second,
              whole.exif.year + whole.exif.month + whole.exif.day + whole.exif.hour + whole.exif.minute +
                  whole.exif.second)
        << what;
    ASSERT_EQ(pieceList, wholeList) << what;
    // Equal counts show that reading in pieces neither skips nor repeats a probe that pauses, even
    // where the decision would come out the same.
    ASSERT_EQ(piecePauses, wholePauses) << what;
}

TEST(HostileInput, AFileReadAPieceAtATimeIsDecidedAsOneHeldWhole)
{
    for (const auto &c : hostileCases()) {
        testing::X3FFile file = c.builder.build();
        c.mutate(file.bytes, file.layout);
        expectTheSameDecision(file.bytes, c.name);
    }
    // Mutants of each layout: bytes of the structures changed at random,
    // and cuts, so that every rule meets bytes read from the file.
    std::mt19937 random(28);
    // The generator has a fixed seed and runs on through all three layouts. A mutant therefore
    // depends on those before it, and repeating a reported one means running the loops from the
    // start.
    for (const LastPart last : {LastPart::Directory, LastPart::PropertySection, LastPart::Preview}) {
        const testing::X3FFile file = laidOut(last).build();
        const X3FLayout &l = file.layout;
        const std::uint64_t places[] = {l.directoryOffset, l.propSectionOffset, propTable(l), l.timeValueOffset,
                                        l.jpegOffset, l.ifd0Offset, l.exifIfdOffset, l.dateTextOffset};
        for (int round = 0; round < 400; ++round) {
            Bytes bytes = file.bytes;
            // Makes one to three changes, each 0 to 39 bytes past the start of a structure. Half
            // of them put in a random byte and half flip the lowest bit, which turns the 'd' of
            // "SECd" (0x64) into 'e' (0x65), a near miss that random bytes would seldom give.
            for (int k = 1 + int(random() % 3); k > 0; --k) {
                const std::uint64_t at = places[random() % std::size(places)] + random() % 40;
                if (at < bytes.size())
                    bytes[at] = random() % 2 ? std::uint8_t(random()) : std::uint8_t(bytes[at] ^ 1);
            }
            // One mutant in four is also cut, to a length from 0 up to its full size; the + 1 lets
            // the uncut length come up too.
            if (random() % 4 == 0)
                bytes.resize(random() % (bytes.size() + 1));
            expectTheSameDecision(bytes, "layout " + std::to_string(int(last)) + ", mutant " + std::to_string(round));
        }
    }
}

// Bytes of a file whose reads stop working after the first `working`, as a
// disk's do when it fails in the middle of a file.
class FailingAfter final : public ByteSource {
public:
    // `working` counts reads and not bytes: 0 fails the very first read, and the largest
    // std::size_t gives a source that in practice does not fail.
    FailingAfter(Bytes bytes, std::size_t working) : _bytes(std::move(bytes)), _working(working) {}
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override
    {
        // The count before this read is compared, so with `working` = 2 the first two reads
        // succeed and the third fails. As the count keeps growing, all later reads fail as well.
        // `into` is left untouched by a failed read.
        if (_reads++ >= _working) {
            _failed = true;
            return false;
        }
        // The range is not checked here; offset plus length must lie within the bytes, which the
        // image built on this source has to see to.
        std::copy_n(_bytes.begin() + std::ptrdiff_t(offset), into.size(), into.begin());
        return true;
    }
    // Stays set once a read has failed, so it can be asked after the rules have finished. Until
    // then it returns a default cause, which counts as not known.
    FailureCause failure() const override
    {
        return _failed ? FailureCause::at(FailureCause::Step::Read, 5 /* EIO */) : FailureCause{};
    }
    std::size_t reads() const { return _reads; }

private:
    Bytes _bytes;
    std::size_t _working;
    // Mutable because readAt() is const, and atomic so that reads made from several threads would
    // still be counted one by one.
    mutable std::atomic<std::size_t> _reads{0};
    mutable std::atomic<bool> _failed{false};
};

// A read that fails anywhere in the rules, even one of bytes known to lie
// inside the file (a property table larger than a piece, read again), is
// taken as a failed read: nothing read then stands for a value.
TEST(HostileInput, AReadThatFailsAnywhereInTheRulesReadsNothingInItsPlace)
{
    testing::X3FBuilder builder;
    // Lies in 2009, while the fixture's TIME of 1199145600 is the start of 2008, so an undisturbed
    // run ends in Corrected and a failed one can be told from it.
    builder.exifDate = "2009:02:03 04:05:06";
    // The 9000 entries alone take 72,000 bytes of table. Their names repeat after 26 ("PA" to
    // "PZ"), so the table is large while the resulting list stays small.
    for (int k = 0; k < 9000; ++k)
        builder.properties.emplace_back(u"P" + std::u16string(1, char16_t(u'A' + k % 26)), u"V");
    const Bytes bytes = builder.build().bytes;
    PropertyList list;
    // This run without failures counts the reads, and the loop below then fails them one after
    // another: with five reads, `working` goes from 0 to 4.
    const auto all = std::make_shared<FailingAfter>(bytes, std::size_t(-1));
    ASSERT_EQ(decideCorrection(FileImage(all, bytes.size()), list, Pauses::none()).result,
              ConversionResult::Corrected);
    for (std::size_t working = 0; working < all->reads(); ++working) {
        const auto source = std::make_shared<FailingAfter>(bytes, working);
        // The image is told the full length, so the rules see a file that ought to be readable and
        // not one that is short.
        const FileImage image(source, bytes.size());
        const CorrectionDecision decision = decideCorrection(image, list, Pauses::none());
        EXPECT_EQ(image.failure().step, FailureCause::Step::Read) << working;
        EXPECT_NE(decision.result, ConversionResult::Corrected) << working;
        // The first source has used up its working reads, so the searches called directly get a
        // fresh one that fails at the same count.
        const auto source2 = std::make_shared<FailingAfter>(bytes, working);
        const FileImage again(source2, bytes.size());
        if (const auto directory = findSectionDirectory(again, Pauses::none())) {
            const auto preview = findJpegPreview(again, *directory);
            // Exactly one must hold: a preview was found, or a read failed. A missing preview
            // without a known failure would mean that a failed read had been taken for a file that
            // has none.
            EXPECT_TRUE(preview.has_value() != again.failure().known()) << working;
        }
    }
}

// The mutations above, with nothing corrupted, convert: the corpus tests
// the faults, not a fixture that never worked.
TEST(HostileInput, UncorruptedLayoutsConvert)
{
    // Covers the three layouts the corpus is built on. Corrected means that the directory, the
    // TIME value and the Exif date were all reached and that the two times differ.
    for (const LastPart last : {LastPart::Directory, LastPart::PropertySection, LastPart::Preview}) {
        const FileImage image(laidOut(last).build().bytes);
        PropertyList list;
        EXPECT_EQ(decideCorrection(image, list, Pauses::none()).result, ConversionResult::Corrected)
            << int(last);
    }
}

} // namespace
} // namespace x3f
