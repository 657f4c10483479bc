#include "disk/run_undo.h"

#include "core/converter.h"
#include "disk/posix_file_services.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"
#include "scratch_volume.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::UndoOutcome;
using disk::UndoRunStatus;
using disk::UndoStep;
using testing::ScratchHome;
using testing::ScratchVolume;

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns fixture bytes into the type readFile gives, so the two can be compared.
std::string bytesOf(const std::vector<std::uint8_t> &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Everything under `root` but the records: each file's bytes, each link's
// target, each folder. What an undo that leaves a file alone must not change.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> seen;
    // The iterator does not go into folders reached by a link, so such a link is noted as a link
    // and what it leads to is not walked through it.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &path = it->path();
        const std::string relative = fs::relative(path, root).string();
        if (relative.find("x3f-timefix") != std::string::npos) {
            // Has to come before the loop's ++it, which would otherwise go down into the folder.
            // Records are left out because an undo may write its progress there.
            it.disable_recursion_pending();
            continue;
        }
        // Asked first, because is_regular_file follows links: a link to a file would otherwise be
        // noted as that file's bytes, and a swap of one for the other would go unseen.
        if (it->is_symlink())
            seen[relative] = "link to " + fs::read_symlink(path).string();
        else if (it->is_regular_file())
            seen[relative] = readFile(path);
        else
            seen[relative] = "folder";
    }
    return seen;
}

// The files in a Trash's files/ folder, by their bytes.
std::multiset<std::string> contentsOf(const fs::path &files)
{
    // A multiset, so that two files of equal bytes count as 2 and a second copy in the Trash
    // shows. Names are left out because a file may get another one there.
    std::multiset<std::string> contents;
    for (const auto &name : ScratchHome::entries(files))
        contents.insert(readFile(files / name));
    return contents;
}

// Where a test's run put each original: the path, its bytes, its backup.
struct Treated {
    fs::path path;
    std::string original;
    // Read back from the path after the conversion.
    std::string corrected;
    // Worked out from the path alone, so it is set even where the run made no backup or found an
    // older one in place.
    fs::path backup;
};

// One run over `paths`, as a front end does it, its record kept.
class RecordedRun {
public:
    // `time` in place of each file's TIME value, when given.
    explicit RecordedRun(const std::vector<fs::path> &paths, bool backup = true, const std::u16string &time = {})
    {
        disk::RunRecord record;
        disk::PosixFileServices::Options options;
        options.record = &record;
        disk::PosixFileServices files(options);
        for (const fs::path &path : paths) {
            // Each file its own bytes, so that each is found by them.
            auto builder = testing::X3FBuilder::needingCorrection();
            builder.fillerSeed = std::uint32_t(treated.size() + 1);
            for (auto &[name, value] : builder.properties)
                if (name == u"TIME" && !time.empty())
                    value = time;
            const auto original = builder.build();
            testing::writeBytes(path, original.bytes);

            X3FDateConverter converter(files, Pauses::none());
            PropertyList properties;
            const std::atomic<bool> backupEnabled(backup);
            if (converter.convertX3FDate(path.string(), properties, backupEnabled) != ConversionResult::Corrected)
                throw std::runtime_error("the run did not correct " + path.string());
            treated.push_back({path, bytesOf(original.bytes), readFile(path), backupPathFor(path.string())});
        }
        id = record.id();
        if (record.count() != paths.size())
            throw std::runtime_error("the record does not hold every file");
    }

    std::string id;
    std::vector<Treated> treated;
};

struct Undone {
    disk::UndoRunResult result;
    std::map<std::string, UndoOutcome> outcomes; // by path
    // Paths in the order they were reported, which the map does not keep.
    std::vector<std::string> order;
};

// beforeStep is called ahead of the undo's steps, so a test can change the disk at a chosen point;
// left empty, the undo runs undisturbed.
Undone undo(const std::string &id, std::function<void(UndoStep)> beforeStep = {})
{
    Undone undone;
    disk::UndoOptions options;
    options.observer = [&](const disk::UndoFileReport &report) {
        // A second report for the same path would overwrite its outcome here but add to the order
        // twice.
        undone.outcomes[report.path] = report.outcome;
        undone.order.push_back(report.path);
    };
    options.beforeStep = std::move(beforeStep);
    undone.result = disk::undoRun(id, options);
    return undone;
}

// The state a finished undo leaves: each original back at its path, its
// backup gone, the corrected file in the Trash under an entry of its own
// (a .trashinfo naming the path), and no entry of the original left.
void expectUndone(const std::vector<Treated> &treated, const fs::path &trash)
{
    std::multiset<std::string> corrected;
    for (const Treated &file : treated) {
        EXPECT_EQ(readFile(file.path), file.original) << file.path;
        // symlink_status does not follow links, so even a dangling link at the backup's path
        // counts as something left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.backup))) << file.backup;
        corrected.insert(file.corrected);
    }
    // Equality, not just presence: an original still in the Trash, or a second copy of a corrected
    // file, fails here. The Trash must have held nothing else before the run.
    EXPECT_EQ(contentsOf(trash / "files"), corrected);
    const auto infos = ScratchHome::entries(trash / "info");
    // With the counts equal and a .trashinfo found for each file below, none can be left over
    // without its file.
    EXPECT_EQ(infos.size(), treated.size());
    for (const auto &name : ScratchHome::entries(trash / "files"))
        EXPECT_EQ(infos.count(name + ".trashinfo"), 1u) << name;
}

// ---------------------------------------------------------------------------

TEST(Undo, PutsEveryOriginalBackNewestFirstAndKeepsTheCorrectedFilesInTheTrash)
{
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    const RecordedRun run({home.photos() / "A.X3F", home.photos() / "B.X3F", home.photos() / "C.X3F"});
    // Three files and a backup for each.
    ASSERT_EQ(ScratchHome::entries(home.photos()).size(), 6u);
    ASSERT_TRUE(disk::recordIsUndoable(*disk::findRun(run.id)));

    const Undone undone = undo(run.id);
    EXPECT_EQ(undone.result.status, UndoRunStatus::Done);
    EXPECT_EQ(undone.result.restored, 3u);
    EXPECT_EQ(undone.result.leftAlone, 0u);
    // treated keeps the order of the run, A, B, C, so the undo has to report C, B, A.
    const std::vector<std::string> newestFirst = {run.treated[2].path, run.treated[1].path, run.treated[0].path};
    EXPECT_EQ(undone.order, newestFirst);
    expectUndone(run.treated, trash);
    EXPECT_EQ(ScratchHome::entries(home.photos()), (std::set<std::string>{"A.X3F", "B.X3F", "C.X3F"}));

    // A finished undo leaves the record where it is; it just no longer counts as undoable.
    const auto record = disk::findRun(run.id);
    ASSERT_TRUE(record);
    EXPECT_FALSE(disk::recordIsUndoable(*record));

    // A second undo finds nothing left to do, and changes nothing.
    const auto before = snapshot(home.root());
    const Undone again = undo(run.id);
    EXPECT_EQ(again.result.restored, 0u);
    // Files undone earlier count neither as restored nor as left alone; only the outcome tells of
    // them.
    EXPECT_EQ(again.result.leftAlone, 0u);
    for (const Treated &file : run.treated)
        EXPECT_EQ(again.outcomes.at(file.path), UndoOutcome::AlreadyUndone);
    EXPECT_EQ(snapshot(home.root()), before);
}

TEST(Undo, AnOriginalWhoseTimeWasNotDigitsAtAllIsPutBackToo)
{
    // Any ten characters, even ones that are not ASCII, are corrected; the
    // original is told from the corrected file by them all the same.
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    // Ten fullwidth digits that read 1199149999. Each is one UTF-16 unit, as an ASCII digit is, so
    // the value keeps its length.
    const RecordedRun run({home.photos() / "A.X3F"}, true, u"\uFF11\uFF11\uFF19\uFF19\uFF11\uFF14\uFF19\uFF19\uFF19\uFF19");
    const Undone undone = undo(run.id);
    EXPECT_EQ(undone.result.restored, 1u);
    expectUndone(run.treated, trash);
}

TEST(Undo, ABackupThisRunDidNotMakeStays)
{
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    // Already there when the run starts, so the name A.old is taken by a file that is not the
    // run's to remove.
    std::ofstream(home.photos() / "A.old") << "an older backup";
    const RecordedRun run({home.photos() / "A.X3F", home.photos() / "B.X3F"});
    // B's backup replaced by another file since.
    fs::remove(home.photos() / "B.old");
    // The run's backup was removed first so that a new file takes the name; opening B.old as it
    // stood would only have written into the run's own backup.
    std::ofstream(home.photos() / "B.old") << "someone else's";

    const Undone undone = undo(run.id);
    // Both files are restored all the same: a foreign file at the backup's path does not hold up
    // the original. expectUndone does not fit here, as it wants the backups gone.
    EXPECT_EQ(undone.result.restored, 2u);
    EXPECT_EQ(readFile(home.photos() / "A.old"), "an older backup");
    EXPECT_EQ(readFile(home.photos() / "B.old"), "someone else's");
    EXPECT_EQ(readFile(home.photos() / "A.X3F"), run.treated[0].original);
    EXPECT_EQ(readFile(home.photos() / "B.X3F"), run.treated[1].original);
}

// What may have happened to a file between the run and the undo.
struct Change {
    const char *what;
    std::function<void(const ScratchHome &, const fs::path &trash)> make;
    UndoOutcome expected;
};

TEST(Undo, AFileThatChangedSinceTheRunIsLeftAloneWithTheReason)
{
    const auto trashOf = [](const ScratchHome &home) { return home.dataHome() / "Trash"; };
    const std::vector<Change> changes = {
        {"edited after the run",
         [](const ScratchHome &home, const fs::path &) { std::ofstream(home.photos() / "A.X3F", std::ios::app) << "x"; },
         UndoOutcome::CorrectedFileChanged},
        {"edited in place, its size and time put back",
         [](const ScratchHome &home, const fs::path &) {
             const fs::path path = home.photos() / "A.X3F";
             struct stat before {};
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "!", 1, before.st_size - 1), 1);
             ::close(fd);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         UndoOutcome::EditedInPlace},
        {"corrected again (another file at the path)",
         [](const ScratchHome &home, const fs::path &) {
             const fs::path path = home.photos() / "A.X3F";
             const std::string bytes = readFile(path);
             fs::remove(path);
             std::ofstream(path) << bytes;
         },
         UndoOutcome::CorrectedFileChanged},
        {"moved away",
         [](const ScratchHome &home, const fs::path &) { fs::rename(home.photos() / "A.X3F", home.photos() / "Z.X3F"); },
         UndoOutcome::CorrectedFileChanged},
        {"a link at the path to the corrected file",
         [](const ScratchHome &home, const fs::path &) {
             fs::rename(home.photos() / "A.X3F", home.root() / "A.X3F");
             fs::create_symlink(home.root() / "A.X3F", home.photos() / "A.X3F");
         },
         UndoOutcome::CorrectedFileChanged},
        {"the Trash emptied",
         [](const ScratchHome &, const fs::path &trash) {
             fs::remove_all(trash / "files");
             fs::remove_all(trash / "info");
             fs::create_directories(trash / "files");
             fs::create_directories(trash / "info");
         },
         UndoOutcome::OriginalGone},
        {"the original restored by hand",
         [](const ScratchHome &home, const fs::path &trash) {
             fs::rename(trash / "files" / "A.X3F", home.photos() / "A.X3F");
             fs::remove(trash / "info" / "A.X3F.trashinfo");
         },
         UndoOutcome::RestoredByHand},
        {"a link in the Trash in place of the original",
         [](const ScratchHome &home, const fs::path &trash) {
             fs::rename(trash / "files" / "A.X3F", home.root() / "kept.X3F");
             fs::create_symlink(home.root() / "kept.X3F", trash / "files" / "A.X3F");
         },
         UndoOutcome::OriginalChanged},
        {"a .trashinfo that names another path",
         [](const ScratchHome &home, const fs::path &trash) {
             std::ofstream(trash / "info" / "A.X3F.trashinfo")
                 << "[Trash Info]\nPath=" << (home.root() / "A.X3F").string() << "\nDeletionDate=2026-01-01T00:00:00\n";
         },
         UndoOutcome::OriginalChanged},
        {"a link in place of the .trashinfo",
         [](const ScratchHome &home, const fs::path &trash) {
             fs::rename(trash / "info" / "A.X3F.trashinfo", home.root() / "A.trashinfo");
             fs::create_symlink(home.root() / "A.trashinfo", trash / "info" / "A.X3F.trashinfo");
         },
         UndoOutcome::OriginalChanged},
        {"the folder swapped for a link to a copy of it",
         [](const ScratchHome &home, const fs::path &) {
             fs::rename(home.photos(), home.root() / "moved");
             fs::create_directories(home.root() / "copy");
             fs::copy(home.root() / "moved", home.root() / "copy");
             fs::create_directory_symlink(home.root() / "copy", home.photos());
         },
         UndoOutcome::FolderChanged},
        {"the folder replaced by another",
         [](const ScratchHome &home, const fs::path &) {
             fs::rename(home.photos(), home.root() / "moved");
             fs::create_directories(home.photos());
             fs::copy(home.root() / "moved", home.photos());
         },
         UndoOutcome::FolderChanged},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        ScratchHome home;
        const RecordedRun run({home.photos() / "A.X3F"});
        change.make(home, trashOf(home));
        const auto before = snapshot(home.root());

        const Undone undone = undo(run.id);
        EXPECT_EQ(undone.result.status, UndoRunStatus::Done);
        EXPECT_EQ(undone.result.restored, 0u);
        EXPECT_EQ(undone.result.leftAlone, 1u);
        ASSERT_EQ(undone.outcomes.count(run.treated[0].path), 1u);
        EXPECT_EQ(undone.outcomes.at(run.treated[0].path), change.expected);
        EXPECT_EQ(snapshot(home.root()), before) << "an undo that left the file alone changed something";
    }
}

TEST(Undo, ALinkSwappedInAtThePathJustBeforeTheOriginalGoesBackStaysThere)
{
    // Everything checked, then a writer of the folder puts a link in place
    // of the corrected file: the original must not take the link's place
    // unseen, and the link must not be followed.
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    const RecordedRun run({home.photos() / "A.X3F"});
    const fs::path path = run.treated[0].path;
    const fs::path target = home.root() / "target.X3F";
    std::ofstream(target) << "the link's target";

    // The hook fires right before the original would go to the path, too late for the earlier
    // checks to see the swap. The step itself has to notice what it finds there.
    const Undone undone = undo(run.id, [&](UndoStep step) {
        if (step == UndoStep::PutBack) {
            fs::remove(path);
            fs::create_symlink(target, path);
        }
    });
    EXPECT_EQ(undone.outcomes.at(path.string()), UndoOutcome::CorrectedFileChanged);
    EXPECT_EQ(fs::read_symlink(path), target);
    EXPECT_EQ(readFile(target), "the link's target");
    // The original stays in the Trash with its .trashinfo, so it can still be restored by hand.
    EXPECT_EQ(readFile(trash / "files" / "A.X3F"), run.treated[0].original);
    EXPECT_TRUE(fs::exists(trash / "info" / "A.X3F.trashinfo"));
    // The corrected file, taken off its path by the writer, is still in the Trash.
    EXPECT_EQ(contentsOf(trash / "files").count(run.treated[0].corrected), 1u);
}

TEST(Undo, ARunStillWritingItsRecordIsNotUndone)
{
    ScratchHome home;
    // Made by hand and kept open, unlike in RecordedRun, because the test needs a record that is
    // still held.
    disk::RunRecord record;
    disk::RunEntry entry;
    // These paths need not lead anywhere: the undo stops at the held record before it gets to the
    // files.
    entry.folder = "/";
    entry.name = "x";
    entry.trashFolder = "/t";
    entry.trashName = "x";
    entry.digits = "1199145600";
    ASSERT_TRUE(record.add(entry));
    EXPECT_EQ(disk::undoRun(record.id()).status, UndoRunStatus::InUse);
    // A well formed id without a file, then a path that is no run id: both get the same answer.
    EXPECT_EQ(disk::undoRun("2000-01-01T000000.000000Z").status, UndoRunStatus::NoRecord);
    EXPECT_EQ(disk::undoRun("../../etc/passwd").status, UndoRunStatus::NoRecord);
}

// Undoes the run in a child that is killed just before `step`; false when
// the child ended without reaching it.
bool killedAt(const std::string &id, UndoStep step)
{
    const pid_t child = ::fork();
    // A failed fork also gives false, so the caller's assertion stops the test.
    if (child < 0)
        return false;
    if (child == 0) {
        disk::UndoOptions options;
        options.beforeStep = [step](UndoStep now) {
            // SIGKILL cannot be caught: no destructor or cleanup runs in the child, and the disk
            // stays as the steps before this one left it.
            if (now == step)
                ::raise(SIGKILL);
        };
        // Returns only if the hook never fired. _exit then leaves without the exit handlers and
        // buffered output that the child has copied from the test process.
        disk::undoRun(id, options);
        ::_exit(0);
    }
    int status = 0;
    // waitpid also reaps the child. A normal end or death by another signal gives false, so a
    // crash in the undo does not pass for the planned kill.
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Kills a child undo before `step` of its first file, then undoes again.
class KilledUndo : public ::testing::TestWithParam<UndoStep> {};

TEST_P(KilledUndo, LeavesEachFileAtItsPathOrInTheTrashAndTheNextUndoFinishes)
{
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    // Undo goes newest first, so the kill falls within B's undo and A has not been started.
    const RecordedRun run({home.photos() / "A.X3F", home.photos() / "B.X3F"});
    const UndoStep killAt = GetParam();

    ASSERT_TRUE(killedAt(run.id, killAt)) << "the undo never reached the step";

    // Whatever the step, each file's original and corrected bytes are at its
    // path or in the Trash.
    for (const Treated &file : run.treated) {
        std::multiset<std::string> found = contentsOf(trash / "files");
        if (fs::exists(file.path))
            found.insert(readFile(file.path));
        // Exactly one: the original is either still in the Trash or already back at its path,
        // never lost and never in both.
        EXPECT_EQ(found.count(file.original), 1u) << file.path;
        // At least one, since the corrected file may have its Trash name while it is still at its
        // path.
        EXPECT_GE(found.count(file.corrected), 1u) << file.path;
        // An empty path is accepted only just before PutBack, when the corrected file may be gone
        // from it and the original not yet there.
        EXPECT_TRUE(fs::exists(file.path) || killAt == UndoStep::PutBack) << file.path;
    }

    const Undone undone = undo(run.id);
    EXPECT_EQ(undone.result.status, UndoRunStatus::Done);
    // Both count, even when the kill came just before NoteDone: without that note, B is still this
    // undo's to finish.
    EXPECT_EQ(undone.result.restored, 2u);
    EXPECT_EQ(undone.result.leftAlone, 0u);
    for (const Treated &file : run.treated) {
        EXPECT_EQ(readFile(file.path), file.original) << file.path;
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.backup))) << file.backup;
    }
    EXPECT_EQ(contentsOf(trash / "files").count(run.treated[0].original), 0u);
    // B is the file that was interrupted. The second undo has to go on with the corrected file
    // already set aside, not put another copy in the Trash.
    EXPECT_EQ(contentsOf(trash / "files").count(run.treated[1].corrected), 1u);
    for (const auto &name : ScratchHome::entries(trash / "files"))
        EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo"))) << name;
}

// Each step becomes a test of its own and has to be reached, or killedAt fails it. A step added to
// UndoStep must be added here by hand.
INSTANTIATE_TEST_SUITE_P(AtEachStep, KilledUndo,
                         ::testing::Values(UndoStep::NoteBegun, UndoStep::CorrectedToTrash, UndoStep::NoteAside,
                                           UndoStep::PutBack, UndoStep::DropCorrectedName, UndoStep::RemoveBackup,
                                           UndoStep::RemoveInfo, UndoStep::NoteDone));

// An undo stopped by a power cut, with only part of a step on disk: the
// next undo finishes it and leaves one Trash entry per file, the corrected
// file's.
struct TornStep {
    const char *label;
    UndoStep killedAt;
    // What of the step reached the disk, made of what the kill left.
    std::function<void(const fs::path &photo, const fs::path &trash)> tear;
};

void PrintTo(const TornStep &torn, std::ostream *out) { *out << torn.label; }

class TornUndo : public ::testing::TestWithParam<TornStep> {};

TEST_P(TornUndo, TheNextUndoFinishesWithoutAStray)
{
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    const RecordedRun run({home.photos() / "A.X3F"});
    ASSERT_TRUE(killedAt(run.id, GetParam().killedAt)) << "the undo never reached the step";
    GetParam().tear(run.treated[0].path, trash);

    const Undone undone = undo(run.id);
    EXPECT_EQ(undone.result.status, UndoRunStatus::Done);
    EXPECT_EQ(undone.result.restored, 1u);
    expectUndone(run.treated, trash);
}

INSTANTIATE_TEST_SUITE_P(
    PowerCuts, TornUndo,
    ::testing::Values(
        // The corrected file's .trashinfo got to the disk, its link did not.
        TornStep{"ATrashInfoWithoutItsFile", UndoStep::CorrectedToTrash,
                 [](const fs::path &photo, const fs::path &trash) {
                     std::ofstream(trash / "info" / "A.2.X3F.trashinfo")
                         << "[Trash Info]\nPath=" << photo.string() << "\nDeletionDate=2027-01-04T12:00:00\n";
                 }},
        // The exchange got to the disk in the photo's folder and not in the
        // Trash: the original is at its path and still named in the Trash.
        TornStep{"AnExchangeHalfOnDisk", UndoStep::DropCorrectedName,
                 [](const fs::path &photo, const fs::path &trash) {
                     fs::remove(trash / "files" / "A.X3F");
                     fs::create_hard_link(photo, trash / "files" / "A.X3F");
                 }}),
    [](const ::testing::TestParamInfo<TornStep> &torn) { return std::string(torn.param.label); });

// The original cannot go back (it is taken out of the Trash for the while,
// as an error of the system would stop the step): the corrected file's own
// Trash entry goes again, whether this undo made it or an earlier one
// stopped before the put back, so that the file is left as the run left it.
TEST(Undo, AnOriginalThatCannotGoBackLeavesNoEntryForTheCorrectedFile)
{
    for (const bool stoppedBefore : {false, true}) {
        SCOPED_TRACE(stoppedBefore ? "the entry made by an earlier undo" : "the entry made by this undo");
        ScratchHome home;
        const fs::path trash = home.dataHome() / "Trash";
        const RecordedRun run({home.photos() / "A.X3F"});
        const Treated &file = run.treated[0];
        if (stoppedBefore) {
            ASSERT_TRUE(killedAt(run.id, UndoStep::PutBack));
            ASSERT_EQ(ScratchHome::entries(trash / "files").size(), 2u);
        }
        const fs::path away = home.root() / "away";
        const Undone failed = undo(run.id, [&](UndoStep step) {
            if (step == UndoStep::PutBack)
                fs::rename(trash / "files" / "A.X3F", away);
        });
        EXPECT_EQ(failed.outcomes.at(file.path.string()), UndoOutcome::Failed);
        EXPECT_EQ(readFile(file.path), file.corrected);
        EXPECT_TRUE(ScratchHome::entries(trash / "files").empty());
        EXPECT_EQ(ScratchHome::entries(trash / "info"), std::set<std::string>{"A.X3F.trashinfo"});
        EXPECT_TRUE(fs::exists(file.backup));

        fs::rename(away, trash / "files" / "A.X3F");
        const Undone undone = undo(run.id);
        EXPECT_EQ(undone.outcomes.at(file.path.string()), UndoOutcome::Restored);
        expectUndone(run.treated, trash);
    }
}

// The photo's folder no longer writable once the original is back: the
// backup cannot go. The original stays back, the line says the undo is
// unfinished and at which step, and the next undo, once the folder is
// writable again, finishes it. Run as nobody, since root may write any
// folder.
TEST(Undo, ABackupThatCannotGoLeavesTheUndoUnfinishedForTheNextOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    for (const auto &entry : fs::recursive_directory_iterator(home.root()))
        ASSERT_EQ(::lchown(entry.path().c_str(), testing::otherUser, testing::otherGroup), 0);
    ASSERT_EQ(::chown(home.root().c_str(), testing::otherUser, testing::otherGroup), 0);
    const fs::path path = home.photos() / "A.X3F";
    ASSERT_TRUE(testing::doneByOtherUser([&] {
        const RecordedRun run({path});
        return true;
    }));
    const std::string id = *ScratchHome::entries(home.runsFolder()).begin();
    const std::string original = readFile(trash / "files" / "A.X3F");
    const std::string corrected = readFile(path);

    EXPECT_TRUE(testing::doneByOtherUser([&] {
        disk::UndoFileReport told;
        disk::UndoOptions options;
        options.observer = [&](const disk::UndoFileReport &report) { told = report; };
        options.beforeStep = [&](UndoStep step) {
            if (step == UndoStep::RemoveBackup)
                fs::permissions(home.photos(), fs::perms::owner_read | fs::perms::owner_exec);
        };
        const disk::UndoRunResult result = disk::undoRun(id, options);
        return result.restored == 1 && result.unfinished == 1 && told.outcome == UndoOutcome::Unfinished
            && told.step == UndoStep::RemoveBackup && told.error == std::errc::permission_denied;
    })) << "the undo did not say it was left unfinished at the backup";
    EXPECT_EQ(readFile(path), original);
    EXPECT_TRUE(fs::exists(home.photos() / "A.old"));
    EXPECT_EQ(contentsOf(trash / "files"), std::multiset<std::string>{corrected});

    fs::permissions(home.photos(), fs::perms::owner_all);
    EXPECT_TRUE(testing::doneByOtherUser([&] {
        const disk::UndoRunResult result = disk::undoRun(id);
        return result.restored == 1 && result.unfinished == 0 && result.leftAlone == 0;
    }));
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(ScratchHome::entries(home.photos()), std::set<std::string>{"A.X3F"});
    EXPECT_EQ(contentsOf(trash / "files"), std::multiset<std::string>{corrected});
    EXPECT_EQ(ScratchHome::entries(trash / "info").size(), 1u);
}

TEST(Undo, TwoUndosOfTheSameRunAtOnceRestoreEachFileOnce)
{
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    std::vector<fs::path> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(home.photos() / ("F" + std::to_string(i) + ".X3F"));
    const RecordedRun run(paths);

    // Both children wait for one byte, so that they start together.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char go = 0;
            ::close(gate[1]);
            // Waits here until the parent writes. The child has closed its own write end, so if
            // the parent goes away the read returns 0 instead of hanging, and the child exits with
            // 3.
            if (::read(gate[0], &go, 1) != 1)
                ::_exit(3);
            // The exit code is how the result gets back to the parent: 0 for done, 1 for in use, 2
            // for any other status.
            const auto result = disk::undoRun(run.id);
            ::_exit(result.status == UndoRunStatus::InUse ? 1 : result.status == UndoRunStatus::Done ? 0 : 2);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    // Two bytes, as each child reads one.
    ASSERT_EQ(::write(gate[1], "gg", 2), 2);
    ::close(gate[1]);
    std::multiset<int> exits;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        exits.insert(WEXITSTATUS(status));
    }
    // Codes 0 and 1 are both fine: the second undo may find the record held, or come later and
    // find nothing left to do.
    EXPECT_EQ(exits.count(2), 0u);
    EXPECT_EQ(exits.count(3), 0u);
    // A file undone twice would show here as an extra file in the Trash or wrong bytes at its
    // path.
    expectUndone(run.treated, trash);
}

// A disk that comes back under another device number, as after a reboot:
// its files are put back. Another disk mounted at the same path, with the
// same folders and files, is not the one the run treated, and is left.
TEST(Undo, AVolumeOnAnotherDeviceIsKnownByWhatItKeepsAndAnotherVolumeAtThePathIsNot)
{
    ScratchHome home;
    const fs::path image = home.root() / "disk.img";
    const fs::path at = home.root() / "disk";
    const fs::path trash = at / (".Trash-" + std::to_string(::geteuid()));
    std::optional<ScratchVolume> volume(ScratchVolume::ext4Image(image, at));
    if (!volume->mounted())
        GTEST_SKIP() << volume->error();
    fs::create_directories(at / "DCIM");
    const RecordedRun run({at / "DCIM" / "A.X3F", at / "DCIM" / "B.X3F"});
    ASSERT_FALSE(disk::findRun(run.id)->entries[0].volume.empty());

    // The same files on another disk at the path: every file is left.
    struct stat first {};
    ASSERT_EQ(::stat(at.c_str(), &first), 0);
    volume.reset();
    {
        const ScratchVolume other = ScratchVolume::ext4Image(home.root() / "other.img", at);
        ASSERT_TRUE(other.mounted()) << other.error();
        fs::create_directories(at / "DCIM");
        for (const Treated &file : run.treated)
            testing::writeBytes(file.path, std::vector<std::uint8_t>(file.corrected.begin(), file.corrected.end()));
        const auto before = snapshot(at);
        const Undone undone = undo(run.id);
        EXPECT_EQ(undone.result.restored, 0u);
        for (const Treated &file : run.treated)
            EXPECT_EQ(undone.outcomes.at(file.path.string()), UndoOutcome::FolderChanged);
        EXPECT_EQ(snapshot(at), before);
    }

    // The disk itself through another loop device: put back.
    ASSERT_EQ(major(first.st_dev), 7u) << "not a loop device";
    volume.emplace(ScratchVolume::imageAgain(image, at, "/dev/loop" + std::to_string(minor(first.st_dev))));
    ASSERT_TRUE(volume->mounted()) << volume->error();
    struct stat again {};
    ASSERT_EQ(::stat(at.c_str(), &again), 0);
    if (again.st_dev == first.st_dev)
        GTEST_SKIP() << "the image came back on its own loop device";
    const Undone undone = undo(run.id);
    EXPECT_EQ(undone.result.restored, 2u);
    expectUndone(run.treated, trash);
}

// A camera card: no hard links, so the run moved each original into the
// card's Trash, and the undo moves the corrected file out before the
// original goes back.
class UndoOnAFatCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done in SetUp, because GTEST_SKIP here also keeps the test body from running on a
        // machine where the volume cannot be mounted.
        volume.emplace(ScratchVolume::fatCard(home.root() / "card.img", card));
        if (!volume->mounted())
            GTEST_SKIP() << volume->error();
        // Made after the mount, so that it lies on the card and not in the folder under the mount
        // point.
        fs::create_directories(card / "DCIM");
    }
    // Lets go of the volume while the scratch home, which holds its image and mount point, still
    // exists.
    void TearDown() override { volume.reset(); }

    // A volume's own Trash carries the user's id in its name: .Trash-1000 for user 1000.
    fs::path cardTrash() const { return card / (".Trash-" + std::to_string(::geteuid())); }

    ScratchHome home;
    const fs::path card = home.root() / "card";
    std::optional<ScratchVolume> volume;
};

TEST_F(UndoOnAFatCard, PutsTheOriginalsBackFromTheCardsTrash)
{
    const RecordedRun run({card / "DCIM" / "A.X3F", card / "DCIM" / "B.X3F"});
    ASSERT_TRUE(disk::findRun(run.id) && disk::findRun(run.id)->entries.size() == 2);
    // Shows that the run really moved the original instead of linking it; otherwise this test
    // would only repeat the one in the home.
    ASSERT_TRUE(disk::findRun(run.id)->entries[0].moved);

    const Undone undone = undo(run.id);
    EXPECT_EQ(undone.result.restored, 2u);
    expectUndone(run.treated, cardTrash());
    // The files stayed on their own volume: nothing went to the Trash in the home.
    EXPECT_TRUE(ScratchHome::entries(home.trashFiles()).empty());
}

TEST_F(UndoOnAFatCard, KilledAtEachStepTheNextUndoFinishes)
{
    // DropCorrectedName is not among these: the corrected file is moved off its path before
    // PutBack, so no second name of it is left to drop.
    for (const UndoStep killAt : {UndoStep::CorrectedToTrash, UndoStep::NoteAside, UndoStep::PutBack,
                                  UndoStep::RemoveBackup, UndoStep::RemoveInfo, UndoStep::NoteDone}) {
        SCOPED_TRACE(int(killAt));
        const fs::path path = card / "DCIM" / "A.X3F";
        const RecordedRun run({path});
        ASSERT_TRUE(killedAt(run.id, killAt));
        const Undone undone = undo(run.id);
        EXPECT_EQ(undone.result.restored, 1u);
        EXPECT_EQ(readFile(path), run.treated[0].original);
        EXPECT_EQ(contentsOf(cardTrash() / "files").count(run.treated[0].corrected), 1u);
        // Each turn is a new run whose first file has seed 1, so its bytes are the same as in the
        // turn before. Without this clearing, the count of 1 above would be 2 on the second turn.
        fs::remove_all(cardTrash());
        fs::remove(path);
    }
}

} // namespace
} // namespace x3f
