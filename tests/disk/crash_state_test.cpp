// The command line killed before each call of one correction (or one undo)
// that can change the disk, in turn, then run again: whatever the moment,
// the photo ends at its path, corrected, its backup equal to it as it was,
// the file as it was restorable from the Trash, and nothing else left
// behind.

#include "scratch_volume.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::ScratchVolume;

// Runs the command line as a child under a helper that takes a call number, and raises that number
// by one each pass until the helper reports that the command finished. Each pass first rebuilds
// the photo and clears the Trash, so that what one kill left behind cannot reach the next. What is
// found wrong is gathered as text and reported after the loop, which shows all the bad moments at
// once. The correction is tried on several kinds of volume, the undo in the scratch home only.
// Messages quote the log straight after a run, because the next run empties it.
constexpr const char *photoName = "IMG0001.X3F";
constexpr const char *backupName = "IMG0001.old";

// The sanitizers' leak check stops the program's threads with ptrace, which
// a traced program cannot; the untraced runs still check.
void withoutLeakCheck()
{
    const char *options = std::getenv("ASAN_OPTIONS");
    // Options already set are kept: "a=1" becomes "a=1:detect_leaks=0", while an unset or empty
    // variable gives no leading colon. This runs in the forked child, so the test's own
    // environment stays as it was.
    const std::string more = options && *options ? std::string(options) + ":detect_leaks=0" : "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", more.c_str(), 1);
}

// Runs `arguments` with its output in `log`; its wait status.
int run(const std::vector<std::string> &arguments, const fs::path &log, bool traced = false)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (traced)
            withoutLeakCheck();
        // O_CLOEXEC closes only this descriptor at the exec. The copies dup2 makes on 1 and 2 do
        // not inherit the flag, so the program keeps its output and errors.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(126);
        std::vector<char *> argv;
        // The pointers lead into the strings of `arguments`, which live until the exec replaces
        // the process. The first must be a path to the program, since execv does not search PATH,
        // and the list must end with a null.
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Stays -1 if waitpid fails. Its low seven bits are then 0x7f, so WIFEXITED is false and
    // callers see a run that did not exit normally.
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

std::string textOf(const fs::path &path)
{
    // A file that cannot be opened reads as empty text, so a missing .trashinfo fails the search
    // for its path line and does not throw.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything under `folder`, as paths relative to it.
std::set<std::string> everythingUnder(const fs::path &folder)
{
    std::set<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        found.insert(fs::relative(entry.path(), folder).string());
    return found;
}

enum class Where { Tmpfs, Ext4, Ext4DataJournal, Ext4WithoutJournal, Fat, HomeTrash };

struct Setting {
    const char *name;
    Where where;
};

// GoogleTest finds this by the namespace of Setting, so it must stay beside it; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const Setting &setting, std::ostream *out) { *out << setting.name; }

class CrashState : public ::testing::TestWithParam<Setting> {};

TEST_P(CrashState, EveryPhotoIsSettledAfterAKillAtAnyCallAndASecondRun)
{
    // Declared before the volume and so destroyed after it: the mount point and the image lie in
    // the scratch folder.
    ScratchHome scratch;
    std::optional<ScratchVolume> volume;
    fs::path top = scratch.photos(); // the folder whose Trash serves the photo
    switch (GetParam().where) {
    case Where::Tmpfs:
        top = scratch.root() / "volume";
        volume.emplace(ScratchVolume::tmpfs(top, "size=8m,mode=0755"));
        break;
    case Where::Ext4:
        top = scratch.root() / "volume";
        volume.emplace(ScratchVolume::ext4Image(scratch.root() / "volume.img", top));
        break;
    case Where::Ext4DataJournal:
        top = scratch.root() / "volume";
        volume.emplace(ScratchVolume::loopImage(scratch.root() / "volume.img", top, "mkfs.ext4 -q -F", 32u << 20,
                                                "data=journal"));
        break;
    case Where::Ext4WithoutJournal:
        top = scratch.root() / "volume";
        volume.emplace(ScratchVolume::loopImage(scratch.root() / "volume.img", top, "mkfs.ext4 -q -F -O ^has_journal",
                                                32u << 20));
        break;
    case Where::Fat:
        top = scratch.root() / "volume";
        volume.emplace(ScratchVolume::fatCard(scratch.root() / "volume.img", top));
        break;
    case Where::HomeTrash:
        break;
    }
    if (volume && !volume->mounted())
        GTEST_SKIP() << volume->error();
    const fs::path folder = top / "DCIM";
    const fs::path photo = folder / photoName;
    // On a mounted volume the Trash is at its top, named for the user: .Trash-1000 for user id
    // 1000. Without one it is the Trash of the scratch data home.
    const fs::path trash = volume ? top / (".Trash-" + std::to_string(::geteuid())) : scratch.dataHome() / "Trash";
    const fs::path log = scratch.root() / "log";
    const testing::X3FFile original = testing::X3FBuilder::needingCorrection().build();
    // The path is relative to the volume's top in a volume's Trash and absolute in the home Trash.
    // The newline ends the match, so that a longer name such as IMG0001.X3F.1 does not pass.
    const std::string infoLine =
        "Path=" + (volume ? "DCIM/" + std::string(photoName) : photo.string()) + "\n";

    const auto reset = [&] {
        for (const fs::path &made : {folder, trash})
            fs::remove_all(made);
        // A killed run may leave files at the top of the volume as well, so all of it goes except
        // lost+found, which mkfs.ext4 makes.
        if (volume) {
            for (const auto &entry : fs::directory_iterator(top))
                if (entry.path().filename() != "lost+found")
                    fs::remove_all(entry.path());
        }
        fs::create_directories(folder);
        testing::writeBytes(photo, original.bytes);
    };

    // What is wrong after each kill and second run; empty when all is well.
    // The second run is given the folder, which it walks, or the photo
    // itself, as the window would be, by turns.
    const auto brokenAfter = [&](bool secondRun, const fs::path &named) {
        std::vector<std::string> broken;
        // Records and goes on where an assertion would stop, so one pass can report several faults
        // and the later calls are still tried.
        const auto expect = [&broken](bool holds, const std::string &what) {
            if (!holds)
                broken.push_back(what);
        };
        if (secondRun) {
            const int again = run({X3F_CLI_PATH, "-q", named.string()}, log);
            expect(WIFEXITED(again) && WEXITSTATUS(again) == 0, "the second run failed: " + textOf(log));
        }
        // With an error code a missing file gives false and no exception. The file test comes
        // first in each condition, so the contents are read only if the file is there.
        std::error_code error;
        expect(fs::is_regular_file(photo, error)
                   && testing::timeDigitsAt(photo, original.layout.timeValueOffset) == testing::correctedDigits
                   && fs::file_size(photo, error) == original.bytes.size(),
               "the photo is not at its path, corrected");
        expect(fs::is_regular_file(folder / backupName, error)
                   && testing::readBytes(folder / backupName) == original.bytes,
               "the backup is not the file as it was");
        const std::set<std::string> inFolder = ScratchHome::entries(folder);
        // Equality, not inclusion: a temporary file that outlived the second run would be a third
        // name and fail here.
        expect(inFolder == std::set<std::string>{photoName, backupName},
               "the folder holds " + ::testing::PrintToString(inFolder));
        // One entry in the Trash: the file as it was, restoring to its path.
        const std::set<std::string> trashed = ScratchHome::entries(trash / "files");
        const std::set<std::string> infos = ScratchHome::entries(trash / "info");
        expect(trashed.size() == 1 && infos.size() == 1,
               "the Trash holds " + ::testing::PrintToString(everythingUnder(trash)));
        // Only a single entry has a name to look up; any other number has been reported just
        // above.
        if (trashed.size() == 1) {
            const std::string name = *trashed.begin();
            expect(testing::readBytes(trash / "files" / name) == original.bytes, "the Trash holds other bytes");
            expect(textOf(trash / "info" / (name + ".trashinfo")).find(infoLine) != std::string::npos,
                   "the Trash entry does not restore to the path");
        }
        if (volume) {
            std::set<std::string> atTop = ScratchHome::entries(top);
            // Erasing a name that is not there does nothing, so the same check serves tmpfs and
            // FAT, which have no such folder.
            atTop.erase("lost+found");
            expect(atTop == std::set<std::string>{"DCIM", trash.filename().string()},
                   "the volume holds " + ::testing::PrintToString(atTop));
        }
        return broken;
    };

    int killed = 0;
    std::vector<std::string> brokenStates;
    // The loop has no upper bound and ends when the number passes the last call. If a correction
    // made 40 such calls, passes 1 to 40 would be kills and pass 41 would run to the end, leaving
    // `killed` at 40.
    for (int call = 1;; ++call) {
        reset();
        const int status =
            run({X3F_KILL_BEFORE_CALL, std::to_string(call), X3F_CLI_PATH, "-q", folder.string()}, log, true);
        ASSERT_TRUE(WIFEXITED(status)) << textOf(log);
        // The helper's exit status steers the loop: 1 ends it, 2 and 3 stop the test, and any
        // other counts as a kill. A 2 on the first pass means tracing does not work here, so the
        // test is skipped; later on it is a failure, since tracing has worked before.
        if (call == 1 && WEXITSTATUS(status) == 2)
            GTEST_SKIP() << textOf(log);
        ASSERT_NE(WEXITSTATUS(status), 2) << "the command could not be traced: " << textOf(log);
        ASSERT_NE(WEXITSTATUS(status), 3) << "the run failed untouched: " << textOf(log);
        const bool ranToTheEnd = WEXITSTATUS(status) == 1;
        killed += !ranToTheEnd;
        // Odd calls give the second run the photo, even ones the folder: 7 names the photo, 8 the
        // folder. The last pass gets no second run, so an uninterrupted correction must meet the
        // same checks alone.
        for (const std::string &broken : brokenAfter(!ranToTheEnd, call % 2 ? photo : folder))
            brokenStates.push_back("killed before call " + std::to_string(call) + ": " + broken);
        if (ranToTheEnd)
            break;
    }
    // Without this, a helper that reported the end on the first pass would leave no broken states
    // and the test would pass having killed nothing.
    EXPECT_GT(killed, 20) << "too few calls were counted to have covered the correction";
    EXPECT_TRUE(brokenStates.empty()) << brokenStates.size() << " broken after " << killed << " kills:\n"
                                      << ::testing::PrintToString(brokenStates);
}

// An undo killed before each of its calls, then undone again: the photo is
// back as it was, the corrected file in the Trash, and no copy of either is
// left beside it under a hidden name.
TEST(UndoCrashState, EveryPhotoIsPutBackAfterAnUndoKilledAtAnyCallAndASecondUndo)
{
    ScratchHome scratch;
    const fs::path folder = scratch.photos();
    const fs::path photo = folder / photoName;
    const fs::path log = scratch.root() / "log";
    const testing::X3FFile original = testing::X3FBuilder::needingCorrection().build();

    int killed = 0;
    std::vector<std::string> brokenStates;
    for (int call = 1;; ++call) {
        for (const fs::path &made : {folder, scratch.dataHome() / "Trash", scratch.runsFolder()})
            fs::remove_all(made);
        fs::create_directories(folder);
        testing::writeBytes(photo, original.bytes);
        // The undo needs a finished correction to work on, so this run is neither traced nor
        // killed, and its failure stops the test.
        const int corrected = run({X3F_CLI_PATH, "-q", folder.string()}, log);
        ASSERT_TRUE(WIFEXITED(corrected) && WEXITSTATUS(corrected) == 0) << textOf(log);

        const int status = run({X3F_KILL_BEFORE_CALL, std::to_string(call), X3F_CLI_PATH, "-q", "--undo"}, log, true);
        ASSERT_TRUE(WIFEXITED(status)) << textOf(log);
        if (call == 1 && WEXITSTATUS(status) == 2)
            GTEST_SKIP() << textOf(log);
        ASSERT_NE(WEXITSTATUS(status), 2) << "the command could not be traced: " << textOf(log);
        ASSERT_NE(WEXITSTATUS(status), 3) << "the undo failed untouched: " << textOf(log);
        const bool ranToTheEnd = WEXITSTATUS(status) == 1;
        killed += !ranToTheEnd;
        // The pass that ran to the end is not undone again, but its folder is checked below like
        // the others.
        if (!ranToTheEnd) {
            const int again = run({X3F_CLI_PATH, "-q", "--undo"}, log);
            if (!WIFEXITED(again) || WEXITSTATUS(again) != 0)
                brokenStates.push_back("killed before call " + std::to_string(call) + ": the second undo failed: "
                                       + textOf(log));
        }
        const std::set<std::string> inFolder = ScratchHome::entries(folder);
        // The backup must be gone too: IMG0001.old beside the photo makes the set differ. The
        // photo is read only once its name is known to be there.
        if (inFolder != std::set<std::string>{photoName} || testing::readBytes(photo) != original.bytes)
            brokenStates.push_back("killed before call " + std::to_string(call) + ": the folder holds "
                                   + ::testing::PrintToString(inFolder));
        if (ranToTheEnd)
            break;
    }
    EXPECT_GT(killed, 20) << "too few calls were counted to have covered the undo";
    EXPECT_TRUE(brokenStates.empty()) << brokenStates.size() << " broken after " << killed << " kills:\n"
                                      << ::testing::PrintToString(brokenStates);
}

// The last argument turns each setting's name into the end of its test's name, so names must be
// unique and hold only letters, digits and underscores. A volume that cannot be mounted skips its
// own setting and leaves the others to run.
INSTANTIATE_TEST_SUITE_P(Volumes, CrashState,
                         ::testing::Values(Setting{"tmpfs", Where::Tmpfs}, Setting{"ext4", Where::Ext4},
                                           Setting{"ext4_data_journal", Where::Ext4DataJournal},
                                           Setting{"ext4_without_journal", Where::Ext4WithoutJournal},
                                           Setting{"fat", Where::Fat}, Setting{"home", Where::HomeTrash}),
                         [](const ::testing::TestParamInfo<Setting> &setting) { return std::string(setting.param.name); });

} // namespace
} // namespace x3f
