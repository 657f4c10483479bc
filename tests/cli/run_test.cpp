// The run as a whole, as a process: what it treats, what it leaves, its exit status.

#include "tests/cli/cli_process.h"
#include "tests/support/other_user.h"
#include "tests/disk/scratch_volume.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::CliTest;
using testing::Errors;
using testing::Outcome;
using testing::ScratchHome;
using testing::X3FBuilder;
using testing::correctedDigits;
using testing::countContaining;
using testing::errors;
using testing::messages;
using testing::prepare;
using testing::runCli;
using testing::timeDigitsAt;
using testing::usageLine;

// The status has three values: 0 when every named file ended corrected or already right, 1 when at
// least one could not be treated, 2 when the command line itself is refused. One bad file is
// enough for 1, even next to a good one.
TEST_F(CliTest, ExitStatusSaysWhetherEveryFileWasSettled)
{
    struct Case {
        QStringList arguments; // names relative to the scratch folder
        int exitCode;
    };
    // A dry run gives the same status as the real run would. The last three rows are usage errors:
    // no argument, an option without a path, and an unknown option, which is refused although a
    // good file follows it.
    const Case cases[] = {
        {{"photos/good.X3F"}, 0},
        {{"photos/same.X3F"}, 0},
        {{"photos/good.X3F", "photos/same.X3F"}, 0},
        {{"--no-backup", "photos/good.X3F"}, 0},
        {{"photos/broken.X3F"}, 1},
        {{"photos/good.X3F", "photos/broken.X3F"}, 1},
        {{"photos/missing.X3F"}, 1},
        {{"photos/notes.txt", "photos/same.X3F"}, 1},
        {{"--dry-run", "photos/good.X3F"}, 0},
        {{"--dry-run", "photos/broken.X3F"}, 1},
        {{}, 2},
        {{"--no-backup"}, 2},
        {{"--frobnicate", "photos/good.X3F"}, 2},
    };
    for (const Case &c : cases) {
        // GoogleTest calls SetUp once per test, not once per row, so it is called by hand here;
        // otherwise a row would start from the files that the rows before it had changed.
        SetUp(); // the files as they were
        const Outcome outcome = runCli(scratch, c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name;
        // A refused command line must print nothing on standard output, so that a script reading
        // the log never takes the usage text for it.
        if (c.exitCode == 2) {
            EXPECT_TRUE(outcome.out.empty()) << name;
            EXPECT_NE(outcome.err.find(usageLine), std::string::npos) << name << ": " << outcome.err;
        } else {
            // Standard error is no terminal here, so it shows no progress:
            // only the failures, if any, and the summary.
            const Errors err = errors(outcome.err);
            EXPECT_EQ(err.failures.empty(), c.exitCode == 0) << name << ": " << outcome.err;
            // The expected ending for success starts with a comma and a space so that the count is
            // exactly 0: a summary with 10 failures also ends in "0 could not be treated." but not
            // in ", 0 could not be treated.". For status 1 the count is left open.
            EXPECT_TRUE(err.summary.ends_with(c.exitCode == 0 ? ", 0 could not be treated." : " could not be treated."))
                << name << ": " << outcome.err;
        }
    }
}

TEST_F(CliTest, CorrectsAFileAndMakesTheBackupUnlessToldNot)
{
    for (const bool backup : {true, false}) {
        SetUp();
        // The second pass expects no backup, so the one that the first pass made must be gone
        // before it runs.
        fs::remove(photos / "good.old");
        QStringList arguments{QStringLiteral("photos/good.X3F")};
        if (!backup)
            arguments.prepend(QStringLiteral("--no-backup"));
        const Outcome outcome = runCli(scratch, arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const std::string good = (photos / "good.X3F").string();
        // The whole log in its order, compared as a list, so an extra line fails the test as a
        // missing one does. It is the same with and without a backup.
        const std::vector<std::string> expected{"Conversion started.", good + " is being checked.",
                                                good + " was corrected.", good + testing::correctedText,
                                                "Conversion complete."};
        EXPECT_EQ(messages(outcome.out), expected);
        EXPECT_EQ(timeDigitsAt(photos / "good.X3F", timeOffset), correctedDigits);
        EXPECT_EQ(fs::exists(photos / "good.old"), backup);
        // The original goes to the Trash in both passes: --no-backup leaves out only the .old file
        // beside the photo. The Trash is emptied at the end of the pass so that the next one
        // cannot pass on this copy.
        EXPECT_TRUE(fs::exists(scratch.trashFiles() / "good.X3F"));
        fs::remove_all(scratch.dataHome() / "Trash");
    }
}

TEST_F(CliTest, KeepsTheModificationTimeWhenToldAndNotesOtherNames)
{
    const fs::path good = photos / "good.X3F";
    const fs::path otherName = photos / "elsewhere.X3F.keep";
    // Both names now lead to one inode. The run puts a new file in the place of good.X3F, so this
    // second name goes on showing the old content, which the last check of the test relies on.
    fs::create_hard_link(good, otherName);
    const auto longAgo = fs::last_write_time(good) - std::chrono::hours(24 * 365);
    for (const bool preserve : {false, true}) {
        SCOPED_TRACE(preserve ? "--preserve-time" : "default");
        fs::remove_all(scratch.dataHome() / "Trash");
        fs::remove(photos / "good.old");
        // After the first pass good.X3F is a corrected file of its own with a single name. It is
        // made again from the other name, which still has the uncorrected bytes, and given a new
        // hard link so that the note about other names is due once more.
        if (preserve) {
            fs::remove(good);
            fs::copy_file(otherName, good);
            fs::create_hard_link(good, photos / "again.X3F.keep");
        }
        // Set after the copy and the links, as a fresh copy would carry the current time. A time
        // one year back cannot be mistaken for the time of the run.
        fs::last_write_time(good, longAgo);
        QStringList arguments{QStringLiteral("photos/good.X3F")};
        if (preserve)
            arguments.prepend(QStringLiteral("--preserve-time"));
        const Outcome outcome = runCli(scratch, arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(timeDigitsAt(good, timeOffset), correctedDigits);
        // One check for both passes: the old time must still be there with --preserve-time, and
        // must be gone without it.
        EXPECT_EQ(fs::last_write_time(good) == longAgo, preserve);
        // Said on standard error, so that the log on standard output stays
        // the window's.
        EXPECT_NE(outcome.err.find(good.string() + " has other names (hard links); they still show the file as it "
                                                   "was."),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.out.find("hard links"), std::string::npos);
    }
    // 1199149999 is the TIME the fixture starts with. Finding it here after both passes shows that
    // the correction was never written through the shared inode.
    EXPECT_EQ(timeDigitsAt(otherName, timeOffset), "1199149999");
}

TEST_F(CliTest, ANamedFileThatIsNotX3FIsReportedAndTheOthersAreTreated)
{
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos/notes.txt"), QStringLiteral("photos/good.X3F")});
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string good = (photos / "good.X3F").string();
    // The text file leaves no trace in this log: the lines are those of a run on good.X3F alone.
    const std::vector<std::string> expected{"Conversion started.", good + " is being checked.",
                                            good + " was corrected.", good + testing::correctedText,
                                            "Conversion complete."};
    EXPECT_EQ(messages(outcome.out), expected);
    const Errors err = errors(outcome.err);
    // A file refused for its kind gets this single line, without the "was left unchanged." line
    // that follows a failed read. The summary still counts it, and it alone makes the exit status
    // 1.
    EXPECT_EQ(err.failures, std::vector<std::string>{(photos / "notes.txt").string() +
                                                     " is not an X3F file or a folder, and is not treated."});
    EXPECT_EQ(err.summary, "1 file corrected, 0 already right, 0 without a usable Exif date, 1 could not be treated.");
    EXPECT_EQ(testing::readBytes(photos / "notes.txt"), (std::vector<std::uint8_t>{'h', 'i'}));
}

// Removes a tree too deep for paths, one folder at a time from its end.
void removeDeepTree(int parent, const std::string &name, int levels, const std::string &file)
{
    // Each step opens one name relative to the folder above it, so the kernel never sees a path
    // longer than that name, however deep the tree is.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    // A level that cannot be opened ends the descent without an error; the levels above it then
    // stay too, since a folder that is not empty cannot be removed.
    if (fd < 0)
        return;
    // All levels have the same name, so the count alone says where the chain ends: at 1, fd is the
    // innermost folder, the one that holds the file. Folders are removed on the way back up,
    // because AT_REMOVEDIR takes only empty ones.
    if (levels > 1)
        removeDeepTree(fd, name, levels - 1, file);
    else
        ::unlinkat(fd, file.c_str(), 0);
    ::close(fd);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Every name under a folder is seen: one that is not UTF-8 is reported as
// not readable (the run works on text, and the text would name another
// file), as is a path too long to open; neither is skipped in silence.
TEST_F(CliTest, NamesThatAreNotTextOrTooLongAreReportedAsNotReadable)
{
    // Its failure would add lines and one more count to the exact expectations below.
    fs::remove(photos / "broken.X3F");
    // The byte E9 followed by a dot is not valid UTF-8. In the literal, the escape ends at the
    // dot, and in the next one at the "t"; a hexadecimal digit there would be taken into the
    // escape.
    const std::string latin1 = "caf\xe9.X3F";
    const std::string folder = "F\xe9te";
    X3FBuilder::needingCorrection().write(photos / latin1);
    fs::create_directory(photos / folder);
    X3FBuilder::needingCorrection().write(photos / folder / "IMG1.X3F");

    // A chain of folders whose path passes PATH_MAX, with a file at its end.
    const std::string level(250, 'd');
    // Each level adds 251 characters, the slash included, so 17 levels add 4267. That passes the
    // 4096 of PATH_MAX on Linux wherever the scratch folder lies, while 16 levels add only 4016.
    constexpr int levels = 17;
    const int photosFd = ::open(photos.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(photosFd, 0);
    // The loop closes its descriptor at every level. Working on a duplicate keeps photosFd open
    // for the removal of the tree after the runs.
    int fd = ::dup(photosFd);
    for (int i = 0; i < levels; ++i) {
        // The folder is made and opened relative to the current one, since the full path would
        // soon be refused. The next level is opened before the current one is closed, as it can be
        // reached only from there.
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    const std::vector<std::uint8_t> deepBytes = X3FBuilder::needingCorrection().build().bytes;
    const int deep = ::openat(fd, "deep.X3F", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(deep, 0);
    // Written through the descriptor, from bytes built in memory, as no path can name this file.
    ASSERT_EQ(::write(deep, deepBytes.data(), deepBytes.size()), static_cast<ssize_t>(deepBytes.size()));
    ::close(deep);
    ::close(fd);

    // Taken before the first run, so that the comparison at the end covers both runs.
    const std::map<std::string, std::vector<std::uint8_t>> before{
        {latin1, testing::readBytes(photos / latin1)}, {folder, testing::readBytes(photos / folder / "IMG1.X3F")}};
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos")});
    // The bytes can be given on the command line too; the shell passes
    // them as they are.
    QProcess shell;
    // Prepared as for a direct run, then the program and its arguments are replaced by the
    // shell's.
    prepare(shell, scratch, {});
    shell.setProgram(QStringLiteral("/bin/sh"));
    // A QString holds text, not the raw byte, so printf makes it in the shell: octal 351 is
    // hexadecimal E9. The program's path arrives as $0, and exec puts the program in the place of
    // the shell, so the exit code read below is the program's own.
    shell.setArguments({QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'photos/caf\\351.X3F')\""),
                        QStringLiteral(X3F_CLI_PATH)});
    shell.start();
    ASSERT_TRUE(shell.waitForFinished(60000));
    const std::string namedErr = shell.readAllStandardError().toStdString();
    removeDeepTree(photosFd, level, levels, "deep.X3F");
    ::close(photosFd);

    EXPECT_EQ(outcome.exitCode, 1);
    const Errors err = errors(outcome.err);
    // The path reported is the first one in the chain that is too long, a folder, and not the file
    // at its end. PATH_MAX counts the closing null, so 4096 characters are already too many. With
    // a photos path of 30 characters, 16 levels give 4046 and the 17th gives 4297, where the loop
    // stops.
    std::string tooLong = photos.string();
    while (tooLong.size() < PATH_MAX)
        tooLong += "/" + level;
    const std::string notText = " cannot be read. (the name is not valid in the file system's encoding)";
    // The bad byte is shown as the four characters \xe9. IMG1.X3F has a good name, but is refused
    // because its folder's name is part of its path. The order is that of the bytes: "F", then
    // "c", then "d".
    const std::vector<std::string> expected{
        (photos / "F\\xe9te/IMG1.X3F").string() + notText,
        (photos / "F\\xe9te/IMG1.X3F").string() + " was left unchanged.",
        (photos / "caf\\xe9.X3F").string() + notText,
        (photos / "caf\\xe9.X3F").string() + " was left unchanged.",
        tooLong + " cannot be read. (the path, or a name in it, is too long)",
        tooLong + " was left unchanged.",
    };
    EXPECT_EQ(err.failures, expected) << outcome.err;
    // Six lines but three files: the summary counts files, and each of these has a line for the
    // cause and one for the outcome. The run still corrects good.X3F and finds same.X3F right.
    EXPECT_EQ(err.summary, "1 file corrected, 1 already right, 0 without a usable Exif date, 3 could "
                           "not be treated.");
    EXPECT_EQ(testing::readBytes(photos / latin1), before.at(latin1));
    EXPECT_EQ(testing::readBytes(photos / folder / "IMG1.X3F"), before.at(folder));

    EXPECT_EQ(shell.exitCode(), 1);
    EXPECT_EQ(errors(namedErr).failures,
              (std::vector<std::string>{(photos / "caf\\xe9.X3F").string() + notText,
                                        (photos / "caf\\xe9.X3F").string() + " was left unchanged."}))
        << namedErr;
}

TEST_F(CliTest, AFolderStandsForEveryX3FFileUnderItInListOrder)
{
    fs::create_directories(photos / "sub" / "deeper");
    fs::create_directories(photos / ".hidden");
    // Without it every file under the folder can be settled, and the exit status must be 0.
    fs::remove(photos / "broken.X3F");
    // The names cover an extension in lower case, a capital that sorts before a small letter, a
    // second level of folders, and a hidden folder, which the walk leaves out.
    for (const char *name : {"sub/a.x3f", "sub/Z.X3F", "sub/deeper/c.X3F", ".hidden/h.X3F"})
        X3FBuilder::needingCorrection().write(photos / name);
    const std::vector<std::uint8_t> hiddenBefore = testing::readBytes(photos / ".hidden" / "h.X3F");

    // The file named on its own as well is treated once.
    const Outcome outcome =
        runCli(scratch, {QStringLiteral("photos"), QStringLiteral("./photos/sub/../sub/a.x3f")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;

    // The line that opens the work on a file gives the order of treatment; cutting its fixed
    // ending leaves the path.
    std::vector<std::string> started;
    for (const std::string &message : messages(outcome.out))
        if (message.ends_with(" is being checked."))
            started.push_back(message.substr(0, message.size() - std::string(" is being checked.").size()));
    // The order is that of the bytes in the path: "Z" comes before "a", and "sub/a.x3f" before
    // "sub/deeper". sub/a.x3f stands here once, although the command line reaches it twice, the
    // second time through "..".
    const std::vector<std::string> expected{(photos / "good.X3F").string(), (photos / "same.X3F").string(),
                                            (photos / "sub/Z.X3F").string(), (photos / "sub/a.x3f").string(),
                                            (photos / "sub/deeper/c.X3F").string()};
    EXPECT_EQ(started, expected);
    for (const char *name : {"good.X3F", "sub/a.x3f", "sub/Z.X3F", "sub/deeper/c.X3F"})
        EXPECT_EQ(timeDigitsAt(photos / name, timeOffset), correctedDigits) << name;
    EXPECT_EQ(testing::readBytes(photos / ".hidden" / "h.X3F"), hiddenBefore);
}

// Each file's cause, in the user's language: on standard error with the
// lines of a file that was not treated, and on standard output for one
// without a usable Exif date.
struct CliLanguage {
    // One language's expected texts. The values below are given by position and nearly all are of
    // one type, so a text added or moved here must be added or moved at the same place in both
    // languages; the compiler would not notice a swap.
    const char *name;
    const char *lang;
    const char *open, *close; // around the cause
    // Sentences that follow the path of a file: what happened to it, and in cancel, that it was
    // left as it was.
    const char *cantReadParam, *readOnly, *cannotRead, *cantBackUp, *notNecessary, *cancel;
    // Causes, put between open and close after one of the sentences above. Those of system errors
    // also name the step that failed, such as "while opening the file".
    const char *fullDisk, *readOnlyDisk, *gone, *noExif, *permission;
    const char *alreadyRight;
    const char *denied, *nameNotText, *tooLong; // for names refused before they are read
};

// GoogleTest finds this by the type's namespace and uses it to print the parameter; without it, a
// failure would show the bytes of the struct.
void PrintTo(const CliLanguage &tested, std::ostream *out)
{
    *out << tested.name;
}

// CliTest brings the scratch folder and the photos, WithParamInterface the language through
// GetParam, so each TEST_P below runs once for each language.
class CliCausesTest : public CliTest, public ::testing::WithParamInterface<CliLanguage> {
protected:
    std::string line(const fs::path &file, const char *text) const { return file.string() + " " + text; }
    std::string withCause(const fs::path &file, const char *text, const char *cause) const
    {
        const CliLanguage &p = GetParam();
        // No space is added before the bracket, because open brings its own where the language
        // wants one: " (" in English, but a full-width bracket alone in Japanese. An English
        // result is "gone.X3F cannot be read. (no such file or directory while opening the file)",
        // with the full path in front.
        return file.string() + " " + text + p.open + cause + p.close;
    }
};

// The lambda at the end gives the test names their ending, so the language names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Languages, CliCausesTest,
    ::testing::Values(
        CliLanguage{"English", "C.UTF-8", " (", ")",
                    "could not be read as an X3F file, or could not be written.", "is read-only.", "cannot be read.",
                    "could not be backed up or moved to the Trash.", "needs no correction, or has no usable Exif date.",
                    "was left unchanged.",
                    "no space left on the disk while writing the corrected copy; the backup IMG0001.old was kept",
                    "the disk is read-only while opening the file", "no such file or directory while opening the file",
                    "no Exif block in the preview", "permission denied while making the backup copy",
                    "TIME 1199145600 (2008-01-01 00:00:00 UTC) already equals the Exif date", "permission denied",
                    "the name is not valid in the file system's encoding", "the path, or a name in it, is too long"},
        CliLanguage{"Japanese", "ja_JP.UTF-8", "（", "）", "をX3Fファイルとして読めないか、書き込めませんでした。",
                    "は読み取り専用です。", "を読み込めません。", "のバックアップまたはゴミ箱への移動ができませんでした。",
                    "は修正の必要がないか、使用できるExifの日時がありません。", "は変更しませんでした。",
                    "修正したコピーの書き込み中に、ディスクの空き容量がなくなりました。バックアップ IMG0001.old "
                    "は残してあります",
                    "ファイルを開く処理中に、ディスクが読み取り専用でした",
                    "ファイルを開く処理中に、ファイルまたはフォルダーが見つかりませんでした",
                    "プレビューに Exif ブロックがありません", "バックアップの作成中に、アクセスが拒否されました",
                    "TIME 1199145600 (2008-01-01 00:00:00 UTC) はすでに Exif の日時と同じです",
                    "アクセスが拒否されました", "名前がファイルシステムの文字コードとして正しくありません",
                    "パス、またはその中の名前が長すぎます"}),
    [](const auto &tested) { return std::string(tested.param.name); });

TEST_P(CliCausesTest, EachFailureSaysWhy)
{
    const CliLanguage &p = GetParam();
    // Room for the file and its backup, not for the corrected copy as well.
    const fs::path full = scratch.root() / "full";
    const testing::ScratchVolume fullVolume = testing::ScratchVolume::tmpfs(full, "size=64k,mode=0755");
    // Mounting needs rights that not every system gives, so the test is skipped there and not
    // failed.
    if (!fullVolume.mounted())
        GTEST_SKIP() << fullVolume.error();
    X3FBuilder large = X3FBuilder::needingCorrection();
    // 28 KiB of raw data makes the file a little larger than that. The file and its backup take
    // over 56 of the 64 KiB, and a third copy would need over 84, so the space runs out at the
    // corrected copy and not at the backup.
    large.rawDataBytes = 28 << 10;
    large.write(full / "IMG0001.X3F");
    const fs::path writable = scratch.root() / "writable";
    fs::create_directories(writable);
    X3FBuilder::needingCorrection().write(writable / "IMG0002.X3F");
    const fs::path readOnly = scratch.root() / "read-only";
    // The same folder seen through a second, read-only mount. The file had to be written through
    // the writable one first.
    const testing::ScratchVolume readOnlyVolume = testing::ScratchVolume::readOnlyBind(writable, readOnly);
    if (!readOnlyVolume.mounted())
        GTEST_SKIP() << readOnlyVolume.error();
    X3FBuilder noPreview = X3FBuilder::needingCorrection();
    noPreview.withPreview = false;
    noPreview.write(photos / "no-exif.X3F");

    const Outcome outcome = runCli(scratch,
                                   {QStringLiteral("full/IMG0001.X3F"), QStringLiteral("read-only/IMG0002.X3F"),
                                    QStringLiteral("photos/gone.X3F"), QStringLiteral("photos/no-exif.X3F"),
                                    QStringLiteral("photos/same.X3F")},
                                   QString::fromLatin1(p.lang));
    EXPECT_EQ(outcome.exitCode, 1);
    // In the order of the paths, not of the command line: gone.X3F was named after the read-only
    // file but comes before it, as "photos" sorts before "read-only".
    const std::vector<std::string> failures{
        withCause(full / "IMG0001.X3F", p.cantReadParam, p.fullDisk),
        line(full / "IMG0001.X3F", p.cancel),
        withCause(photos / "gone.X3F", p.cannotRead, p.gone),
        line(photos / "gone.X3F", p.cancel),
        withCause(readOnly / "IMG0002.X3F", p.readOnly, p.readOnlyDisk),
        line(readOnly / "IMG0002.X3F", p.cancel),
    };
    EXPECT_EQ(errors(outcome.err).failures, failures) << outcome.err;
    // A file without a usable date says why; one already right, the TIME
    // it has.
    const std::vector<std::string> out = messages(outcome.out);
    EXPECT_EQ(countContaining(out, withCause(photos / "no-exif.X3F", p.notNecessary, p.noExif)), 1u) << outcome.out;
    EXPECT_EQ(countContaining(out, withCause(photos / "same.X3F", p.notNecessary, p.alreadyRight)), 1u) << outcome.out;
    // The backup stays when the step after it fails, as the cause says.
    EXPECT_TRUE(fs::exists(full / "IMG0001.old"));
}

// Names the run cannot open by their path are refused before they are read,
// each with its cause on its line and in its record: a folder the walk may
// not open (run as another user, since root may open any), a name that is
// not UTF-8, a path too long to open.
TEST_P(CliCausesTest, ANameRefusedBeforeItIsReadSaysWhy)
{
    const CliLanguage &p = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    const fs::path locked = scratch.root() / "locked";
    fs::create_directories(locked);
    X3FBuilder::needingCorrection().write(locked / "IMG0001.X3F");
    const std::vector<std::uint8_t> before = testing::readBytes(locked / "IMG0001.X3F");
    // Only the owner, root, may enter, so the other user cannot even list it. The failure
    // therefore names the folder, not the photo in it.
    fs::permissions(locked, fs::perms::owner_all);
    const fs::path names = scratch.root() / "names";
    fs::create_directories(names);
    // Others may list and enter this folder, so that the name itself is the only thing left to
    // refuse.
    fs::permissions(names, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    X3FBuilder::needingCorrection().write(names / "caf\xe9.X3F");
    // 4101 characters, too long for any path. The file is never created; the length alone must be
    // the cause, not that it is missing.
    const std::string longName = "x" + std::string(PATH_MAX, 'y') + ".X3F";

    // With --json, standard output carries the records, while the failures still go to standard
    // error as text in the user's language. Both are checked.
    const Outcome outcome = testing::runCliAsOtherUser(
        scratch, {QStringLiteral("--json"), QStringLiteral("locked"), QStringLiteral("names"),
                  QString::fromStdString(longName)},
        QString::fromLatin1(p.lang));
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    const fs::path tooLong = scratch.root() / longName;
    const std::string shownName = (names / "caf").string() + "\\xe9.X3F";
    const std::vector<std::string> failures{
        withCause(locked, p.cannotRead, p.denied),
        line(locked, p.cancel),
        shownName + " " + p.cannotRead + p.open + p.nameNotText + p.close,
        shownName + " " + p.cancel,
        withCause(tooLong, p.cannotRead, p.tooLong),
        line(tooLong, p.cancel),
    };
    EXPECT_EQ(errors(outcome.err).failures, failures) << outcome.err;

    // The same causes in the records, with keys of every language.
    std::map<std::string, std::pair<std::string, std::string>> causes;
    // Each line is one complete JSON object. Keyed by path, the records can be compared whatever
    // their order.
    for (const QString &text : QString::fromStdString(outcome.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject record = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(record.value(QLatin1String("result")).toInt(), 401) << text.toStdString();
        causes[record.value(QLatin1String("path")).toString().toStdString()] = {
            record.value(QLatin1String("cause")).toString().toStdString(),
            record.value(QLatin1String("cause_key")).toString().toStdString()};
    }
    // The cause is translated, the key is not: it is the errno name for a system error and a word
    // of the program's own for the name that is not text. JSON must be valid Unicode, so the bad
    // byte appears here as U+FFFD and not as the \xe9 shown on standard error.
    const std::map<std::string, std::pair<std::string, std::string>> expected{
        {locked.string(), {p.denied, "EACCES"}},
        {(names / "caf\uFFFD.X3F").string(), {p.nameNotText, "name-not-text"}},
        {tooLong.string(), {p.tooLong, "ENAMETOOLONG"}},
    };
    EXPECT_EQ(causes, expected) << outcome.out;
    EXPECT_EQ(testing::readBytes(locked / "IMG0001.X3F"), before);
}

// A folder the user may not write, though the file in it is theirs: run as
// another user, since root may write any folder.
TEST_P(CliCausesTest, AFolderTheUserMayNotWriteSaysPermissionDenied)
{
    const CliLanguage &p = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    const fs::path folder = scratch.root() / "theirs";
    fs::create_directories(folder);
    X3FBuilder::needingCorrection().write(folder / "IMG0003.X3F");
    const std::vector<std::uint8_t> before = testing::readBytes(folder / "IMG0003.X3F");
    // With the file theirs, the folder is the only obstacle: the user can read and write the
    // photo, but cannot create the backup beside it.
    ASSERT_EQ(::chown((folder / "IMG0003.X3F").c_str(), testing::otherUser, testing::otherGroup), 0);
    // The folder itself stays root's, 0755.

    const Outcome outcome = testing::runCliAsOtherUser(scratch, {QStringLiteral("theirs/IMG0003.X3F")},
                                                       QString::fromLatin1(p.lang));
    const std::string &err = outcome.err;
    EXPECT_EQ(outcome.exitCode, 1) << err;
    const std::vector<std::string> failures{withCause(folder / "IMG0003.X3F", p.cantBackUp, p.permission),
                                            line(folder / "IMG0003.X3F", p.cancel)};
    EXPECT_EQ(errors(err).failures, failures) << err;
    EXPECT_EQ(testing::readBytes(folder / "IMG0003.X3F"), before);
    // The photo is alone in its folder, so the failed run left neither a partial backup nor a
    // temporary file.
    EXPECT_EQ(ScratchHome::entries(folder), std::set<std::string>{"IMG0003.X3F"});
}

TEST_F(CliTest, AFolderThatCannotBeSyncedAfterTheReplaceIsSaidToMaybeNotSurviveAPowerCut)
{
    // The folder's sync after the corrected copy took the file's place is
    // the run's last; strace makes it fail. The correction stands (undoing
    // it would lose the file as it was), but the user must hear that it
    // may not be on disk yet.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const fs::path good = photos / "good.X3F";
    const fs::path trace = scratch.root() / "trace";
    // Runs the correction under strace and returns its outcome; strace exits with the status of
    // the program it traced. The caller's options come first, as everything after the program's
    // path belongs to the program.
    const auto traced = [&](const QStringList &straceArguments) {
        QProcess process;
        prepare(process, scratch, {});
        // The sanitizers' leak check stops the threads with ptrace, which a
        // traced program cannot.
        QProcessEnvironment environment = process.processEnvironment();
        const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        // Added after a colon to options already set, so that those of the test environment stay
        // in force.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           options.isEmpty() ? QStringLiteral("detect_leaks=0") : options + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.setProgram(strace);
        process.setArguments(straceArguments + QStringList{QStringLiteral("-f"), QStringLiteral("-qq"),
                                                           QStringLiteral("-e"), QStringLiteral("trace=fsync"),
                                                           QStringLiteral(X3F_CLI_PATH), QStringLiteral("--no-backup"),
                                                           QString::fromStdString(good.string())});
        return testing::runToEnd(process);
    };
    const std::vector<std::uint8_t> before = testing::readBytes(good);
    // A first run without a fault, only to count the syncs. The number is measured and not written
    // down, so the test still hits the last one when a sync is added elsewhere.
    const Outcome counted = traced({QStringLiteral("-o"), QString::fromStdString(trace.string())});
    if (counted.exitCode != 0 && counted.err.find("PTRACE_TRACEME") != std::string::npos)
        GTEST_SKIP() << "this system does not let a program be traced: " << counted.err;
    ASSERT_EQ(counted.exitCode, 0) << counted.err;
    std::ifstream in(trace);
    int syncs = 0;
    // Each match adds 1. A call that strace splits between threads still counts once, since its
    // second half reads "fsync resumed" without the bracket.
    for (std::string line; std::getline(in, line);)
        syncs += line.find("fsync(") != std::string::npos;
    ASSERT_GT(syncs, 0);

    // As the first run found it, so that the same call is the last sync.
    testing::writeBytes(good, before);
    // The Trash and the saved state go too: a run that finds them there could make a different
    // number of syncs, and the fault would then hit another call.
    fs::remove_all(scratch.dataHome() / "Trash");
    fs::remove_all(scratch.stateHome());
    // With a count of 5, when=5 makes the fifth sync return EIO. The trace goes to /dev/null
    // because strace would otherwise write it to standard error, which is checked below.
    const Outcome outcome = traced({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                    QStringLiteral("inject=fsync:error=EIO:when=%1").arg(syncs)});
    // The file is corrected, so the status stays 0 and the summary counts no failure; the doubt
    // about the disk is told in a line of its own.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(timeDigitsAt(good, timeOffset), correctedDigits);
    EXPECT_NE(outcome.err.find(good.string() + " was corrected, but its folder could not be synced: the change may "
                                               "not survive a power cut."),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(errors(outcome.err).summary, "1 file corrected, 0 already right, 0 without a usable Exif date, 0 "
                                           "could not be treated.");
}

TEST(CliSignals, AStopSignalFinishesTheCurrentFileAndExitsWith130)
{
    // Each signal gets a scratch home of its own, so each run starts with all 100 files
    // uncorrected.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ScratchHome scratch;
        constexpr int count = 100;
        const testing::CorrectablePhotos original = testing::writeCorrectablePhotos(scratch, count);

        QProcess process;
        prepare(process, scratch, {QStringLiteral("photos")});
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        std::string out;
        // Each file takes at least the product's pause after it, so the run
        // is still going after the third.
        while (countContaining(messages(out), " was corrected.") < 3 && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput().toStdString();
        // Sent only after three corrections were seen, or after ten seconds without output, so
        // that the signal falls in the middle of the work.
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(30000));
        out += process.readAllStandardOutput().toStdString();
        // A normal exit shows that the program handled the signal and ended by itself; one killed
        // by it would count as crashed. The status is 130, which is 128 plus the 2 of SIGINT, for
        // all three signals, not 143 for SIGTERM.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), 130) << signal;
        const std::string summary = errors(process.readAllStandardError().toStdString()).summary;
        EXPECT_NE(summary.find(" could not be treated; stopped before "), std::string::npos) << summary;

        // Every file is either corrected with its backup, or untouched with
        // none, and not named in the log; nothing else is left in the folder.
        const std::vector<std::string> lines = messages(out);
        const std::size_t corrected = testing::correctedOrUntouched(scratch, original).size();
        for (const auto &[name, bytes] : original.original) {
            if (testing::readBytes(scratch.photos() / name) == bytes) {
                // The space after the path makes sure that the whole name is matched.
                EXPECT_EQ(countContaining(lines, (scratch.photos() / name).string() + " "), 0u) << name;
            }
        }
        EXPECT_GE(corrected, 3u);
        // Fewer than all shows that the signal did stop the run, and did not come after its end.
        EXPECT_LT(corrected, static_cast<std::size_t>(count));
        // As many files started as corrected: the one in hand when the signal came was finished,
        // and no other was begun. A stopped run also leaves out the closing "Conversion
        // complete.".
        EXPECT_EQ(countContaining(lines, " is being checked."), corrected);
        EXPECT_EQ(countContaining(lines, " was corrected."), corrected);
        EXPECT_EQ(countContaining(lines, "Conversion complete."), 0u);
    }
}

} // namespace
} // namespace x3f
