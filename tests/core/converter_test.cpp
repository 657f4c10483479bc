/*
 * Runs the X3F date correction on files in scratch folders and checks the result it reports, the
 * bytes and names it leaves on disk, and the cause it gives when it stops. Many of the tests go
 * through Conversion, which builds an X3F file in memory and keeps it as the yardstick for later
 * comparisons. A test first writes that file out, arms faults or a hook on the injector, and then
 * starts the run. The injector sits between the converter and PosixFileServices, so a hook can
 * alter the disk just before a chosen step. Tests about mounted volumes or a missing Trash use
 * PosixFileServices directly. Two tables check the backup's name and the number parser without any
 * disk.
 */
#include "core/converter.h"
#include "tests/support/fault_injector.h"
#include "disk/posix_file_services.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"
#include "tests/disk/scratch_volume.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::FaultInjector;
using testing::ScratchHome;
using testing::X3FBuilder;
using Operation = FaultInjector::Operation;

constexpr const char *fileName = "IMG0001.X3F";
constexpr const char *backupName = "IMG0001.old";
constexpr std::uint64_t patchLength = 22; // ten units and the terminator

// Content unlike a built X3F file, so a backup that was overwritten, or replaced by a copy of the
// original, shows up as a difference in bytes.
const std::vector<std::uint8_t> earlierBackup{'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// The TIME value's 22 bytes as the patch writes them.
std::vector<std::uint8_t> timeUnits(const std::string &digits)
{
    // Each digit becomes a 16-bit unit with its low byte first: '1' gives 0x31 0x00. Ten digits
    // thus take 20 bytes, and the two zeros added at the end bring the value to 22.
    std::vector<std::uint8_t> units;
    for (char c : digits) {
        units.push_back(std::uint8_t(c));
        units.push_back(0);
    }
    // The terminator is one unit of zero, hence two bytes. The patch writes it again along with
    // the digits, so the expected bytes must hold it too.
    units.insert(units.end(), 2, 0);
    return units;
}

// Only the TIME value and its terminator differ, and they hold `digits`.
::testing::AssertionResult patchedOnly(const std::vector<std::uint8_t> &original, const std::vector<std::uint8_t> &now,
                                       std::uint64_t valueAt, const std::string &digits)
{
    // Checked first because the loop below indexes both buffers with one counter, and `expected`
    // has the original's length.
    if (now.size() != original.size())
        return ::testing::AssertionFailure() << "length " << now.size() << ", was " << original.size();
    // The expected file is the original with the units laid over it at `valueAt`, so one
    // comparison proves both that the digits arrived and that nothing else moved. `valueAt` plus
    // the units' length must not pass the end of `original`, since std::copy does not check it.
    std::vector<std::uint8_t> expected = original;
    const auto units = timeUnits(digits);
    std::copy(units.begin(), units.end(), expected.begin() + static_cast<std::ptrdiff_t>(valueAt));
    // Stops at the first difference, whose index can be set against the value's offset in the
    // message: a byte outside the 22 from there on was changed by mistake.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != expected[i])
            return ::testing::AssertionFailure() << "byte " << i << " is " << int(now[i]) << ", expected "
                                                 << int(expected[i]) << " (TIME value at " << valueAt << ")";
    return ::testing::AssertionSuccess();
}

// One file in a scratch folder, converted through the product's disk layer
// behind a fault injector.
struct Conversion {
    // Members are initialised in the order they are declared. `scratch` has to come before the two
    // paths taken from it, and `disk` before the injector built on it, so reordering them would
    // use objects not yet made.
    ScratchHome scratch;
    disk::PosixFileServices disk;
    FaultInjector files{disk};
    // The bytes and layout as built. It stays in memory untouched, so that the file, its backup
    // and its Trash entry can each be compared with it after the disk has changed.
    testing::X3FFile original;
    fs::path path = scratch.photos() / fileName;
    fs::path backup = scratch.photos() / backupName;
    // Belongs to the fixture and not to a single run, so a second run on the same Conversion meets
    // what the first one left in it.
    PropertyList propListDict;

    // Builds the file in memory but puts nothing on the disk. Tests that want a FIFO, a folder, a
    // link or nothing at all at the path rely on this, and the others must call writeOriginal()
    // themselves.
    explicit Conversion(testing::X3FFile file) : original(std::move(file)) {}
    explicit Conversion(const X3FBuilder &builder) : Conversion(builder.build()) {}

    // Writes past the fault injector, so setting up a test neither trips an armed fault or hook
    // nor adds to the call counts.
    void writeOriginal() const { testing::writeBytes(path, original.bytes); }

    // Makes a new converter for each run and hands it a backup setting that stays fixed
    // throughout. A test that needs the setting to change during the run has to call the converter
    // itself. Faults and hooks must be armed on `files` before this is called.
    ConversionResult run(bool backupOn, Pauses pauses = Pauses::product())
    {
        X3FDateConverter converter(files, std::move(pauses));
        const std::atomic<bool> backupEnabled(backupOn);
        return converter.convertX3FDate(path.string(), propListDict, backupEnabled);
    }

    // run(), and what the converter said of the file besides its result.
    ConversionOutcome outcomeOfRun(bool backupOn)
    {
        // Uses the overload that fills in an outcome, and checks that the returned result and the
        // one inside the outcome agree, so callers may look at either.
        X3FDateConverter converter(files, Pauses::none());
        const std::atomic<bool> backupEnabled(backupOn);
        ConversionOutcome outcome;
        const ConversionResult result = converter.convertX3FDate(path.string(), propListDict, backupEnabled, outcome);
        EXPECT_EQ(result, outcome.result);
        return outcome;
    }

    // Lists the names in the Trash's files folder. The matching info folder is listed apart by
    // trashInfo(), because a Trash entry has a part in each, and an undone one has to be gone from
    // both.
    std::set<std::string> trash() const { return ScratchHome::entries(scratch.trashFiles()); }
    std::set<std::string> trashInfo() const
    {
        return ScratchHome::entries(scratch.trashFiles().parent_path() / "info");
    }
};

// The state a run must leave at the file's own path. Missing is for a file that was not there to
// begin with, and so must not have been created.
enum class FileAfter { Unchanged, Corrected, Missing };
// The state a run must leave at the backup path. The two Earlier values mean that the entry placed
// there before the run is still the same, and not merely that something is there.
enum class BackupAfter { None, CopyOfOriginal, EarlierBackup, EarlierLink };
// What stands at the backup path before the run.
enum class EarlierEntry { None, File, DanglingLink };

// One row of the table: the file to build, what stands on the disk, the faults to arm, and the
// state expected afterwards. Fields with defaults come last so that ordinary rows can leave them
// out. Rows are filled by position, so a new field in the middle would shift the values of those
// that follow.
struct ResultCase {
    const char *name;
    ConversionResult expected;
    X3FBuilder builder;
    // Each one is armed before the run. An empty list lets every step reach the real disk layer.
    std::vector<Operation> faults;
    bool backupOn;
    FileAfter file;
    BackupAfter backup;
    // True when the original must end up in the Trash. When false, both Trash folders must be
    // empty, even if the run had made an entry and then undone it.
    bool inTrash;
    EarlierEntry earlier = EarlierEntry::None;
    bool fileExists = true;
    ConversionResult openRefusal = ConversionResult::NotReadable; // what a failed Open returns
    // The digits expected when `file` is Corrected; other rows ignore them. The default is
    // 2008-01-01 00:00:00 as seconds since 1970: 13879 days of 86400 seconds make 1199145600.
    const char *correctedDigits = "1199145600";
};

// The usual starting point: a well-formed ten-digit TIME that differs from the 1199145600 due to
// it, so a run without faults goes through every step up to replacing the file.
X3FBuilder needsCorrection()
{
    return X3FBuilder::withTime(u"1234567890");
}

// Returns needsCorrection() with one thing altered. The builder is made afresh on each call, so a
// change in one table row cannot reach another, and the reason for a row's result can be read from
// its lambda.
X3FBuilder changed(std::function<void(X3FBuilder &)> change)
{
    X3FBuilder builder = needsCorrection();
    change(builder);
    return builder;
}

// Checks the result together with the whole state of the disk: the file, the backup, the Trash and
// the folder's listing. A failure that reports the right result but leaves something behind is
// caught here.
TEST(ConvertX3FDate, EveryResultLeavesTheDiskAsItShould)
{
    using R = ConversionResult;
    using F = FileAfter;
    using B = BackupAfter;
    // The rows show the order of the steps. With a failing Trash step or a failing commit the
    // backup already exists, while a failing backup leaves none. The nine-digit TIME also leaves a
    // backup, so its digits are checked after the backup is made and before anything goes to the
    // Trash.
    const ResultCase cases[] = {
        {"corrected", R::Corrected, needsCorrection(), {}, true, F::Corrected, B::CopyOfOriginal, true},
        {"corrected without backup", R::Corrected, needsCorrection(), {}, false, F::Corrected, B::None, true},
        {"earlier backup kept", R::Corrected, needsCorrection(), {}, true, F::Corrected, B::EarlierBackup, true,
         EarlierEntry::File},
        // An entry of any kind at the backup path is left alone, and nothing
        // is written through a link.
        {"dangling link at the backup path kept", R::Corrected, needsCorrection(), {}, true, F::Corrected,
         B::EarlierLink, true, EarlierEntry::DanglingLink},
        // The ten digits hold no later moment than 2106-02-07 06:28:15: a
        // later date is no TIME, and the file is left as it is.
        {"date at the largest value", R::Corrected,
         changed([](X3FBuilder &b) { b.exifDate = "2106:02:07 06:28:15"; }), {}, true, F::Corrected,
         B::CopyOfOriginal, true, EarlierEntry::None, true, R::NotReadable, "4294967295"},
        {"date one second after the largest value", R::NoUsableExifDate,
         changed([](X3FBuilder &b) { b.exifDate = "2106:02:07 06:28:16"; }), {}, true, F::Unchanged, B::None, false},
        {"date in 2200", R::NoUsableExifDate, changed([](X3FBuilder &b) { b.exifDate = "2200:01:01 00:00:00"; }), {},
         true, F::Unchanged, B::None, false},
        // A whole X3F 4.x file has no TIME, and so nothing to correct.
        {"X3F 4.1 file", R::NoUsableExifDate, X3FBuilder::ofGeneration(0x00040001), {}, true, F::Unchanged, B::None,
         false},
        {"already correct", R::AlreadyCorrect, X3FBuilder::withTime(u"1199145600"), {}, true, F::Unchanged, B::None,
         false},
        {"date before 2008", R::NoUsableExifDate,
         changed([](X3FBuilder &b) { b.exifDate = "2007:12:31 23:59:59"; }), {}, true, F::Unchanged, B::None, false},
        {"not writable", R::NotWritable, needsCorrection(), {Operation::Open}, true, F::Unchanged, B::None, false,
         EarlierEntry::None, true, R::NotWritable},
        {"not readable", R::NotReadable, needsCorrection(), {Operation::Open}, true, F::Unchanged, B::None, false},
        {"no such file", R::NotReadable, needsCorrection(), {}, true, F::Missing, B::None, false, EarlierEntry::None,
         false},
        {"bytes cannot be read", R::NoSectionDirectory, needsCorrection(), {Operation::Read}, true, F::Unchanged,
         B::None, false},
        {"backup copy fails", R::BackupOrTrashFailed, needsCorrection(), {Operation::MakeBackup}, true,
         F::Unchanged, B::None, false},
        {"move to the Trash fails", R::BackupOrTrashFailed, needsCorrection(), {Operation::MoveToTrash}, true,
         F::Unchanged, B::CopyOfOriginal, false},
        {"no PROP entry", R::NoSectionDirectory, changed([](X3FBuilder &b) { b.withPropEntry = false; }), {}, true,
         F::Unchanged, B::None, false},
        {"no properties", R::NoProperties, changed([](X3FBuilder &b) { b.properties.clear(); }), {}, true,
         F::Unchanged, B::None, false},
        {"no TIME", R::NoTimeProperty, changed([](X3FBuilder &b) { b.properties = {{u"CAMMANUF", u"SIGMA"}}; }), {},
         true, F::Unchanged, B::None, false},
        {"no Exif pointer", R::NoExifPointer, changed([](X3FBuilder &b) { b.withExifPointer = false; }), {}, true,
         F::Unchanged, B::None, false},
        {"date that does not exist", R::ExifDateInvalid,
         changed([](X3FBuilder &b) { b.exifDate = "2008:02:30 00:00:00"; }), {}, true, F::Unchanged, B::None, false},
        {"nine-digit TIME", R::TimeValueMalformed, X3FBuilder::withTime(u"123456789"), {}, true, F::Unchanged,
         B::CopyOfOriginal, false},
        {"nine-digit TIME without backup", R::TimeValueMalformed, X3FBuilder::withTime(u"123456789"), {}, false,
         F::Unchanged, B::None, false},
        {"corrected file cannot be prepared", R::WriteFailed, needsCorrection(), {Operation::PrepareReplacement}, true,
         F::Unchanged, B::CopyOfOriginal, false},
        // The one failure after the Trash entry is made: the entry is undone
        // and the file as it was never left its path.
        {"corrected file cannot be committed", R::WriteFailed, needsCorrection(), {Operation::Commit}, true,
         F::Unchanged, B::CopyOfOriginal, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(c.builder);
        if (c.fileExists)
            conversion.writeOriginal();
        // Lies in a folder that does not exist, so a link to it dangles. Anything that wrote
        // through the link would need that folder, whose absence is checked after the run.
        const fs::path nowhere = conversion.scratch.photos() / "gone" / backupName;
        if (c.earlier == EarlierEntry::File)
            testing::writeBytes(conversion.backup, earlierBackup);
        // A symbolic link may be made to a target that does not exist, so the folder "gone" is
        // deliberately not created.
        if (c.earlier == EarlierEntry::DanglingLink)
            fs::create_symlink(nowhere, conversion.backup);
        for (const Operation fault : c.faults)
            conversion.files.fail(fault);
        // Set for every row, but of use just to those that make Open fail. This is how one fault
        // yields both the NotWritable and the NotReadable row.
        conversion.files.setOpenRefusal(c.openRefusal);

        // Runs with the product's pauses, the default of run(), where most later tests pass
        // Pauses::none(). An expectation and not an assertion, so the disk is still examined when
        // the result is wrong.
        EXPECT_EQ(conversion.run(c.backupOn), c.expected);

        const auto &original = conversion.original;
        // Filled in by both switches below with the names that should be in the folder, then
        // compared with the full listing, which also reveals temporary files that no case names.
        std::set<std::string> expectedEntries;
        switch (c.file) {
        case F::Unchanged:
            EXPECT_EQ(testing::readBytes(conversion.path), original.bytes);
            expectedEntries.insert(fileName);
            break;
        case F::Corrected:
            EXPECT_TRUE(patchedOnly(original.bytes, testing::readBytes(conversion.path),
                                    original.layout.timeValueOffset, c.correctedDigits));
            expectedEntries.insert(fileName);
            break;
        case F::Missing:
            EXPECT_FALSE(fs::exists(conversion.path));
            break;
        }
        switch (c.backup) {
        case B::None:
            // Looks at the entry itself. fs::exists() on the path would follow a link and report a
            // dangling one as absent, hiding an entry that had been made there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(conversion.backup)));
            break;
        case B::CopyOfOriginal:
            EXPECT_EQ(testing::readBytes(conversion.backup), original.bytes);
            expectedEntries.insert(backupName);
            break;
        case B::EarlierBackup:
            EXPECT_EQ(testing::readBytes(conversion.backup), earlierBackup);
            expectedEntries.insert(backupName);
            break;
        case B::EarlierLink:
            // The link must still name the same target, so it was neither replaced by a backup nor
            // removed and made again elsewhere.
            EXPECT_EQ(fs::read_symlink(conversion.backup), nowhere);
            // Had the backup been written through the link, this folder would have had to be
            // created.
            EXPECT_FALSE(fs::exists(nowhere.parent_path()));
            expectedEntries.insert(backupName);
            break;
        }
        if (c.inTrash) {
            // Exactly one entry, under the file's own name. A run that put the file in the Trash
            // twice, or under another name, fails here.
            EXPECT_EQ(conversion.trash(), std::set<std::string>{fileName});
            EXPECT_EQ(testing::readBytes(conversion.scratch.trashFiles() / fileName), original.bytes);
        } else {
            EXPECT_TRUE(conversion.trash().empty());
            // An info entry without its file would show in the Trash as something that cannot be
            // restored, so the info folder is checked as well as the files folder.
            EXPECT_TRUE(conversion.trashInfo().empty());
        }
        // No temporary or partial file is left beside the file.
        EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()), expectedEntries);
    }
}

TEST(ConvertX3FDate, TheDiskLayerIsToldExactlyWhereTheCorrectedBytesDiffer)
{
    // The disk layer copies the file itself and writes only that range from
    // memory, so a range that missed a changed byte would leave it as it was.
    Conversion conversion(needsCorrection());
    conversion.writeOriginal();
    ASSERT_EQ(conversion.run(false, Pauses::none()), ConversionResult::Corrected);
    // What the injector recorded of the range handed down. It has to be present before it is
    // dereferenced, hence the assertion.
    const auto changed = conversion.files.lastChangedRange();
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->offset, conversion.original.layout.timeValueOffset);
    // Ten digits of two bytes and a two-byte terminator. The range covers the whole value and not
    // just the bytes that differ: 1234567890 and 1199145600 both begin with '1', yet the offset is
    // that of this first digit.
    EXPECT_EQ(changed->length, 22u);
    EXPECT_TRUE(patchedOnly(conversion.original.bytes, testing::readBytes(conversion.path),
                            conversion.original.layout.timeValueOffset, "1199145600"));
}

// Plays two runs against each other in a fixed order, with no threads: the second one is carried
// out whole inside a hook of the first. Each row picks the point of overlap and the results of
// both.
TEST(ConvertX3FDate, ARunNeverRemovesAnotherRunsBackup)
{
    // A second run on the same file starts while the first is at `when`,
    // and runs to its end (or to its own fault) before the first goes on.
    struct Case {
        const char *name;
        Operation when;
        // Armed on the second run's own injector, so the first run does not meet them.
        std::vector<Operation> secondFaults;
        ConversionResult first;
        ConversionResult second;
        FileAfter file;
    };
    const Case cases[] = {
        // The second makes the backup and corrects the file; the first finds
        // the backup there, then the path replaced, and stops.
        {"second run first to the backup", Operation::MakeBackup, {}, ConversionResult::BackupOrTrashFailed,
         ConversionResult::Corrected, FileAfter::Corrected},
        // The first made the backup; the second finds it and fails later.
        {"second run fails after the first's backup", Operation::PrepareReplacement,
         {Operation::PrepareReplacement}, ConversionResult::Corrected, ConversionResult::WriteFailed,
         FileAfter::Corrected},
        {"second run's Trash step fails", Operation::MoveToTrash, {Operation::MoveToTrash},
         ConversionResult::Corrected, ConversionResult::BackupOrTrashFailed, FileAfter::Corrected},
        // The first made the backup; the second, finding it there, corrects
        // the file; the first then finds the path replaced, and stops without
        // taking away the only backup there is.
        {"second run corrects the file after the first's backup", Operation::PrepareReplacement, {},
         ConversionResult::BackupOrTrashFailed, ConversionResult::Corrected, FileAfter::Corrected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(needsCorrection());
        conversion.writeOriginal();
        // A separate injector over the same disk layer. Were the second run to use the first
        // one's, reaching `when` would call the hook again while `second` is still empty, and the
        // runs would nest without end.
        FaultInjector secondFiles(conversion.disk);
        for (const Operation fault : c.secondFaults)
            secondFiles.fail(fault);
        // Holds the second run's result and also tells the hook that this run has taken place. If
        // the hook is not reached, it stays empty and the comparison below fails.
        std::optional<ConversionResult> second;
        conversion.files.setHook([&](Operation operation, const std::string &) {
            // Lets the first call at `when` through and ignores later ones, so exactly one second
            // run takes place.
            if (operation != c.when || second)
                return;
            X3FDateConverter converter(secondFiles, Pauses::none());
            PropertyList properties;
            const std::atomic<bool> backupOn(true);
            second = converter.convertX3FDate(conversion.path.string(), properties, backupOn);
        });

        // The second run starts and ends inside this call, with the first one held at `when`.
        EXPECT_EQ(conversion.run(true, Pauses::none()), c.first);
        EXPECT_EQ(second, c.second);
        // Whichever run made it, the backup is the file as it was.
        EXPECT_EQ(testing::readBytes(conversion.backup), conversion.original.bytes);
        // Each row ends with the file corrected once, whichever of the two runs managed it.
        EXPECT_TRUE(patchedOnly(conversion.original.bytes, testing::readBytes(conversion.path),
                                conversion.original.layout.timeValueOffset, testing::correctedDigits));
        // A single entry means that the run which stopped left nothing of its own in the Trash
        // beside the one that succeeded.
        EXPECT_EQ(conversion.trash(), std::set<std::string>{fileName});
        EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()), (std::set<std::string>{fileName, backupName}));
    }
}

// The swap comes either before the Trash step or before the rename. Both must be refused without
// touching what now stands at the path, and the file moved aside must keep its bytes.
TEST(ConvertX3FDate, AFileSwappedInAtThePathIsRefusedAndOnlyTheBackupIsLeft)
{
    // Someone who can write the folder moves the file aside and puts a link
    // (or a file of their own) at its path, once the file has been read.
    enum class Swapped { LinkToAnotherFile, AnotherFile };
    struct Case {
        const char *name;
        Operation when;
        Swapped swapped;
        ConversionResult expected;
    };
    const Case cases[] = {
        {"link, before the Trash step", Operation::MoveToTrash, Swapped::LinkToAnotherFile,
         ConversionResult::BackupOrTrashFailed},
        {"file, before the Trash step", Operation::MoveToTrash, Swapped::AnotherFile,
         ConversionResult::BackupOrTrashFailed},
        {"link, before the rename", Operation::Commit, Swapped::LinkToAnotherFile, ConversionResult::WriteFailed},
        {"file, before the rename", Operation::Commit, Swapped::AnotherFile, ConversionResult::WriteFailed},
    };
    const std::vector<std::uint8_t> theirs{'t', 'h', 'e', 'i', 'r', 's'};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(needsCorrection());
        conversion.writeOriginal();
        const fs::path aside = conversion.scratch.photos() / "aside.X3F";
        // Outside the photos folder, and holding bytes of its own, so writing through the
        // swapped-in link would be seen as a change here and not be mistaken for a change beside
        // the file.
        const fs::path target = conversion.scratch.root() / "elsewhere" / "target";
        fs::create_directories(target.parent_path());
        testing::writeBytes(target, theirs);
        conversion.files.setHook([&](Operation operation, const std::string &) {
            if (operation != c.when)
                return;
            // Renaming keeps the same file under a new name, so what the run has read now lies at
            // `aside`, while the path goes on to name something else. Recognising the file by its
            // path alone would not notice this.
            fs::rename(conversion.path, aside);
            if (c.swapped == Swapped::LinkToAnotherFile)
                fs::create_symlink(target, conversion.path);
            else
                testing::writeBytes(conversion.path, theirs);
        });

        EXPECT_EQ(conversion.run(true, Pauses::none()), c.expected);

        // Neither the file moved aside nor the one the link names may be altered, whatever the
        // step at which the swap was found.
        EXPECT_EQ(testing::readBytes(aside), conversion.original.bytes);
        EXPECT_EQ(testing::readBytes(target), theirs);
        if (c.swapped == Swapped::LinkToAnotherFile)
            EXPECT_EQ(fs::read_symlink(conversion.path), target);
        else
            EXPECT_EQ(testing::readBytes(conversion.path), theirs);
        // In the two rows that swap before the rename, the Trash entry has already been made by
        // then, so empty folders here mean that it was taken back.
        EXPECT_TRUE(conversion.trash().empty());
        EXPECT_TRUE(conversion.trashInfo().empty());
        // The backup stays, a copy of the file as it was read; no temporary
        // file is left.
        EXPECT_EQ(testing::readBytes(conversion.backup), conversion.original.bytes);
        EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()),
                  (std::set<std::string>{fileName, backupName, "aside.X3F"}));
    }
}

TEST(ConvertX3FDate, ThePathHoldsTheFileUntilTheCorrectedOneReplacesIt)
{
    // Up to the final rename the file as it was is at its path, already
    // linked into the Trash; a failed rename then leaves it exactly there.
    for (const bool renameFails : {false, true}) {
        SCOPED_TRACE(renameFails ? "rename fails" : "rename succeeds");
        Conversion conversion(needsCorrection());
        conversion.writeOriginal();
        if (renameFails)
            conversion.files.fail(Operation::Commit);
        // Shows that the hook was reached. Without it, a run that skipped the commit would pass
        // without any of the hook's own checks having been made.
        bool checked = false;
        conversion.files.setHook([&](Operation operation, const std::string &) {
            // The injector calls the hook even when this operation is set to fail, so the state
            // just before the rename is examined in both rounds.
            if (operation != Operation::Commit)
                return;
            checked = true;
            EXPECT_EQ(testing::readBytes(conversion.path), conversion.original.bytes);
            EXPECT_EQ(conversion.trash(), std::set<std::string>{fileName});
            // Two links mean that the path and the Trash entry are one and the same file and not a
            // copy. The rename then puts the corrected file at the path and leaves the original in
            // the Trash, with no moment at which the path is empty.
            EXPECT_EQ(fs::hard_link_count(conversion.path), 2u);
        });
        EXPECT_EQ(conversion.run(false, Pauses::none()),
                  renameFails ? ConversionResult::WriteFailed : ConversionResult::Corrected);
        EXPECT_TRUE(checked);
        if (renameFails) {
            EXPECT_EQ(testing::readBytes(conversion.path), conversion.original.bytes);
            // Back to one link: undoing the Trash entry removed the second name and left the file
            // itself alone.
            EXPECT_EQ(fs::hard_link_count(conversion.path), 1u);
            EXPECT_TRUE(conversion.trash().empty());
            EXPECT_TRUE(conversion.trashInfo().empty());
        } else {
            EXPECT_EQ(testing::readBytes(conversion.scratch.trashFiles() / fileName), conversion.original.bytes);
        }
        EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()), std::set<std::string>{fileName});
    }
}

TEST(ConvertX3FDate, FailedWritesOnARealFullDiskLeaveTheFileInPlace)
{
    // A file size limit makes every write past half the file fail, as a full
    // disk would, through the product's own file services.
    struct Case {
        const char *name;
        bool backupOn;
        ConversionResult expected;
    };
    const Case cases[] = {
        {"backup copy cut short", true, ConversionResult::BackupOrTrashFailed},
        {"corrected file cut short", false, ConversionResult::WriteFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(needsCorrection());
        conversion.writeOriginal();
        // Half the file's size, so that writing a full copy starts well and is then cut short.
        // With the backup on, the first copy to meet this is the backup; with it off, the
        // corrected file.
        const rlim_t limit = conversion.original.bytes.size() / 2;
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. Ignoring it
        // turns the event into a failed write that the disk layer can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Lowers the soft limit alone. The hard limit stays as it was, so an ordinary user may
        // raise the soft one again afterwards.
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and judged later. The limit holds for the whole process, so between
        // setting and restoring it nothing but the run should write to files.
        const ConversionResult result = conversion.run(c.backupOn, Pauses::none());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(testing::readBytes(conversion.path), conversion.original.bytes);
        // Both rows fail before the Trash step, so there must be no entry, whichever copy was cut
        // short.
        EXPECT_TRUE(conversion.trash().empty());
        // The copy cut short is removed again: neither half a backup nor a temporary file may
        // remain.
        EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()), std::set<std::string>{fileName});
    }
}

TEST(ConvertX3FDate, TheHomeTrashIsMadeWhenMissingAndOneThatCannotBeLeavesTheFile)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a plain file stands where the data folder goes" : "no data folder yet");
        // Starts without the data folder in which the Trash is kept, so the run has to create the
        // folders on the way.
        ScratchHome scratch({.createDataHome = false});
        const fs::path path = scratch.photos() / fileName;
        const testing::X3FFile original = needsCorrection().build();
        testing::writeBytes(path, original.bytes);
        if (blocked) {
            // The parent has to exist for the plain file to be put in the data folder's place.
            // With a file there, no Trash folder can be created beneath it.
            fs::create_directories(scratch.dataHome().parent_path());
            testing::writeBytes(scratch.dataHome(), {});
        }
        disk::PosixFileServices files;
        X3FDateConverter converter(files, Pauses::none());
        PropertyList properties;
        const std::atomic<bool> backupOn(false);
        const ConversionResult result = converter.convertX3FDate(path.string(), properties, backupOn);
        if (blocked) {
            // No Trash means no correction: the run stops before it replaces the file, so its
            // original bytes are not lost.
            EXPECT_EQ(result, ConversionResult::BackupOrTrashFailed);
            EXPECT_EQ(testing::readBytes(path), original.bytes);
        } else {
            EXPECT_EQ(result, ConversionResult::Corrected);
            EXPECT_EQ(testing::readBytes(scratch.trashFiles() / fileName), original.bytes);
        }
        // Holds for both rounds, since the backup is off and whatever was prepared beside the file
        // must be gone when the run stops.
        EXPECT_EQ(ScratchHome::entries(scratch.photos()), std::set<std::string>{fileName});
    }
}

TEST(ConvertX3FDate, CorrectedFileKeepsThePermissionBits)
{
    using P = fs::perms;
    // The modes are 0640, 0600 and 0755. The corrected file is a new one that takes over the name,
    // so its bits have to be carried across; a copy with default bits could open a private file to
    // others or lose the right to execute.
    for (const P bits : {P::owner_read | P::owner_write | P::group_read,
                         P::owner_read | P::owner_write,
                         P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec}) {
        Conversion conversion(needsCorrection());
        conversion.writeOriginal();
        fs::permissions(conversion.path, bits);
        EXPECT_EQ(conversion.run(false, Pauses::none()), ConversionResult::Corrected);
        // The message prints the bits in decimal, so 0640 shows up as 416.
        EXPECT_EQ(fs::status(conversion.path).permissions(), bits) << int(bits);
    }
}

TEST(ConvertX3FDate, ASymbolicLinkKeepsPointingAtTheCorrectedFile)
{
    // The link stays where it was; the file it names is the one corrected,
    // in its own folder: its backup is made beside it, and its bytes as they
    // were go to the Trash.
    Conversion conversion(needsCorrection());
    // Named differently from the link on purpose: whether the backup and the Trash entry are
    // called SDIM0001 or IMG0001 tells which of the two paths the run worked on.
    const fs::path target = conversion.scratch.photos() / "card" / "SDIM0001.X3F";
    fs::create_directories(target.parent_path());
    testing::writeBytes(target, conversion.original.bytes);
    fs::create_symlink(target, conversion.path);

    EXPECT_EQ(conversion.run(true, Pauses::none()), ConversionResult::Corrected);

    EXPECT_EQ(testing::readBytes(target.parent_path() / "SDIM0001.old"), conversion.original.bytes);
    // Just the link and the folder "card". A backup or temporary file made beside the link, and
    // not beside its target, would show up here.
    EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()), (std::set<std::string>{fileName, "card"}));
    // Asserted first because fs::read_symlink throws when the path is no link, as it would be had
    // the corrected file replaced it.
    ASSERT_TRUE(fs::is_symlink(conversion.path));
    EXPECT_EQ(fs::read_symlink(conversion.path), target);
    EXPECT_TRUE(patchedOnly(conversion.original.bytes, testing::readBytes(target),
                            conversion.original.layout.timeValueOffset, testing::correctedDigits));
    EXPECT_EQ(conversion.trash(), std::set<std::string>{"SDIM0001.X3F"});
    EXPECT_EQ(testing::readBytes(conversion.scratch.trashFiles() / "SDIM0001.X3F"), conversion.original.bytes);
}

TEST(ConvertX3FDate, OnlyARegularFileIsRead)
{
    // A FIFO would block the read for good; a folder has no bytes to read.
    Conversion conversion(needsCorrection());
    // Asserted, because without the FIFO the run would find nothing at the path and return the
    // same NotReadable for another reason.
    ASSERT_EQ(::mkfifo(conversion.path.c_str(), 0644), 0);
    EXPECT_EQ(conversion.run(true, Pauses::none()), ConversionResult::NotReadable);
    EXPECT_TRUE(fs::is_fifo(conversion.path));

    Conversion folder(needsCorrection());
    fs::create_directory(folder.path);
    EXPECT_EQ(folder.run(true, Pauses::none()), ConversionResult::NotReadable);
    EXPECT_TRUE(fs::is_directory(folder.path));
    EXPECT_TRUE(conversion.trash().empty());
}

TEST(ConvertX3FDate, TimePatchMustLieInsideTheFile)
{
    // The TIME value ends the file; its terminator is cut to what follows.
    struct Case {
        const char *name;
        // Bytes added straight after the ten digits, at the very end of the file.
        std::vector<std::uint8_t> after;
        ConversionResult expected;
    };
    const Case cases[] = {
        {"no terminator", {}, ConversionResult::TimeValueMalformed},
        {"half a terminator", {0}, ConversionResult::TimeValueMalformed},
        {"terminator is the last unit", {0, 0}, ConversionResult::Corrected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        X3FBuilder builder = needsCorrection();
        // Puts the property section last and leaves out the value's terminator, so the file ends
        // with the tenth digit and the bytes after it are those each row adds.
        builder.lastPart = testing::LastPart::PropertySection;
        builder.terminateLastValue = false;
        testing::X3FFile file = builder.build();
        // The rows rest on this: ten digits of two bytes end exactly at the end of the file. If
        // the builder placed anything after them, the patch would fit in every row and the test
        // would prove nothing.
        ASSERT_EQ(file.layout.timeValueOffset + 20, file.bytes.size());
        file.bytes.insert(file.bytes.end(), c.after.begin(), c.after.end());
        Conversion conversion(file);
        conversion.writeOriginal();
        // The patch needs 22 bytes from the value's offset. With none or one byte added there are
        // 20 or 21, and it must be refused; with two there are exactly 22, so a patch that reaches
        // the last byte is still allowed.
        EXPECT_EQ(conversion.run(false, Pauses::none()), c.expected);
        const auto now = testing::readBytes(conversion.path);
        if (c.expected == ConversionResult::Corrected)
            EXPECT_TRUE(patchedOnly(file.bytes, now, file.layout.timeValueOffset, "1199145600"));
        else
            EXPECT_EQ(now, file.bytes);
    }
}

TEST(ConvertX3FDate, BackupSettingIsReadWhenTheBackupIsDecided)
{
    // The user may tick the box after the run started; what counts is its
    // state once the file has been read.
    Conversion conversion(needsCorrection());
    conversion.writeOriginal();
    // Starts off and is switched on by the hook while the file is being read. A converter that
    // took the value on entry would make no backup, and the last check would fail.
    std::atomic<bool> backupEnabled(false);
    conversion.files.setHook([&](Operation operation, const std::string &) {
        if (operation == Operation::Read)
            backupEnabled = true;
    });
    // Calls the converter directly, since run() creates a setting of its own that the hook could
    // not reach.
    X3FDateConverter converter(conversion.files, Pauses::none());
    EXPECT_EQ(converter.convertX3FDate(conversion.path.string(), conversion.propListDict, backupEnabled),
              ConversionResult::Corrected);
    EXPECT_EQ(testing::readBytes(conversion.backup), conversion.original.bytes);
}

TEST(ConvertX3FDate, RefillsThePropertyListFromEachFile)
{
    Conversion conversion(needsCorrection());
    conversion.writeOriginal();
    // An entry that no built file contains. If it is still there after the run, properties of one
    // file would be carried over into the next.
    conversion.propListDict = {{"STALE", {"x", 1, 2}}};
    EXPECT_EQ(conversion.run(false, Pauses::none()), ConversionResult::Corrected);
    EXPECT_EQ(conversion.propListDict.count("STALE"), 0u);
    // The list holds the value as read and not the digits just written: it describes the file
    // before its correction.
    EXPECT_EQ(conversion.propListDict.at("TIME").VALUE, "1234567890");
    // A file that fails before its property section leaves the list alone.
    testing::writeBytes(conversion.path, {1, 2, 3, 4});
    // The list still holds the previous file's TIME afterwards, so a caller must look at the
    // result before taking the list as this file's.
    EXPECT_EQ(conversion.run(false, Pauses::none()), ConversionResult::NoSectionDirectory);
    EXPECT_EQ(conversion.propListDict.at("TIME").VALUE, "1234567890");
}

// Inspection gives the result a run would have, so Corrected here means that the file would be
// corrected. Nothing is written, which the call counts and the bytes both confirm.
TEST(InspectX3FDate, ReportsWithoutTouchingTheDisk)
{
    struct Case {
        const char *name;
        X3FBuilder builder;
        ConversionResult expected;
        // The TIME value as it stands in the file, reported even when it is malformed and cannot
        // be corrected.
        std::string currentValue;
    };
    const Case cases[] = {
        {"needs correction", needsCorrection(), ConversionResult::Corrected, "1234567890"},
        {"already correct", X3FBuilder::withTime(u"1199145600"), ConversionResult::AlreadyCorrect, "1199145600"},
        {"nine-digit TIME", X3FBuilder::withTime(u"123456789"), ConversionResult::TimeValueMalformed, "123456789"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(c.builder);
        conversion.writeOriginal();
        X3FDateConverter converter(conversion.files, Pauses::none());
        const ConversionOutcome inspection = converter.inspectX3FDate(conversion.path.string(), conversion.propListDict, true);
        EXPECT_EQ(inspection.result, c.expected);
        EXPECT_EQ(inspection.currentValue, c.currentValue);
        // A patch is offered in the one row that has something to write. An already correct value
        // and a nine-digit one have none, so a caller has to check before reading it.
        EXPECT_EQ(inspection.patch.has_value(), c.expected == ConversionResult::Corrected);
        if (inspection.patch) {
            EXPECT_EQ(inspection.patch->digits, "1199145600");
            EXPECT_EQ(inspection.patch->newTime, 1199145600u);
            // The address is the offset of the first digit from the start of the file, the same
            // measure the layout uses.
            EXPECT_EQ(inspection.patch->valueAddress, conversion.original.layout.timeValueOffset);
        }
        // Opened for reading only, and nothing asked of it but the bytes.
        EXPECT_EQ(conversion.files.calls(Operation::OpenForReading), 1);
        for (const Operation write : {Operation::Open, Operation::MakeBackup, Operation::PrepareReplacement,
                                      Operation::MoveToTrash, Operation::Commit})
            EXPECT_EQ(conversion.files.calls(write), 0);
        EXPECT_EQ(testing::readBytes(conversion.path), conversion.original.bytes);
    }
}

// What the run's first writes would meet is part of the prediction: a file
// the user may not write is refused before it is read, as the run's opening
// refuses it, and a folder where nothing may be made stops the first step
// that writes in it: the backup, or with no backup the corrected copy, after
// the TIME value's check.
TEST(InspectX3FDate, PredictsTheRefusalsOfTheRunsWrites)
{
    using R = ConversionResult;
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    // One access refusal per row, with the prediction that must follow from it. `backupOn` matters
    // because it decides which write would come first, and so which step is blamed.
    struct Case {
        const char *name;
        X3FBuilder builder;
        Operation fault;
        int error;
        bool backupOn;
        R expected;
        FailureCause cause;
        // Whether the file's bytes are fetched at all. It is false where the file itself may not
        // be written, since that check comes first and makes the content irrelevant.
        bool read;
        // Puts an entry at the backup path beforehand. The backup step then has nothing to write,
        // and the blame moves on to the next write.
        bool backupNameTaken = false;
    };
    // This cause carries the step, the system's error and a rule all at once, so that the folder
    // can be named as the obstacle and not the file.
    const auto folder = [](Step step, int error) {
        return FailureCause{step, std::error_code(error, std::generic_category()), Rule::FolderNotWritable};
    };
    // The rows fix an order of precedence. A file that may not be written beats an already correct
    // TIME, but a folder that may not be written does not, since nothing would be made in it. A
    // nine-digit TIME beats the folder when the backup is off or its name is taken, because the
    // digits are checked before the corrected copy is made.
    const Case cases[] = {
        {"file not writable", needsCorrection(), Operation::FileWriteAccess, EACCES, true, R::NotWritable,
         FailureCause::at(Step::Open, EACCES), false},
        {"disk read-only", needsCorrection(), Operation::FileWriteAccess, EROFS, false, R::NotWritable,
         FailureCause::at(Step::Open, EROFS), false},
        {"already right, not writable", X3FBuilder::withTime(u"1199145600"), Operation::FileWriteAccess, EACCES, true,
         R::NotWritable, FailureCause::at(Step::Open, EACCES), false},
        {"folder, backup on", needsCorrection(), Operation::FolderWriteAccess, EACCES, true, R::BackupOrTrashFailed,
         folder(Step::BackupCopy, EACCES), true},
        {"folder, backup off", needsCorrection(), Operation::FolderWriteAccess, EACCES, false, R::WriteFailed,
         folder(Step::TemporaryFile, EACCES), true},
        {"folder, backup off, nine-digit TIME", X3FBuilder::withTime(u"123456789"), Operation::FolderWriteAccess,
         EACCES, false, R::TimeValueMalformed, FailureCause::refusedBy(Rule::TimeValueNotTenDigits), true},
        {"folder, already right", X3FBuilder::withTime(u"1199145600"), Operation::FolderWriteAccess, EACCES, true,
         R::AlreadyCorrect, {}, true},
        // The run leaves an entry at the backup's name alone and writes
        // nothing for the backup: the corrected copy is the first write.
        {"folder, backup on, backup name taken", needsCorrection(), Operation::FolderWriteAccess, EACCES, true,
         R::WriteFailed, folder(Step::TemporaryFile, EACCES), true, true},
        {"folder, backup on, backup name taken, nine-digit TIME", X3FBuilder::withTime(u"123456789"),
         Operation::FolderWriteAccess, EACCES, true, R::TimeValueMalformed,
         FailureCause::refusedBy(Rule::TimeValueNotTenDigits), true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(c.builder);
        conversion.writeOriginal();
        std::set<std::string> names{fileName};
        if (c.backupNameTaken) {
            testing::writeBytes(conversion.backup, earlierBackup);
            names.insert(backupName);
        }
        // Makes the access question answer with the chosen error. The permissions on the disk stay
        // as they are, so the test gives the same answer for a user whom permissions do not
        // restrain.
        conversion.files.fail(c.fault, {}, c.error);
        X3FDateConverter converter(conversion.files, Pauses::none());
        const ConversionOutcome inspection =
            converter.inspectX3FDate(conversion.path.string(), conversion.propListDict, c.backupOn);
        EXPECT_EQ(inspection.result, c.expected);
        EXPECT_EQ(inspection.cause, c.cause);
        // A folder that keeps the file from being corrected does not hide
        // the date it would be given, which was read all the same.
        EXPECT_EQ(inspection.patch.has_value(), c.expected == R::BackupOrTrashFailed || c.expected == R::WriteFailed);
        // Compares the number of reads, which tells a refusal before reading from one after it;
        // the result alone would not show the difference.
        EXPECT_EQ(conversion.files.calls(Operation::Read), c.read ? 1 : 0);
        for (const Operation write : {Operation::Open, Operation::MakeBackup, Operation::PrepareReplacement,
                                      Operation::MoveToTrash, Operation::Commit})
            EXPECT_EQ(conversion.files.calls(write), 0);
        EXPECT_EQ(testing::readBytes(conversion.path), conversion.original.bytes);
        // `names` holds what the test itself put there, so even a short-lived probe file that was
        // not cleaned up would be noticed.
        EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()), names);
        if (c.backupNameTaken) {
            EXPECT_EQ(testing::readBytes(conversion.backup), earlierBackup);
        }
    }
}

TEST(BackupPath, ReplacesOnlyTheLastExtension)
{
    // The extension is what follows the last dot of the last path component. A dot in a folder's
    // name does not count, so /photos.2008/IMG0001 gains .old at its end, and case does not
    // matter. A name that already ends in .old is its own backup path.
    const std::pair<const char *, const char *> cases[] = {
        {"/photos/IMG0001.X3F", "/photos/IMG0001.old"},
        {"/photos/IMG0001.x3f", "/photos/IMG0001.old"},
        {"/photos/IMG0001", "/photos/IMG0001.old"},
        {"/photos/IMG0001.old", "/photos/IMG0001.old"},
        {"/photos/IMG0001.tar.X3F", "/photos/IMG0001.tar.old"},
        {"/photos.2008/IMG0001", "/photos.2008/IMG0001.old"},
        {"/photos.2008/IMG0001.X3F", "/photos.2008/IMG0001.old"},
        {"/a.b/c.d/IMG 0001.X3F", "/a.b/c.d/IMG 0001.old"},
    };
    for (const auto &[path, backup] : cases)
        EXPECT_EQ(backupPathFor(path), backup) << path;
}

TEST(LeadingNumber, ReadsTheLongestLeadingDecimalNumber)
{
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // cannot continue the number. An exponent without digits is dropped, so "1e" is 1, and text
    // without a number gives 0. Hexadecimal is not read: "0x1A" yields the 0 before the x, where
    // strtod would give 26.
    const std::pair<const char *, double> cases[] = {
        {"1199145600", 1199145600},
        {"  1199145600", 1199145600},
        {"\t\n12", 12},
        {"12ab", 12},
        {"+12", 12},
        {"-12", -12},
        {"1.5e3x", 1500},
        {".5", 0.5},
        {"1e", 1},
        {"", 0},
        {"abc", 0},
        {"+", 0},
        {"--12", 0},
        {"+-12", 0},
        {"-+12", 0},
        {"0x1A", 0},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(leadingNumber(text), expected) << '"' << text << '"';
}

// Why each file was not corrected travels with its result: the step on the
// disk and the system's error, or the rule that refused the content.
TEST(ConvertX3FDate, EveryOutcomeCarriesItsCause)
{
    using R = ConversionResult;
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    // What the test puts at the path before the run. EarlierBackup writes the original there as
    // File does, and a foreign file at the backup path besides.
    enum class AtPath { File, Nothing, Folder, ThreeBytes, EarlierBackup };
    struct Fault {
        Operation operation;
        int error;
    };
    struct Case {
        const char *name;
        X3FBuilder builder;
        R expected;
        FailureCause cause;
        bool backupOn = true;
        // Whether the outcome must name a backup. That is due when this run made one and then
        // failed; a successful run names none, and neither does one that found an entry already
        // there.
        bool backupKept = false;
        std::vector<Fault> faults = {};
        AtPath atPath = AtPath::File;
    };
    // Leaves the step out. Rules about the content of a file are not tied to a step on the disk,
    // unlike the row for a folder at the path, which names Step::Open explicitly.
    const auto rule = [](Rule r) { return FailureCause::refusedBy(r); };
    // Makes a file whose sole oddity is its Exif date, so the rule reported can come from nothing
    // else.
    const auto date = [](const char *text) {
        return changed([text](X3FBuilder &b) { b.exifDate = std::string(text); });
    };
    // Several rows share a result and differ in the cause: NoUsableExifDate alone stands for a
    // missing block, an unset clock, a date out of range and a file with no TIME. The cause is
    // therefore the part that tells the user what happened.
    const Case cases[] = {
        {"corrected", needsCorrection(), R::Corrected, {}},
        {"already correct", X3FBuilder::withTime(u"1199145600"), R::AlreadyCorrect, {}},
        {"no such file", needsCorrection(), R::NotReadable, FailureCause::at(Step::Open, ENOENT), true, false, {},
         AtPath::Nothing},
        {"a folder at the path", needsCorrection(), R::NotReadable,
         FailureCause::refusedBy(Rule::NotRegularFile, Step::Open), true, false, {}, AtPath::Folder},
        {"three bytes", needsCorrection(), R::NoSectionDirectory, rule(Rule::CutShort), true, false, {},
         AtPath::ThreeBytes},
        {"no PROP entry", changed([](X3FBuilder &b) { b.withPropEntry = false; }), R::NoSectionDirectory,
         rule(Rule::NoPropEntry)},
        {"no properties", changed([](X3FBuilder &b) { b.properties.clear(); }), R::NoProperties,
         rule(Rule::NoProperties)},
        {"no TIME", changed([](X3FBuilder &b) { b.properties = {{u"CAMMANUF", u"SIGMA"}}; }), R::NoTimeProperty,
         rule(Rule::NoTimeProperty)},
        {"no preview", changed([](X3FBuilder &b) { b.withPreview = false; }), R::NoUsableExifDate,
         rule(Rule::NoExifBlock)},
        {"no Exif pointer", changed([](X3FBuilder &b) { b.withExifPointer = false; }), R::NoExifPointer,
         rule(Rule::NoExifPointer)},
        {"no DateTimeDigitized", changed([](X3FBuilder &b) { b.exifDate.reset(); }), R::NoUsableExifDate,
         rule(Rule::NoDateTimeDigitized)},
        {"camera clock never set", date("0000:00:00 00:00:00"), R::NoUsableExifDate, rule(Rule::CameraClockUnset)},
        {"blank date", date("    :  :     :  :  "), R::NoUsableExifDate, rule(Rule::CameraClockUnset)},
        {"date before 2008", date("2007:12:31 23:59:59"), R::NoUsableExifDate, rule(Rule::DateBefore2008)},
        {"date after 2106", date("2150:01:01 00:00:00"), R::NoUsableExifDate, rule(Rule::DateAfter2106)},
        {"day 0", date("2008:01:00 00:00:00"), R::NoUsableExifDate, rule(Rule::DateWithoutDay)},
        {"X3F 4.2 file", X3FBuilder::ofGeneration(0x00040002, true), R::NoUsableExifDate,
         rule(Rule::NoTimeToCorrect)},
        {"date that does not exist", date("2008:02:30 00:00:00"), R::ExifDateInvalid, rule(Rule::ExifDateNotADate)},
        {"nine-digit TIME", X3FBuilder::withTime(u"123456789"), R::TimeValueMalformed,
         rule(Rule::TimeValueNotTenDigits), true, true},
        {"nine-digit TIME without backup", X3FBuilder::withTime(u"123456789"), R::TimeValueMalformed,
         rule(Rule::TimeValueNotTenDigits), false},
        {"open refused", needsCorrection(), R::NotReadable, FailureCause::at(Step::Open, EACCES), true, false,
         {{Operation::Open, EACCES}}},
        {"read fails", needsCorrection(), R::NoSectionDirectory, FailureCause::at(Step::Read, EIO), true, false,
         {{Operation::Read, EIO}}},
        {"backup copy fails", needsCorrection(), R::BackupOrTrashFailed, FailureCause::at(Step::BackupCopy, ENOSPC),
         true, false, {{Operation::MakeBackup, ENOSPC}}},
        {"corrected copy fails", needsCorrection(), R::WriteFailed, FailureCause::at(Step::TemporaryFile, ENOSPC),
         true, true, {{Operation::PrepareReplacement, ENOSPC}}},
        {"corrected copy fails without backup", needsCorrection(), R::WriteFailed,
         FailureCause::at(Step::TemporaryFile, ENOSPC), false, false, {{Operation::PrepareReplacement, ENOSPC}}},
        // Another run's backup, or the user's, is not this run's to speak of.
        {"corrected copy fails beside an earlier backup", needsCorrection(), R::WriteFailed,
         FailureCause::at(Step::TemporaryFile, EDQUOT), true, false, {{Operation::PrepareReplacement, EDQUOT}},
         AtPath::EarlierBackup},
        {"Trash step fails", needsCorrection(), R::BackupOrTrashFailed, FailureCause::at(Step::TrashEntry, EACCES),
         true, true, {{Operation::MoveToTrash, EACCES}}},
        {"rename fails", needsCorrection(), R::WriteFailed, FailureCause::at(Step::Rename, EIO), true, true,
         {{Operation::Commit, EIO}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(c.builder);
        switch (c.atPath) {
        case AtPath::File:
            conversion.writeOriginal();
            break;
        case AtPath::Nothing:
            break;
        case AtPath::Folder:
            fs::create_directory(conversion.path);
            break;
        case AtPath::ThreeBytes:
            // Too short to hold a section directory, but still a regular file that can be opened
            // and read, so the refusal comes from the content and not from the disk.
            testing::writeBytes(conversion.path, {'F', 'O', 'V'});
            break;
        case AtPath::EarlierBackup:
            conversion.writeOriginal();
            testing::writeBytes(conversion.backup, earlierBackup);
            break;
        }
        for (const Fault &fault : c.faults)
            conversion.files.fail(fault.operation, {}, fault.error);

        const ConversionOutcome outcome = conversion.outcomeOfRun(c.backupOn);
        EXPECT_EQ(outcome.result, c.expected);
        // Step, rule and error are compared one by one, so a failure shows which part of the cause
        // is wrong, along with the system's text for the error.
        EXPECT_EQ(outcome.cause.step, c.cause.step);
        EXPECT_EQ(outcome.cause.rule, c.cause.rule);
        EXPECT_EQ(outcome.cause.error, c.cause.error) << outcome.cause.error.message();
        if (c.backupKept) {
            // The named path is backed up by a look at the disk: the file there must hold the
            // original's bytes, since the user may be told to rely on it.
            EXPECT_EQ(outcome.keptBackup, conversion.backup.string());
            EXPECT_EQ(testing::readBytes(conversion.backup), conversion.original.bytes);
        } else {
            // Applies to the earlier backup too: a file does stand at that path, but the outcome
            // must not claim it.
            EXPECT_EQ(outcome.keptBackup, "");
        }
    }
}

// The times a corrected file and one already right are told with; a file
// whose backup could not be made keeps the date it was due, which the
// window's row goes on showing.
TEST(ConvertX3FDate, TheOutcomeHasTheOldAndTheNewTime)
{
    struct Case {
        const char *name;
        X3FBuilder builder;
        ConversionResult expected;
        const char *currentValue;
        // Empty means that no patch is expected at all, as for a file whose TIME is already right.
        std::optional<std::uint32_t> newTime;
        std::optional<Operation> fault = std::nullopt;
    };
    const Case cases[] = {
        {"corrected", needsCorrection(), ConversionResult::Corrected, "1234567890", 1199145600u},
        {"already correct", X3FBuilder::withTime(u"1199145600"), ConversionResult::AlreadyCorrect, "1199145600",
         std::nullopt},
        {"backup copy fails", needsCorrection(), ConversionResult::BackupOrTrashFailed, "1234567890", 1199145600u,
         Operation::MakeBackup},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(c.builder);
        conversion.writeOriginal();
        if (c.fault)
            conversion.files.fail(*c.fault);
        const ConversionOutcome outcome = conversion.outcomeOfRun(true);
        EXPECT_EQ(outcome.result, c.expected);
        EXPECT_EQ(outcome.currentValue, c.currentValue);
        // Asserted because the patch is dereferenced below whenever a new time is expected.
        ASSERT_EQ(outcome.patch.has_value(), c.newTime.has_value());
        if (c.newTime) {
            EXPECT_EQ(outcome.patch->newTime, *c.newTime);
        }
    }
}

// A full disk, and a volume that cannot be written, as the product's disk
// layer meets them.
TEST(ConvertX3FDate, AFullOrReadOnlyDiskIsToldAsSuch)
{
    using Step = FailureCause::Step;
    // Shared by all the rows. Each one mounts a volume of its own at the same place, so a row does
    // not meet the files or the lost space of the one before.
    ScratchHome scratch;
    struct Case {
        const char *name;
        // The sizes decide how many copies fit. At 40 KiB the file fits, but a second copy would
        // need 80 of 64 KiB. At 28 KiB two copies take 56, and a third would need 84. The
        // read-only row uses 1 KiB, so room plays no part in it.
        std::uint32_t rawDataBytes; // the file's size, near enough, on a 64 KiB volume
        bool backupOn;
        bool readOnly;
        ConversionResult expected;
        FailureCause cause;
        bool backupKept;
    };
    const Case cases[] = {
        // The file fits once: its backup does not.
        {"no room for the backup", 40 << 10, true, false, ConversionResult::BackupOrTrashFailed,
         FailureCause::at(Step::BackupCopy, ENOSPC), false},
        // Twice: the backup fits, the corrected copy does not.
        {"no room for the corrected copy", 28 << 10, true, false, ConversionResult::WriteFailed,
         FailureCause::at(Step::TemporaryFile, ENOSPC), true},
        {"no room for the corrected copy, no backup", 40 << 10, false, false, ConversionResult::WriteFailed,
         FailureCause::at(Step::TemporaryFile, ENOSPC), false},
        {"read-only volume", 1 << 10, true, true, ConversionResult::NotWritable, FailureCause::at(Step::Open, EROFS),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path volume = scratch.root() / "volume";
        const fs::path shown = scratch.root() / "shown";
        const testing::ScratchVolume tmpfs = testing::ScratchVolume::tmpfs(volume, "size=64k,mode=0755");
        // Mounting may not be permitted where the tests run. Skipping leaves the test at once, so
        // the remaining rows are not tried either.
        if (!tmpfs.mounted())
            GTEST_SKIP() << tmpfs.error();
        X3FBuilder builder = needsCorrection();
        builder.rawDataBytes = c.rawDataBytes;
        const testing::X3FFile original = builder.build();
        // Written through the writable mount before the read-only view of it is made, since
        // nothing could be put there through the view.
        testing::writeBytes(volume / fileName, original.bytes);
        // Declared after `tmpfs`, so it is destroyed before it, and the view goes before the
        // volume it shows.
        std::optional<testing::ScratchVolume> readOnly;
        if (c.readOnly) {
            readOnly.emplace(testing::ScratchVolume::readOnlyBind(volume, shown));
            if (!readOnly->mounted())
                GTEST_SKIP() << readOnly->error();
        }
        // The read-only row works through the view; the others use the volume itself.
        const fs::path folder = c.readOnly ? shown : volume;

        disk::PosixFileServices files;
        X3FDateConverter converter(files, Pauses::none());
        PropertyList properties;
        const std::atomic<bool> backupOn(c.backupOn);
        ConversionOutcome outcome;
        EXPECT_EQ(converter.convertX3FDate((folder / fileName).string(), properties, backupOn, outcome), c.expected);
        EXPECT_EQ(outcome.cause, c.cause) << outcome.cause.error.message();
        // Whatever ran out of room or was refused, the file at the path must still be the
        // original, byte for byte.
        EXPECT_EQ(testing::readBytes(folder / fileName), original.bytes);
        std::set<std::string> left{fileName};
        if (c.backupKept) {
            EXPECT_EQ(outcome.keptBackup, (folder / backupName).string());
            EXPECT_EQ(testing::readBytes(folder / backupName), original.bytes);
            left.insert(backupName);
        } else {
            EXPECT_EQ(outcome.keptBackup, "");
        }
        // On a full volume this also shows that the copy cut short was removed and does not go on
        // taking up the space.
        EXPECT_EQ(ScratchHome::entries(folder), left);
    }
}

// A file the disk layer will not read says why: too large for any camera,
// or changed between its opening and its reading.
TEST(ConvertX3FDate, AFileThatIsNotReadSaysWhy)
{
    using Rule = FailureCause::Rule;
    struct Case {
        const char *name;
        bool sparseGiant; // else the file grows once opened
        Rule rule;
    };
    const Case cases[] = {
        {"larger than 1 GiB", true, Rule::TooLarge},
        {"grown after it was opened", false, Rule::ChangedWhileRead},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion(needsCorrection());
        conversion.writeOriginal();
        // The length is 2 to the power 30 plus 1, or 1073741825 bytes, one byte past the limit.
        // Extending the file by resizing writes no data, so on a file system with sparse files it
        // takes up next to no room.
        if (c.sparseGiant)
            fs::resize_file(conversion.path, (std::uintmax_t(1) << 30) + 1);
        else
            conversion.files.setHook([&](Operation operation, const std::string &) {
                // Adds a single byte after the file has been opened and before it is read, so the
                // size seen on opening no longer holds.
                if (operation == Operation::Read)
                    fs::resize_file(conversion.path, conversion.original.bytes.size() + 1);
            });
        const ConversionOutcome outcome = conversion.outcomeOfRun(true);
        EXPECT_EQ(outcome.result, ConversionResult::NoSectionDirectory);
        // Both refusals belong to the Read step, although no system call failed: the cause carries
        // a rule and no error.
        EXPECT_EQ(outcome.cause, FailureCause::refusedBy(c.rule, FailureCause::Step::Read));
        // The backup was on, yet there is none: a file that was not read in full is not copied
        // either.
        EXPECT_EQ(ScratchHome::entries(conversion.scratch.photos()), std::set<std::string>{fileName});
    }
}

// A Trash that cannot be made or written names the Trash step and the
// system's error; the backup made before it stays.
TEST(ConvertX3FDate, AFailedTrashStepIsToldAsSuch)
{
    using Step = FailureCause::Step;
    struct Case {
        const char *name;
        // The two ways fail at different points. A plain file stops the Trash folders from being
        // created, which is reported as TrashEntry; with a read-only info folder they exist, and
        // it is the writing of the info entry that fails.
        bool plainFileForTheDataFolder; // else a Trash whose info folder is read-only
        FailureCause cause;
    };
    const Case cases[] = {
        {"a plain file where the data folder goes", true, FailureCause::at(Step::TrashEntry, ENOTDIR)},
        {"a Trash on a read-only volume", false, FailureCause::at(Step::TrashInfo, EROFS)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch({.createDataHome = false});
        std::optional<testing::ScratchVolume> readOnly;
        fs::create_directories(scratch.dataHome().parent_path());
        if (c.plainFileForTheDataFolder) {
            testing::writeBytes(scratch.dataHome(), {});
        } else {
            // Both folders are made beforehand, so the run has nothing to create and gets as far
            // as writing into them.
            fs::create_directories(scratch.dataHome() / "Trash" / "info");
            fs::create_directories(scratch.dataHome() / "Trash" / "files");
            // Binds the folder onto itself as read-only. That restricts info alone, while the
            // files folder beside it can still be written, so the error can come from nowhere but
            // the info entry.
            readOnly.emplace(testing::ScratchVolume::readOnlyBind(scratch.dataHome() / "Trash" / "info",
                                                                  scratch.dataHome() / "Trash" / "info"));
            if (!readOnly->mounted())
                GTEST_SKIP() << readOnly->error();
        }
        const fs::path path = scratch.photos() / fileName;
        const testing::X3FFile original = needsCorrection().build();
        testing::writeBytes(path, original.bytes);
        disk::PosixFileServices files;
        X3FDateConverter converter(files, Pauses::none());
        PropertyList properties;
        const std::atomic<bool> backupOn(true);
        ConversionOutcome outcome;
        EXPECT_EQ(converter.convertX3FDate(path.string(), properties, backupOn, outcome),
                  ConversionResult::BackupOrTrashFailed);
        // ScratchHome and the disk layer are used without an injector here, so the error numbers
        // are the system's own and not ones a test chose.
        EXPECT_EQ(outcome.cause, c.cause) << int(outcome.cause.step) << " " << outcome.cause.error.message();
        EXPECT_EQ(testing::readBytes(path), original.bytes);
        // The backup is made before the Trash step, so it exists by the time that fails, and the
        // outcome has to say where it is.
        EXPECT_EQ(outcome.keptBackup, (scratch.photos() / backupName).string());
        EXPECT_EQ(testing::readBytes(scratch.photos() / backupName), original.bytes);
    }
}

// Someone who can write the folder puts another file at the path after it
// was read: the step that finds it says so.
TEST(ConvertX3FDate, AFileSwappedInAtThePathIsToldAsSuch)
{
    using Step = FailureCause::Step;
    // The same swap, found at two different steps. The rule is PathReplaced in both rows, and the
    // step is what tells them apart.
    struct Case {
        Operation when;
        ConversionResult expected;
        Step step;
    };
    const Case cases[] = {
        {Operation::MoveToTrash, ConversionResult::BackupOrTrashFailed, Step::TrashEntry},
        {Operation::Commit, ConversionResult::WriteFailed, Step::Rename},
    };
    for (const auto &c : cases) {
        Conversion conversion(needsCorrection());
        conversion.writeOriginal();
        conversion.files.setHook([&](Operation operation, const std::string &) {
            if (operation != c.when)
                return;
            // The original is moved aside and not deleted, so it continues to exist and the new
            // file at the path is certain to be a different one.
            fs::rename(conversion.path, conversion.scratch.photos() / "aside.X3F");
            testing::writeBytes(conversion.path, {'t', 'h', 'e', 'i', 'r', 's'});
        });
        const ConversionOutcome outcome = conversion.outcomeOfRun(true);
        EXPECT_EQ(outcome.result, c.expected);
        EXPECT_EQ(outcome.cause, FailureCause::refusedBy(FailureCause::Rule::PathReplaced, c.step));
        // Both steps come after the backup was made, so in either row the outcome names it as a
        // copy of the original that the user still has.
        EXPECT_EQ(outcome.keptBackup, conversion.backup.string());
    }
}

} // namespace
} // namespace x3f
