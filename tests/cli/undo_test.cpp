// --undo and --list-runs, as a process: what is put back, what is said, the exit status.

#include "tests/cli/cli_process.h"
#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::CliTest;
using testing::Errors;
using testing::Outcome;
using testing::countContaining;
using testing::errors;
using testing::messages;
using testing::runCli;

// Fixture for undoing: correct() makes a real run over the photos that CliTest supplies and keeps
// the bytes from before it, so that a test can tell a file put back from one left corrected. Tests
// that loop over a table call startAfresh() first, so that no case sees the runs or the Trash of
// the one before.
class CliUndoTest : public CliTest {
protected:
    // The folder corrected by a run of its own, as the user would run it.
    void correct()
    {
        // Read before the run, since afterwards good.X3F holds the corrected bytes.
        original = testing::readBytes(photos / "good.X3F");
        const Outcome run = runCli(scratch, {QStringLiteral("photos")});
        ASSERT_EQ(run.exitCode, 1) << run.err; // broken.X3F cannot be treated
        ASSERT_NE(testing::readBytes(photos / "good.X3F"), original);
        // The run leaves good.old beside the corrected file, and a complete undo has to take it
        // away again.
        ASSERT_TRUE(fs::exists(photos / "good.old"));
    }

    // A home and a folder of their own, for each case of a table: no run
    // recorded, nothing in the Trash, no photos.
    void startAfresh()
    {
        // remove_all accepts a path that does not exist, so this also works before the first run.
        // Both folders are made again empty; a case that needs the usual photos calls SetUp()
        // afterwards.
        fs::remove_all(scratch.home());
        fs::remove_all(photos);
        fs::create_directories(scratch.dataHome());
        fs::create_directories(photos);
    }

    // Bytes of good.X3F before its correction. They mean something only once correct(), or the
    // test itself, has filled them in.
    std::vector<std::uint8_t> original;
};

TEST_F(CliUndoTest, PutsTheOriginalsOfTheNewestRunBackAndSaysSo)
{
    correct();
    const Outcome listed = runCli(scratch, {QStringLiteral("--list-runs")});
    EXPECT_EQ(listed.exitCode, 0);
    // The listing is expected to name the folder with its links resolved, so the path is made
    // canonical before the comparison.
    const std::string folder = fs::canonical(photos).string();
    EXPECT_NE(listed.out.find("  " + folder + "  1 file  can be undone\n"), std::string::npos) << listed.out;

    const Outcome undone = runCli(scratch, {QStringLiteral("--undo")});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(testing::readBytes(photos / "good.X3F"), original);
    EXPECT_FALSE(fs::exists(photos / "good.old"));
    const auto lines = messages(undone.out);
    EXPECT_EQ(lines.front(), "Undo started.");
    EXPECT_EQ(countContaining(lines, "/good.X3F was put back as it was; the corrected file is in the Trash."), 1u);
    EXPECT_EQ(lines.back(), "Undo complete.");
    // The summary is read from standard error, apart from the messages on standard output.
    EXPECT_EQ(errors(undone.err).summary, "1 file put back, 0 left as they were.");

    const Outcome after = runCli(scratch, {QStringLiteral("--list-runs")});
    EXPECT_NE(after.out.find("  1 file  undone\n"), std::string::npos) << after.out;
    // The undo is not undone twice: the second finds it done, and says so
    // once for the run, with when, rather than once for each file.
    const std::string id = *testing::ScratchHome::entries(scratch.runsFolder()).begin();
    const Outcome again = runCli(scratch, {QStringLiteral("--undo")});
    // Finding nothing left to put back is still a success, unlike having no run at all, which
    // gives 1.
    EXPECT_EQ(again.exitCode, 0);
    const auto againLines = messages(again.out);
    // Exactly one line also means that "Undo started." and "Undo complete." are not printed this
    // time.
    ASSERT_EQ(againLines.size(), 1u) << again.out;
    // The time of the last write differs from run to run, so only its shape is matched. The name
    // of the run is captured, to be compared with the record's file name.
    static const QRegularExpression undoneAlready(
        QStringLiteral("^The run (.*) was undone already \\(its record was last written at "
                       "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\): nothing is left to put back\\.$"));
    const auto match = undoneAlready.match(QString::fromStdString(againLines.front()));
    ASSERT_TRUE(match.hasMatch()) << again.out;
    EXPECT_EQ(match.captured(1).toStdString(), id);
    EXPECT_EQ(errors(again.err).summary, "0 files put back, 0 left as they were.");
    EXPECT_EQ(testing::readBytes(photos / "good.X3F"), original);
}

TEST_F(CliUndoTest, ExitStatusSaysWhetherEveryFileWasPutBack)
{
    // An empty list of arguments stands for --undo= with the name of the run, which is not known
    // until before() has made that run.
    struct Case {
        const char *what;
        std::function<void()> before;
        QStringList arguments;
        int exitCode;
        std::string onStandardError;
    };
    // In the third case the name ends in a real line break, and the message must show it as a
    // backslash and an n, so that it stays on one line.
    const std::vector<Case> cases = {
        {"no run yet", [] {}, {"--undo"}, 1, "There is no run to undo."},
        {"a run that is not there", [this] { correct(); }, {"--undo=2000-01-01T000000.000000Z"}, 1,
         "There is no recorded run named 2000-01-01T000000.000000Z; --list-runs shows the recorded runs.\n"},
        {"a name that is no run's, before any run", [] {}, {"--undo=bogus\n"}, 1,
         "There is no recorded run named bogus\\n; --list-runs shows the recorded runs.\n"},
        {"the file edited since",
         [this] {
             correct();
             std::ofstream(photos / "good.X3F", std::ios::app) << "edited";
         },
         {"--undo"}, 1, "/good.X3F has changed since the run (edited, corrected again, moved or replaced) and is left as it is."},
        {"the run named", [this] { correct(); }, {}, 0, "1 file put back, 0 left as they were."},
        {"quiet", [this] { correct(); }, {"-q", "--undo"}, 0, "1 file put back, 0 left as they were."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        // startAfresh() leaves the photos folder empty, and SetUp() must fill it again before
        // before() can correct anything.
        SetUp();
        c.before();
        QStringList arguments = c.arguments;
        if (arguments.isEmpty()) {
            const auto runs = testing::ScratchHome::entries(scratch.runsFolder());
            // The name is taken from the only record there, so more than one would leave it
            // unclear which run is meant.
            ASSERT_EQ(runs.size(), 1u);
            arguments = {QStringLiteral("--undo=%1").arg(QString::fromStdString(*runs.begin()))};
        }
        const Outcome outcome = runCli(scratch, arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.onStandardError), std::string::npos) << outcome.err;
        // With -q standard output stays empty, yet the summary searched for above still arrives on
        // standard error.
        if (arguments.contains(QStringLiteral("-q"))) {
            EXPECT_EQ(outcome.out, "");
        }
    }
}

// What --list-runs says is left of a run: a run undone is not one whose
// originals are lost.
TEST_F(CliUndoTest, ListRunsSaysWhatIsLeftToUndo)
{
    // Takes one of the three originals out of the Trash together with its .trashinfo, so that no
    // half of an entry stays behind. The names are sorted, so it is the first in order.
    const auto dropOneOriginal = [this] {
        const auto names = testing::ScratchHome::entries(scratch.trashFiles());
        ASSERT_EQ(names.size(), 3u);
        fs::remove(scratch.trashFiles() / *names.begin());
        fs::remove(scratch.dataHome() / "Trash" / "info" / (*names.begin() + ".trashinfo"));
    };
    const auto undo = [this] { runCli(scratch, {QStringLiteral("--undo")}); };
    struct Case {
        const char *what;
        std::function<void()> before;
        std::string state;
    };
    // Each state accounts for the three files. An edited file keeps its original in the Trash and
    // counts as 1 that can still be undone; a file whose original is gone counts as 1 that cannot,
    // whether or not the other 2 were undone.
    const std::vector<Case> cases = {
        {"not undone", [] {}, "can be undone"},
        {"undone", undo, "undone"},
        {"the Trash emptied", [this] { fs::remove_all(scratch.dataHome() / "Trash"); }, "cannot be undone"},
        {"one file edited, then undone",
         [this, undo] {
             std::ofstream(photos / "IMG1000.X3F", std::ios::app) << "edited";
             undo();
         },
         "2 undone, 1 can still be undone"},
        {"one original gone, then undone",
         [dropOneOriginal, undo] {
             dropOneOriginal();
             undo();
         },
         "2 undone, 1 cannot be undone"},
        {"one original gone", dropOneOriginal, "2 can still be undone, 1 cannot be undone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        testing::writeCorrectablePhotos(scratch, 3);
        // Unlike correct(), this run ends with 0, because the folder holds only photos that can be
        // corrected.
        ASSERT_EQ(runCli(scratch, {QStringLiteral("photos")}).exitCode, 0);
        c.before();
        const Outcome listed = runCli(scratch, {QStringLiteral("--list-runs")});
        EXPECT_EQ(listed.exitCode, 0);
        // The text before the state and the line break after it fix both ends, so "undone" cannot
        // be found inside "can be undone".
        EXPECT_NE(listed.out.find("  3 files  " + c.state + "\n"), std::string::npos) << listed.out;
        // The first line break is also the last character, so the listing has one line: the undo
        // is not listed as a run of its own.
        EXPECT_EQ(listed.out.find('\n'), listed.out.size() - 1) << listed.out;
    }
}

TEST_F(CliUndoTest, ADryRunLeavesNoRecord)
{
    // The status is 1 as for a real run over these photos. Only the record is absent, which the
    // listing then confirms.
    ASSERT_EQ(runCli(scratch, {QStringLiteral("--dry-run"), QStringLiteral("photos")}).exitCode, 1);
    const Outcome listed = runCli(scratch, {QStringLiteral("--list-runs")});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, "");
    // The notice goes to standard error, so a script reading the list from standard output gets
    // nothing at all.
    EXPECT_EQ(listed.err, "No run has been recorded.\n");
}

TEST_F(CliUndoTest, SpeaksTheUsersLanguage)
{
    correct();
    const Outcome undone = runCli(scratch, {QStringLiteral("--undo")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(undone.exitCode, 0);
    EXPECT_EQ(countContaining(messages(undone.out), "/good.X3F を元に戻しました。修正したファイルはゴミ箱にあります。"), 1u)
        << undone.out;
    EXPECT_EQ(errors(undone.err).summary, "1 個のファイルを元に戻し、0 個をそのままにしました。");
    const Outcome again = runCli(scratch, {QStringLiteral("--undo")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(again.exitCode, 0);
    // The text stops just before the time, which changes with each run.
    EXPECT_EQ(countContaining(messages(again.out), "はすでに取り消されています (記録の最後の書き込みは "), 1u) << again.out;
}

// A record that is there but cannot be read is not a run that is gone:
// --undo says why it cannot read it, and --list-runs lists it so.
TEST_F(CliUndoTest, ARecordThatCannotBeReadIsSaidToBeThere)
{
    // make spoils a good record in one way, and cause is the reason that both --undo and
    // --list-runs must then give in brackets.
    struct Case {
        const char *what;
        std::function<void(const fs::path &record)> make;
        bool asNobody; // root reads any file: a mode that forbids it needs another user
        bool needsRoot; // a record given to another user, or read as one
        std::string cause;
    };
    // The link leads to the very same record, moved elsewhere, so only its being a link can cause
    // the refusal. The size case is one byte over 64 MiB: 64 << 20 is 67108864, and the file is
    // made 67108865 bytes long.
    const std::vector<Case> cases = {
        {"a link to a record",
         [this](const fs::path &record) {
             const fs::path kept = scratch.root() / "kept";
             fs::rename(record, kept);
             fs::create_symlink(kept, record);
         },
         false, false, "the record is a link, and a link is not followed"},
        {"another user's",
         [](const fs::path &record) { ASSERT_EQ(::chown(record.c_str(), testing::otherUser, testing::otherGroup), 0); },
         false, true, "the record is not a file of yours"},
        {"too large", [](const fs::path &record) { fs::resize_file(record, (std::uintmax_t(64) << 20) + 1); }, false,
         false, "File too large"},
        {"not readable by its owner",
         [this](const fs::path &record) {
             // The whole scratch tree is handed over, so that the other user owns the record and
             // is stopped by its mode alone. lchown changes a link itself, not what it points to.
             for (const auto &entry : fs::recursive_directory_iterator(scratch.root()))
                 ASSERT_EQ(::lchown(entry.path().c_str(), testing::otherUser, testing::otherGroup), 0);
             // The iterator yields what is inside the root but not the root itself, which
             // therefore needs its own call.
             ASSERT_EQ(::chown(scratch.root().c_str(), testing::otherUser, testing::otherGroup), 0);
             fs::permissions(record, fs::perms::none);
         },
         true, true, "permission denied"},
        {"one others may write",
         [](const fs::path &record) { fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write
                                                                  | fs::perms::group_write | fs::perms::others_write); },
         false, false, "other users than you may write to the record, so it is not trusted; it can be used again once only "
                "you may write to it"},
    };
    // Collects the names of the cases passed over, separated by commas. The skip is reported after
    // the loop, so that the remaining cases are still checked without root.
    std::string needingRoot;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            needingRoot += needingRoot.empty() ? c.what : std::string(", ") + c.what;
            continue;
        }
        startAfresh();
        SetUp();
        // The record has to exist before make can spoil it, so the run comes first and is made by
        // the user running the test.
        correct();
        const auto runs = testing::ScratchHome::entries(scratch.runsFolder());
        ASSERT_EQ(runs.size(), 1u);
        const std::string id = *runs.begin();
        c.make(scratch.runsFolder() / id);
        const auto cli = [&](const QStringList &arguments) {
            return c.asNobody ? testing::runCliAsOtherUser(scratch, arguments) : runCli(scratch, arguments);
        };

        const std::string refusal = "The record of the run " + id + " is there but cannot be read (" + c.cause
            + "); it cannot be undone until it can be read.";
        // Naming the run and asking for the newest must give the same refusal: a newest record
        // that cannot be read is not passed over.
        for (const QString &undo : {QStringLiteral("--undo=%1").arg(QString::fromStdString(id)), QStringLiteral("--undo")}) {
            const Outcome outcome = cli({undo});
            EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
            EXPECT_EQ(messages(outcome.err), std::vector<std::string>{refusal}) << outcome.err;
        }
        const Outcome listed = cli({QStringLiteral("--list-runs")});
        // One unreadable record does not make the listing fail; it takes the place of the run's
        // usual line.
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.out, id + "  the record cannot be read (" + c.cause + ")\n");
        // The photo still differs from its original, so the refused undo has not touched it.
        EXPECT_NE(testing::readBytes(photos / "good.X3F"), original);
    }
    // The others were checked; a failure among them still fails the test.
    if (!needingRoot.empty())
        GTEST_SKIP() << "giving a record to another user, or reading as one, needs root: " << needingRoot;
}

// A folder of records others may write could hold one of theirs: like a
// record open to others, it is refused and said why, never made private and
// used, and every run's file is left as the run left it.
TEST_F(CliUndoTest, AFolderOfRecordsOthersMayWriteIsRefusedWithItsCause)
{
    correct();
    // The modes are 0720 and 0702: write permission for either the group or the others is enough
    // for a refusal. One run serves both rounds, since neither undoes it.
    for (const fs::perms loose : {fs::perms::group_write, fs::perms::others_write}) {
        fs::permissions(scratch.runsFolder(), fs::perms::owner_all | loose);
        const std::string refusal = "The folder of the run records, " + scratch.runsFolder().string()
            + ", cannot be used (other users than you may write to the folder that keeps the run records, so no "
              "record in it is trusted; they can be used again once only you may write to the folder); no run can "
              "be undone until it can be.";
        const Outcome undone = runCli(scratch, {QStringLiteral("--undo")});
        EXPECT_EQ(undone.exitCode, 1) << undone.err;
        EXPECT_EQ(messages(undone.err), std::vector<std::string>{refusal}) << undone.err;
        const Outcome listed = runCli(scratch, {QStringLiteral("--list-runs")});
        // Here the listing fails as well, unlike with a single unreadable record, because no
        // record in the folder can be used.
        EXPECT_EQ(listed.exitCode, 1);
        EXPECT_EQ(listed.out, "");
        EXPECT_EQ(listed.err, refusal + "\n");
        EXPECT_NE(testing::readBytes(photos / "good.X3F"), original);
        // Masking with the loose bit checks that the program did not quietly tighten the folder to
        // make it usable.
        EXPECT_EQ(fs::status(scratch.runsFolder()).permissions() & loose, loose) << "made private behind the user's back";
    }
}

// A folder the user could write at the run and may no longer at the undo:
// run as nobody, since root may write any folder. The line says which step
// failed and why, and the file is left as the run left it, to be undone
// once the folder is writable again.
TEST_F(CliUndoTest, AFolderTheUserMayNoLongerWriteSaysWhichStepFailed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    // With these three gone, only good.X3F is left, so the run can end with 0 and the folder's
    // contents can be compared exactly later.
    fs::remove(photos / "broken.X3F");
    fs::remove(photos / "notes.txt");
    fs::remove(photos / "same.X3F");
    for (const auto &entry : fs::recursive_directory_iterator(scratch.root()))
        ASSERT_EQ(::lchown(entry.path().c_str(), testing::otherUser, testing::otherGroup), 0);
    ASSERT_EQ(::chown(scratch.root().c_str(), testing::otherUser, testing::otherGroup), 0);
    // correct() would run as the current user, so this test keeps the original bytes and makes the
    // run itself, as the other user.
    original = testing::readBytes(photos / "good.X3F");
    const Outcome run = testing::runCliAsOtherUser(scratch, {QStringLiteral("photos")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::uint8_t> corrected = testing::readBytes(photos / "good.X3F");
    // Read and execute let the owner list and enter the folder, but not create, rename or remove
    // anything in it. The photo itself stays readable.
    fs::permissions(photos, fs::perms::owner_read | fs::perms::owner_exec);

    const Outcome refused = testing::runCliAsOtherUser(scratch, {QStringLiteral("--undo")});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    const std::string path = (photos / "good.X3F").string();
    EXPECT_EQ(errors(refused.err).failures,
              std::vector<std::string>{path + " could not be put back and is left as it is. (permission denied while "
                                              "putting the original back)"})
        << refused.err;
    EXPECT_EQ(testing::readBytes(photos / "good.X3F"), corrected);
    // good.old is still there too, so the failed attempt has changed nothing in the folder.
    EXPECT_EQ(testing::ScratchHome::entries(photos), (std::set<std::string>{"good.X3F", "good.old"}));
    // The original alone is in the Trash: no entry for the corrected file.
    EXPECT_EQ(testing::ScratchHome::entries(scratch.trashFiles()), std::set<std::string>{"good.X3F"});
    // The info folder is checked as well, since an entry prepared for the corrected file could be
    // left there without its file.
    EXPECT_EQ(testing::ScratchHome::entries(scratch.dataHome() / "Trash" / "info"),
              std::set<std::string>{"good.X3F.trashinfo"});
    // The original must still be whole in the Trash, because the second undo depends on it.
    EXPECT_EQ(testing::readBytes(scratch.trashFiles() / "good.X3F"), original);

    // Giving back write permission is the only change before the second try, so its success shows
    // that the refusal left the run undoable.
    fs::permissions(photos, fs::perms::owner_all);
    const Outcome undone = testing::runCliAsOtherUser(scratch, {QStringLiteral("--undo")});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(testing::readBytes(photos / "good.X3F"), original);
    // good.old is gone now, in contrast to the check after the refused undo.
    EXPECT_EQ(testing::ScratchHome::entries(photos), std::set<std::string>{"good.X3F"});
}

} // namespace
} // namespace x3f
