/*
 * Tests the record a run keeps of the files it changed, from its text form to its life on disk.
 * The format tests work on strings alone: they write entries with formatRunEntry(), damage or cut
 * the text, and check what parseRunRecord() still takes. The writing and pruning tests each make a
 * ScratchHome first and then look at the folders, modes, locks and files left under it.
 * sampleEntry() supplies the entries throughout, and the pruning fixture builds old records from
 * the same header and entry text that the format tests check.
 */
#include "disk/run_record.h"

#include "disk/own_refusal.h"

#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x3f::disk::FileStamp;
using x3f::disk::parseRunRecord;
using x3f::disk::RunEntry;
using x3f::disk::RunRecord;
using x3f::disk::UniqueFd;
using x3f::testing::ScratchHome;

// A file that cannot be opened reads as an empty string, which then shows as missing entries in
// the caller's checks.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat, so a link would give its own mode and not its target's. The mask drops the file type
// but keeps the set-id and sticky bits, so one set by surprise would show. A missing file gives 0,
// which matches no mode expected here.
mode_t modeOf(const fs::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The name goes into the given path, the name and the Trash name; all else is fixed. The stamps
// differ from one another in their second number (12, 100, 101, 102), so that two of them swapped
// on the way through the text would be noticed. The kind, `moved`, stays at its default, which the
// text writes as "linked".
RunEntry sampleEntry(const std::string &name = "IMG0001.X3F")
{
    RunEntry entry;
    entry.givenPath = "photos/" + name;
    entry.folder = "/home/user/photos";
    entry.folderStamp = {2049, 12, 0, 0, 0};
    entry.name = name;
    entry.trashFolder = "/home/user/.local/share/Trash";
    entry.trashName = name;
    entry.original = {2049, 100, 4096, 1199149999, 123456789};
    entry.corrected = {2049, 101, 4096, 1700000000, 5};
    entry.digits = "1199145600";
    entry.digitsOffset = 812;
    entry.backupName = "IMG0001.old";
    entry.backup = {2049, 102, 4096, 1199149999, 123456789};
    entry.volume = "ext4:3f1c0a9e5b7d2c41";
    return entry;
}

// Compares field by field, so that a failure names the field and the others are still checked. A
// field added to RunEntry has to be added here too, or its loss would go unnoticed.
void expectSameEntry(const RunEntry &a, const RunEntry &b)
{
    EXPECT_EQ(a.givenPath, b.givenPath);
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.folderStamp, b.folderStamp);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.trashFolder, b.trashFolder);
    EXPECT_EQ(a.trashName, b.trashName);
    EXPECT_EQ(a.moved, b.moved);
    EXPECT_EQ(a.original, b.original);
    EXPECT_EQ(a.corrected, b.corrected);
    EXPECT_EQ(a.digits, b.digits);
    EXPECT_EQ(a.digitsOffset, b.digitsOffset);
    EXPECT_EQ(a.backupName, b.backupName);
    EXPECT_EQ(a.backup, b.backup);
    EXPECT_EQ(a.volume, b.volume);
}

// The first line of a record, with the number of its format. Text with another number there gives
// no entries at all, as a test below checks.
const std::string header = "x3f-timefix run record 1\n";

// ---------------------------------------------------------------------------
// The format

TEST(RunRecordFormat, EveryNameComesBackAsItWasWritten)
{
    // Names are any bytes but "/" and NUL: what could end a field or a line
    // must not cut the entry, nor forge one.
    const std::vector<std::string> names = {
        "IMG0001.X3F",
        "with space.X3F",
        "new\nline.X3F",
        "fake\nend\nentry\n.X3F",
        "per%cent%41.X3F",
        "caf\xe9.X3F",
        "\xe5\x86\x99\xe7\x9c\x9f.X3F",
        "tab\there\r.X3F",
        "\x7f\x01.X3F",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        RunEntry entry = sampleEntry(name);
        // The folder carries the same awkward bytes, so a field written on a line of its own
        // before the name is tested as well.
        entry.folder = "/media/card " + name;
        // Gives both kinds over the list: "IMG0001.X3F" has 11 bytes and is linked, "with
        // space.X3F" has 14 and is moved.
        entry.moved = name.size() % 2 == 0;
        const auto record = parseRunRecord("id", header + formatRunEntry(entry));
        // An ASSERT, since the next line would read past the end of an empty list. The exact count
        // also shows that the name with "end" and "entry" lines inside it made no second entry.
        ASSERT_EQ(record.entries.size(), 1u);
        expectSameEntry(record.entries[0], entry);
    }
}

TEST(RunRecordFormat, AnEntryCutShortAtAnyByteIsLeftOut)
{
    // A run killed while it wrote an entry leaves part of it; only whole
    // entries before it are taken.
    const std::string first = formatRunEntry(sampleEntry("A.X3F"));
    const std::string second = formatRunEntry(sampleEntry("B.X3F"));
    const std::string whole = header + first + second;
    // Starts with the header alone and ends with the whole text, so each cut inside either entry
    // is tried, the one just before its last newline included.
    for (std::size_t length = header.size(); length <= whole.size(); ++length) {
        const auto record = parseRunRecord("id", whole.substr(0, length));
        // An entry counts only with its last byte. One byte short of header and first entry gives
        // 0, that byte gives 1, and it stays 1 until the very last byte of the text makes it 2.
        const std::size_t expected = length == whole.size() ? 2 : length >= header.size() + first.size() ? 1 : 0;
        ASSERT_EQ(record.entries.size(), expected) << "cut at " << length;
        // Each entry has its own place in `progress`, even with no undo step written, so both
        // lists can be used with the same index.
        ASSERT_EQ(record.progress.size(), expected);
    }
}

TEST(RunRecordFormat, ADamagedOrIncompleteEntryIsLeftOut)
{
    const std::string good = formatRunEntry(sampleEntry());
    // Changes the first place where `from` stands, in a fresh copy of the good entry. If the
    // format no longer holds that text, the exception says which text is gone; replace() alone
    // would only report a position out of range.
    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = good;
        const auto at = text.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("no " + from);
        return text.replace(at, from.size(), to);
    };
    struct Case {
        const char *what;
        std::string text;
    };
    // Each case spoils one thing and leaves the rest of the entry good, so nothing else can be the
    // cause of its refusal. Some are easy to misread: "1o0" has a letter in it, "%G1" is not a
    // pair of hexadecimal digits, 119914560 is 1199145600 without its last digit, and the doubled
    // space after "volume" makes an empty field before the real one.
    const std::vector<Case> cases = {
        {"a relative folder", replaced("folder /home", "folder home")},
        {"a name with a slash", replaced("name IMG0001.X3F", "name ../IMG0001.X3F")},
        {"a name that is ..", replaced("name IMG0001.X3F", "name ..")},
        // %00 decodes to a NUL byte, which would end the name early at the
        // system call: another file's name than the one recorded.
        {"a name with a NUL byte", replaced("name IMG0001.X3F", "name IMG%000001.X3F")},
        {"a Trash name with a NUL byte", replaced("Trash IMG0001.X3F", "Trash IMG%00.X3F")},
        {"a backup name with a NUL byte", replaced("backup IMG0001.old", "backup IMG0001%00.old")},
        {"a backup name that is .", replaced("backup IMG0001.old", "backup .")},
        {"a folder with a NUL byte", replaced("folder /home/user/photos", "folder /home/user%00/photos")},
        {"a Trash name with a slash", replaced("Trash IMG0001.X3F", "Trash a/b")},
        {"an unknown kind", replaced(" linked", " copied")},
        {"a stamp short of a field", replaced("original 2049 100 4096 1199149999 123456789", "original 2049 100 4096 1199149999")},
        {"a stamp that is not a number", replaced("original 2049 100", "original 2049 1o0")},
        {"nine digits", replaced("time 1199145600", "time 119914560")},
        {"a bad escape", replaced("given photos/", "given photos%G1/")},
        {"no corrected stamp", replaced("corrected 2049 101 4096 1700000000 5\n", "")},
        {"no Trash", replaced("trash /home/user/.local/share/Trash IMG0001.X3F linked\n", "")},
        {"a volume of two fields", replaced("\nvolume ", "\nvolume  ")},
    };
    for (const Case &c : cases) {
        // A good entry follows the damaged one: the parser has to drop only the damaged entry and
        // find the start of the next. Exactly one entry, named B.X3F, shows both.
        const auto record = parseRunRecord("id", header + c.text + formatRunEntry(sampleEntry("B.X3F")));
        ASSERT_EQ(record.entries.size(), 1u) << c.what;
        EXPECT_EQ(record.entries[0].name, "B.X3F") << c.what;
    }
    // The entry here is good; only the number in the header differs. A format the parser does not
    // know is not read in part.
    EXPECT_TRUE(parseRunRecord("id", "x3f-timefix run record 2\n" + good).entries.empty());
}

// Records written before the volume was kept have no line for it: their
// entries are read, the volume unknown, for the undo to go by the device.
TEST(RunRecordFormat, AnEntryWithoutItsVolumeIsReadAsOneOfAnEarlierVersion)
{
    RunEntry earlier = sampleEntry();
    // An empty volume stands for an unknown one: formatRunEntry() then leaves the line out, and
    // reading the text gives an empty volume again. The search below works because no other field
    // of the sample holds the word.
    earlier.volume.clear();
    const std::string text = formatRunEntry(earlier);
    EXPECT_EQ(text.find("volume"), std::string::npos);
    const auto record = parseRunRecord("id", header + text);
    ASSERT_EQ(record.entries.size(), 1u);
    expectSameEntry(record.entries[0], earlier);
}

TEST(RunRecordFormat, TheUndoStepsAreReadBackPerEntry)
{
    std::string text = header + formatRunEntry(sampleEntry("A.X3F")) + formatRunEntry(sampleEntry("B.X3F"));
    // The number in each line is the entry's index from 0, so 1 is B.X3F and its steps come first
    // here, out of order. Index 7 has no entry and "x" is no number: both lines are passed over
    // without spoiling those around them. The last line has no newline, as if the undo was killed
    // while writing it.
    text += "undo-begun 1\nundo-aside 1 B.2.X3F\nundone 1\nundo-begun 0\nundo-aside 0 A%00.2.X3F\nundone 7\n"
            "undo-begun x\nundone 0";
    const auto record = parseRunRecord("id", text);
    ASSERT_EQ(record.progress.size(), 2u);
    EXPECT_TRUE(record.progress[1].begun);
    EXPECT_EQ(record.progress[1].correctedName, "B.2.X3F");
    EXPECT_TRUE(record.progress[1].done);
    EXPECT_TRUE(record.progress[0].begun);
    EXPECT_EQ(record.progress[0].correctedName, "") << "a name with a NUL byte was taken";
    EXPECT_FALSE(record.progress[0].done) << "a line without its end was taken";
}

TEST(RunRecordFormat, ARunsNameIsItsStartTimeAndSortsByIt)
{
    const auto started = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + 22h + 56min + 9s + 123456us;
    const std::string id = x3f::disk::runIdFor(started);
    EXPECT_EQ(id, "2026-12-18T225609.123456Z");
    // The start time comes back to the microsecond, and a suffix such as "-2", which sets apart
    // runs started at the same instant, does not change it.
    EXPECT_EQ(x3f::disk::startOfRunId(id), started);
    EXPECT_EQ(x3f::disk::startOfRunId(id + "-2"), started);
    // Compared as text: one microsecond tests the last digits, and 400 days, which ends in a later
    // year with a lower month, tests that the year weighs most.
    EXPECT_LT(x3f::disk::runIdFor(started), x3f::disk::runIdFor(started + 1us));
    EXPECT_LT(x3f::disk::runIdFor(started), x3f::disk::runIdFor(started + 24h * 400));
    // Besides plain non-names these have a month 13, an hour 25 and a date without its time:
    // having the right shape is not enough, the values must make a real time.
    for (const char *bad : {"", "notes.txt", "2026-13-18T225609.123456Z", "2026-12-18T255609.123456Z", "2026-12-18"})
        EXPECT_FALSE(x3f::disk::startOfRunId(bad)) << bad;
}

// ---------------------------------------------------------------------------
// Writing

TEST(RunRecordWriting, TheRecordIsPrivateAndMadeWithItsFirstEntry)
{
    ScratchHome home;
    {
        // Held in a block of its own, so that the record is closed before the last check below
        // counts it.
        RunRecord record;
        EXPECT_FALSE(fs::exists(home.runsFolder())) << "a run that changed nothing left a record";
        ASSERT_TRUE(record.add(sampleEntry("A.X3F"))) << record.error().message();
        ASSERT_TRUE(record.add(sampleEntry("B.X3F")));
        // The file is read back further down while the record is still open, so its entries have
        // to be written out by then.
        ASSERT_TRUE(record.sync());
        EXPECT_EQ(record.count(), 2u);
        ASSERT_FALSE(record.id().empty());
        const fs::path file = home.runsFolder() / record.id();
        EXPECT_EQ(modeOf(home.runsFolder()), 0700u);
        EXPECT_EQ(modeOf(home.runsFolder().parent_path()), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);

        // In use for as long as the run holds it.
        const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // A flock belongs to the open file, not to the process, so this second open() meets the
        // record's lock just as another process would.
        EXPECT_NE(::flock(reader, LOCK_EX | LOCK_NB), 0);
        ::close(reader);

        const auto contents = parseRunRecord(record.id(), readFile(file));
        ASSERT_EQ(contents.entries.size(), 2u);
        expectSameEntry(contents.entries[1], sampleEntry("B.X3F"));
    }
    // The record stays on disk once the run has let go of it, ready for a later undo.
    EXPECT_EQ(x3f::disk::runIds().size(), 1u);
}

TEST(RunRecordWriting, WithoutAStateHomeTheRecordGoesUnderTheHome)
{
    ScratchHome home;
    // Unset, empty and relative values must all count as not set; the XDG rules allow only
    // absolute paths. The cast gives the list one element type, as a bare nullptr beside the
    // strings would not compile.
    for (const char *value : {static_cast<const char *>(nullptr), "", "relative/state"}) {
        if (value)
            ::setenv("XDG_STATE_HOME", value, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(x3f::disk::runsFolderPath(), (home.home() / ".local/state/x3f-timefix/runs").string())
            << (value ? value : "unset");
    }
    // The variable still holds "relative/state" from the last round, so this also shows that the
    // record is really written to the path worked out above, and not under the working directory.
    RunRecord record;
    ASSERT_TRUE(record.add(sampleEntry()));
    EXPECT_TRUE(fs::is_regular_file(home.home() / ".local/state/x3f-timefix/runs" / record.id()));
}

TEST(RunRecordWriting, ALinkInPlaceOfTheProgramsFoldersIsNotWrittenThrough)
{
    // Each of the program's two folders swapped for a link to a folder
    // elsewhere: the record fails rather than land there.
    for (const char *linked : {"x3f-timefix", "runs"}) {
        SCOPED_TRACE(linked);
        ScratchHome home;
        const fs::path elsewhere = home.root() / "elsewhere";
        fs::create_directories(elsewhere);
        const fs::path program = home.stateHome() / "x3f-timefix";
        // Makes only the folders above the link, since the link needs its own place free. For
        // "runs" the program's folder is a real one with the link inside; for "x3f-timefix" the
        // program's folder is itself the link.
        fs::create_directories(linked == std::string("runs") ? program : home.stateHome());
        fs::create_directory_symlink(elsewhere, linked == std::string("runs") ? program / "runs" : program);

        RunRecord record;
        EXPECT_FALSE(record.add(sampleEntry()));
        // O_NOFOLLOW with O_DIRECTORY says ENOTDIR for a link, without it ELOOP.
        EXPECT_TRUE(record.error() == std::errc::not_a_directory
                    || record.error() == std::errc::too_many_symbolic_link_levels)
            << record.error().message();
        // Not even a folder may have been made through the link, so the target must be wholly
        // empty and not just without a record.
        EXPECT_TRUE(ScratchHome::entries(elsewhere).empty());
    }
}

TEST(RunRecordWriting, AProgramFolderOfAnotherUserIsRefused)
{
    // Root is needed for the chown, and it also makes the test sharper: root may write in a folder
    // of any owner, so only a check of the owner can refuse it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    // Made by someone else before the user's first run (a home shared for a
    // while, a state folder on a shared volume): its owner could read every
    // record and swap in their own.
    for (const char *theirs : {"x3f-timefix", "x3f-timefix/runs"}) {
        SCOPED_TRACE(theirs);
        ScratchHome home;
        fs::create_directories(home.runsFolder());
        // The folders are made first as the user's own, then one of the two is given away, so each
        // level is shown to be checked by itself.
        ASSERT_EQ(::chown((home.stateHome() / theirs).c_str(), 65534, 65534), 0);
        RunRecord record;
        EXPECT_FALSE(record.add(sampleEntry()));
        EXPECT_EQ(record.error(), x3f::disk::OwnRefusal::RunsFolderNotOwn);
        EXPECT_TRUE(ScratchHome::entries(home.runsFolder()).empty());
    }
}

TEST(RunRecordWriting, AFolderOthersMayReadIsMadePrivate)
{
    ScratchHome home;
    fs::create_directories(home.runsFolder());
    // Others may read here but not write, so nothing in the folder can be of their making: it is
    // accepted and closed to them, unlike the writable folders in the next test.
    fs::permissions(home.runsFolder(), fs::perms(0755));
    RunRecord record;
    ASSERT_TRUE(record.add(sampleEntry()));
    EXPECT_EQ(modeOf(home.runsFolder()), 0700u);
}

// Others who may write there may have put in a record of their making: the
// folder is refused as it is, with the cause, not made private to pass
// what they put in for the user's own. The same for a record open to them.
TEST(RunRecordWriting, AFolderOrARecordOthersMayWriteIsRefused)
{
    using x3f::disk::OwnRefusal;
    for (const char *folder : {"x3f-timefix", "x3f-timefix/runs"}) {
        // The modes open the folder to group and others, to the group alone, and to others by the
        // write bit alone. The trace prints them in decimal: 0770 shows as 504 and 0702 as 450.
        for (const mode_t mode : {0777, 0770, 0702}) {
            SCOPED_TRACE(std::string(folder) + " " + std::to_string(mode));
            ScratchHome home;
            fs::create_directories(home.runsFolder());
            // A proper record is made while the folder is still private. Without it the empty list
            // from runIds() below would prove nothing, as there would be no record to hold back.
            RunRecord first;
            ASSERT_TRUE(first.add(sampleEntry()));
            // Ends the first run before the mode changes, so the refusal below cannot come from a
            // record still in use.
            first.end();
            ASSERT_EQ(::chmod((home.stateHome() / folder).c_str(), mode), 0);

            RunRecord record;
            EXPECT_FALSE(record.add(sampleEntry()));
            EXPECT_EQ(record.error(), OwnRefusal::RunsFolderOpenToOthers);
            std::error_code error;
            EXPECT_TRUE(x3f::disk::runIds(error).empty());
            EXPECT_EQ(error, OwnRefusal::RunsFolderOpenToOthers);
            // The refusal must leave the mode as found, and the one entry counted next is the
            // first run's record: the refused run added no file.
            EXPECT_EQ(modeOf(home.stateHome() / folder), mode);
            EXPECT_EQ(ScratchHome::entries(home.runsFolder()).size(), 1u);
        }
    }
    // The folder stays private here and only the record's own mode is wrong, by the write bit of
    // the group, of others, or of both.
    for (const mode_t mode : {0666, 0620, 0602}) {
        SCOPED_TRACE(mode);
        ScratchHome home;
        RunRecord written;
        ASSERT_TRUE(written.add(sampleEntry()));
        written.end();
        const std::string id = written.id();
        ASSERT_EQ(::chmod((home.runsFolder() / id).c_str(), mode), 0);
        std::error_code error;
        // The folder itself has to open without trouble, so that the errors below can only be
        // about the record.
        const UniqueFd runs = x3f::disk::openRunsFolder(false, error);
        ASSERT_TRUE(runs);
        for (const bool forUndo : {false, true}) {
            // Cleared for each round, or the error left by the first would let the second pass.
            error = {};
            EXPECT_FALSE(x3f::disk::openRunRecord(runs.get(), id, forUndo, error));
            EXPECT_EQ(error, OwnRefusal::RecordOpenToOthers);
        }
        EXPECT_FALSE(x3f::disk::readRunRecord(runs.get(), id, error));
        EXPECT_EQ(error, OwnRefusal::RecordOpenToOthers);
    }
}

TEST(RunRecordWriting, TwoRunsStartedTogetherGetARecordEach)
{
    ScratchHome home;
    const auto started = std::chrono::system_clock::now();
    // The same start time gives both runs the same name from runIdFor(), and both objects exist
    // before either adds an entry. The second to make its file must therefore notice that the name
    // is taken and choose another.
    RunRecord first(started);
    RunRecord second(started);
    ASSERT_TRUE(first.add(sampleEntry("A.X3F")));
    ASSERT_TRUE(second.add(sampleEntry("B.X3F")));
    EXPECT_NE(first.id(), second.id());
    EXPECT_EQ(x3f::disk::runIds().size(), 2u);
}

// ---------------------------------------------------------------------------
// Pruning

class RunRecordPruning : public ::testing::Test {
protected:
    // A record as a run long gone left it, started at `started`, whose
    // entry's original is (or is not) still in the Trash.
    std::string leave(std::chrono::system_clock::time_point started, bool inTrash)
    {
        // The file is written directly and not through a RunRecord, so no lock is left on it and
        // pruning is free to remove it.
        const std::string id = x3f::disk::runIdFor(started);
        // A new name for each record (F1.X3F, F2.X3F and so on), or the Trash file of one would
        // count as the original of another.
        RunEntry entry = sampleEntry("F" + std::to_string(++_made) + ".X3F");
        // The sample's Trash path is a fixed one outside the scratch home; pruning has to look
        // where this fixture puts its files.
        entry.trashFolder = (home.dataHome() / "Trash").string();
        if (inTrash) {
            fs::create_directories(home.trashFiles());
            std::ofstream(home.trashFiles() / entry.trashName) << "original";
        }
        fs::create_directories(home.runsFolder());
        // The unnamed stream is closed at the end of this statement, so the record is complete on
        // disk when the id is returned.
        std::ofstream(home.runsFolder() / id) << header << formatRunEntry(entry);
        return id;
    }

    ScratchHome home;
    // Taken once for each test, so the ages given to leave() and the time given to
    // pruneRunRecords() are measured from the same instant.
    const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

private:
    int _made = 0;
};

TEST_F(RunRecordPruning, OldRecordsAndThoseWithNothingLeftToUndoGo)
{
    // Each record that goes has one reason to: the second is 31 days old with its original still
    // in the Trash, the third only two hours old with its original gone.
    const std::string recent = leave(now - 1h, true);
    const std::string monthOld = leave(now - 24h * 31, true);
    const std::string emptied = leave(now - 2h, false);
    x3f::disk::pruneRunRecords(now);
    EXPECT_EQ(ScratchHome::entries(home.runsFolder()), std::set<std::string>{recent});
    // If two ids were equal, the records would share a file and the set above could match without
    // anything having been removed.
    EXPECT_NE(monthOld, recent);
    EXPECT_NE(emptied, recent);
}

TEST_F(RunRecordPruning, OnlyTheNewestAreKept)
{
    std::set<std::string> newest;
    // One minute apart, the newest first: rounds 0 to 4 are the five to keep, 5 to 7 the three to
    // go.
    for (int i = 0; i < 8; ++i) {
        const std::string id = leave(now - std::chrono::minutes(i), true);
        if (i < 5)
            newest.insert(id);
    }
    // All eight are minutes old and have their originals in the Trash, so neither the limit of 30
    // days nor an empty Trash plays a part, only the count of 5.
    x3f::disk::pruneRunRecords(now, 24h * 30, 5);
    EXPECT_EQ(ScratchHome::entries(home.runsFolder()), newest);
}

TEST_F(RunRecordPruning, ARecordInUseStays)
{
    // At 40 days it is old enough to go, so the lock alone can keep it. The second pruning, after
    // the lock is released by the close, proves that by removing it.
    const std::string old = leave(now - 24h * 40, true);
    const int holder = ::open((home.runsFolder() / old).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    x3f::disk::pruneRunRecords(now);
    EXPECT_TRUE(fs::exists(home.runsFolder() / old));
    ::close(holder);
    x3f::disk::pruneRunRecords(now);
    EXPECT_FALSE(fs::exists(home.runsFolder() / old));
}

TEST_F(RunRecordPruning, ARecordAnUndoBegunStaysForTheNextUndoToFinish)
{
    // Its original is gone from the Trash, which would normally have it pruned. The undo begun and
    // not marked as done is what keeps it.
    const std::string interrupted = leave(now - 1h, false);
    std::ofstream(home.runsFolder() / interrupted, std::ios::app) << "undo-begun 0\n";
    // The opposite case: the original is still in the Trash and the record is recent, but its only
    // entry, index 0, is undone, so nothing is left to do with it.
    const std::string undone = leave(now - 2h, true);
    std::ofstream(home.runsFolder() / undone, std::ios::app) << "undo-begun 0\nundone 0\n";
    x3f::disk::pruneRunRecords(now);
    EXPECT_EQ(ScratchHome::entries(home.runsFolder()), std::set<std::string>{interrupted});
}

} // namespace
