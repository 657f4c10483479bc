// Runs x3f-timefix-cli as a real process on scratch folders.

#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::X3FBuilder;
using testing::correctedDigits;
using testing::timeDigitsAt;

// An exit code of -1 marks a run that timed out or crashed. A process that ends normally on Unix
// reports 0 to 255, so no expected code can match it by chance.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts from the caller's environment and changes only what would reach the user's own files or
// language. With HOME and XDG_DATA_HOME in the scratch folder, trashed files land in the scratch
// Trash.
QProcessEnvironment cliEnvironment(const ScratchHome &scratch, const QString &language)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(scratch.home().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(scratch.dataHome().string()));
    environment.insert(QStringLiteral("LANG"), language);
    // LC_ALL and LC_MESSAGES win over LANG, and LANGUAGE can too, so one left over from the caller
    // would change the language under test.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

// No catalogue is made for the C locale: the English one is used.
void prepare(QProcess &process, const ScratchHome &scratch, const QStringList &arguments,
             const QString &language = QStringLiteral("C.UTF-8"))
{
    process.setProgram(QStringLiteral(X3F_CLI_PATH));
    process.setArguments(arguments);
    // Lets the tests name files as photos/good.X3F; the program's own lines show the full path.
    process.setWorkingDirectory(QString::fromStdString(scratch.root().string()));
    process.setProcessEnvironment(cliEnvironment(scratch, language));
}

// Waits for the end of the run, so it suits only runs that need nothing from the test on the way.
Outcome runCli(const ScratchHome &scratch, const QStringList &arguments,
              const QString &language = QStringLiteral("C.UTF-8"))
{
    QProcess process;
    prepare(process, scratch, arguments, language);
    process.start();
    Outcome outcome;
    // Leaves the exit code at -1 and both texts empty. A process that is still running is killed
    // when the QProcess goes out of scope.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

// The messages of the log lines in `out`, each checked for its timestamp.
std::vector<std::string> messages(const std::string &out)
{
    // The date ends with a slash of its own before the space. Only the text after "> " is
    // captured.
    static const QRegularExpression stamped(QStringLiteral(R"(^\d{4}/\d\d/\d\d/ \d\d:\d\d:\d\d > (.*)$)"));
    std::vector<std::string> found;
    const QStringList lines = QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = stamped.match(line);
        // A line without a timestamp is kept and marked, so that it spoils the comparison with the
        // expected lines instead of vanishing.
        found.push_back(match.hasMatch() ? match.captured(1).toStdString() : "unstamped: " + line.toStdString());
    }
    return found;
}

// Counts lines, not occurrences: a line that holds the part twice counts once.
std::size_t countContaining(const std::vector<std::string> &lines, const std::string &part)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(part) != l.npos; }));
}

const std::string usageLine = "Usage: x3f-timefix-cli [OPTION]... PATH...";

// Standard error after a run: the failures' stamped lines, then the summary.
struct Errors {
    std::vector<std::string> failures;
    std::string summary;
};
// For "a\nb\nS\n" the summary is "S" and the failures are the messages of "a" and "b". The summary
// is not checked for a timestamp, the other lines are. With a single line there are no failures,
// and with an empty text both parts are empty.
Errors errors(const std::string &err)
{
    Errors found;
    std::string rest = err;
    // Without this the last line feed would be the one found below, and the summary would come out
    // empty.
    if (rest.ends_with('\n'))
        rest.pop_back();
    const std::size_t last = rest.rfind('\n');
    found.summary = last == rest.npos ? rest : rest.substr(last + 1);
    found.failures = messages(last == rest.npos ? std::string() : rest.substr(0, last + 1));
    return found;
}

// A folder with one file of each kind a run meets.
class CliTest : public ::testing::Test {
protected:
    // Tests with several rounds call this again to get the four files back. It only writes these:
    // backups, other files and the Trash stay as the last round left them.
    void SetUp() override
    {
        // The place of the TIME digits, kept for reading them back after a run. It serves other
        // files from needingCorrection too, since they have the same layout.
        timeOffset = X3FBuilder::needingCorrection().write(photos / "good.X3F").timeValueOffset;
        X3FBuilder().write(photos / "same.X3F");
        // Has the extension but only three bytes, so it is taken up and then fails for want of a
        // section directory.
        testing::writeBytes(photos / "broken.X3F", {'F', 'O', 'V'});
        testing::writeBytes(photos / "notes.txt", {'h', 'i'});
    }

    QString path(const char *name) const { return QString::fromStdString((photos / name).string()); }

    ScratchHome scratch;
    // Initialised from scratch, which therefore has to be declared before it.
    const fs::path photos = scratch.photos();
    std::uint64_t timeOffset = 0;
};

// 0 means each file was corrected or needed nothing, 1 that at least one could not be treated, and
// 2 that the command line was refused before any file was looked at. A dry run uses the same
// codes.
TEST_F(CliTest, ExitStatusSaysWhetherEveryFileWasSettled)
{
    struct Case {
        QStringList arguments; // names relative to the scratch folder
        int exitCode;
    };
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
        SetUp(); // the files as they were
        const Outcome outcome = runCli(scratch, c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name;
        // A refused command line must leave standard output empty, so that a redirected log does
        // not fill with usage text.
        if (c.exitCode == 2) {
            EXPECT_TRUE(outcome.out.empty()) << name;
            EXPECT_NE(outcome.err.find(usageLine), std::string::npos) << name << ": " << outcome.err;
        } else {
            // Standard error is no terminal here, so it shows no progress:
            // only the failures, if any, and the summary.
            const Errors err = errors(outcome.err);
            EXPECT_EQ(err.failures.empty(), c.exitCode == 0) << name << ": " << outcome.err;
            // The comma belongs to the check: without it "10 could not be treated." would pass for
            // 0.
            EXPECT_TRUE(err.summary.ends_with(c.exitCode == 0 ? ", 0 could not be treated." : " could not be treated."))
                << name << ": " << outcome.err;
        }
    }
}

TEST_F(CliTest, CorrectsAFileAndMakesTheBackupUnlessToldNot)
{
    for (const bool backup : {true, false}) {
        SetUp();
        // Otherwise the backup of the first round would still be there in the second and look like
        // one made in spite of --no-backup.
        fs::remove(photos / "good.old");
        QStringList arguments{QStringLiteral("photos/good.X3F")};
        if (!backup)
            arguments.prepend(QStringLiteral("--no-backup"));
        const Outcome outcome = runCli(scratch, arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const std::string good = (photos / "good.X3F").string();
        // The whole log in its order, so an extra line fails the test as well.
        const std::vector<std::string> expected{"Conversion started.", good + " is being checked.",
                                                good + " was corrected.", "Conversion complete."};
        EXPECT_EQ(messages(outcome.out), expected);
        EXPECT_EQ(timeDigitsAt(photos / "good.X3F", timeOffset), correctedDigits);
        EXPECT_EQ(fs::exists(photos / "good.old"), backup);
        // Expected in both rounds: the original goes to the Trash even when no backup is made.
        EXPECT_TRUE(fs::exists(scratch.trashFiles() / "good.X3F"));
        // Emptied so that the next round's check cannot be met by this round's file.
        fs::remove_all(scratch.dataHome() / "Trash");
    }
}

TEST_F(CliTest, KeepsTheModificationTimeWhenToldAndNotesOtherNames)
{
    const fs::path good = photos / "good.X3F";
    const fs::path otherName = photos / "elsewhere.X3F.keep";
    // A second name for the same file. If the correction wrote into the file itself, this name
    // would show the change too.
    fs::create_hard_link(good, otherName);
    // A year back, so that a time set by the run cannot be mistaken for it.
    const auto longAgo = fs::last_write_time(good) - std::chrono::hours(24 * 365);
    for (const bool preserve : {false, true}) {
        SCOPED_TRACE(preserve ? "--preserve-time" : "default");
        fs::remove_all(scratch.dataHome() / "Trash");
        fs::remove(photos / "good.old");
        // After the first round good.X3F is corrected. The other name still has the old bytes, so
        // they are copied back, and the copy gets a second name of its own because the notice
        // depends on one. The removal comes first, as copy_file fails on a target that exists.
        if (preserve) {
            fs::remove(good);
            fs::copy_file(otherName, good);
            fs::create_hard_link(good, photos / "again.X3F.keep");
        }
        // Set last, after the copy, which would give the file a new time.
        fs::last_write_time(good, longAgo);
        QStringList arguments{QStringLiteral("photos/good.X3F")};
        if (preserve)
            arguments.prepend(QStringLiteral("--preserve-time"));
        const Outcome outcome = runCli(scratch, arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(timeDigitsAt(good, timeOffset), correctedDigits);
        // The two sides must agree: the old time is kept with the option and lost without it.
        EXPECT_EQ(fs::last_write_time(good) == longAgo, preserve);
        // Said on standard error, so that the log on standard output stays
        // the window's.
        EXPECT_NE(outcome.err.find(good.string() + " has other names (hard links); they still show the file as it "
                                                   "was."),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.out.find("hard links"), std::string::npos);
    }
    // The first name still shows the uncorrected value after both rounds, so the corrected file
    // took the path's place instead of changing the shared one.
    EXPECT_EQ(timeDigitsAt(otherName, timeOffset), "1199149999");
}

// The wrong file is named first, so the test also shows that the run goes on after it.
TEST_F(CliTest, ANamedFileThatIsNotX3FIsReportedAndTheOthersAreTreated)
{
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos/notes.txt"), QStringLiteral("photos/good.X3F")});
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string good = (photos / "good.X3F").string();
    const std::vector<std::string> expected{"Conversion started.", good + " is being checked.",
                                            good + " was corrected.", "Conversion complete."};
    // notes.txt gets no line here at all; its only line is on standard error.
    EXPECT_EQ(messages(outcome.out), expected);
    const Errors err = errors(outcome.err);
    EXPECT_EQ(err.failures, std::vector<std::string>{(photos / "notes.txt").string() +
                                                     " is not an X3F file or a folder, and is not treated."});
    EXPECT_EQ(err.summary, "1 file corrected, 0 needed no correction or had no usable Exif date, 1 could not be treated.");
    EXPECT_EQ(testing::readBytes(photos / "notes.txt"), (std::vector<std::uint8_t>{'h', 'i'}));
}

// The log stays whole on standard output, but for the lines about files that
// were not treated: those go to standard error, with what caused them, so
// that a run whose log is redirected still shows its failures.
TEST_F(CliTest, AFailedFilesLinesGoToStandardErrorWithTheirCause)
{
    // Starts from a file that needs a correction and spoils one thing, so that nothing else can be
    // why it fails.
    const auto changed = [](auto change) {
        X3FBuilder b = X3FBuilder::needingCorrection();
        change(b);
        return b;
    };
    struct Case {
        const char *name;
        X3FBuilder builder;
        std::string cause;
    };
    // 2008:02:30 has the right form and a usable year but names no real day. A nine-digit TIME
    // with its terminator takes 20 bytes, while the ten digits and theirs need 22, so it cannot be
    // replaced where it stands.
    const Case cases[] = {
        {"no PROP entry", changed([](X3FBuilder &b) { b.withPropEntry = false; }), "no section directory"},
        {"no properties", changed([](X3FBuilder &b) { b.properties.clear(); }), "no property list"},
        {"no TIME", changed([](X3FBuilder &b) { b.properties = {{u"CAMMANUF", u"SIGMA"}}; }), "no TIME property"},
        {"no Exif pointer", changed([](X3FBuilder &b) { b.withExifPointer = false; }),
         "no Exif IFD pointer in the preview"},
        {"date that does not exist", changed([](X3FBuilder &b) { b.exifDate = "2008:02:30 00:00:00"; }),
         "the Exif date is not a date"},
        {"nine-digit TIME", X3FBuilder::withTime(u"123456789"), "the TIME value is not ten characters"},
    };
    for (const bool dryRun : {false, true}) {
        for (const Case &c : cases) {
            const fs::path file = photos / "bad.X3F";
            // Written anew for each case, over the one before.
            c.builder.write(file);
            const std::vector<std::uint8_t> before = testing::readBytes(file);
            // The bad file comes first, so the good one's lines prove that the run went on.
            QStringList arguments{QStringLiteral("photos/bad.X3F"), QStringLiteral("photos/good.X3F")};
            if (dryRun)
                arguments.prepend(QStringLiteral("--dry-run"));
            const Outcome outcome = runCli(scratch, arguments);
            const std::string name = std::string(c.name) + (dryRun ? " (dry run)" : "");
            EXPECT_EQ(outcome.exitCode, 1) << name;
            const std::vector<std::string> expected{
                file.string() + " could not be read as an X3F file, or could not be written. (" + c.cause + ")",
                file.string() + " was left unchanged."};
            const Errors err = errors(outcome.err);
            EXPECT_EQ(err.failures, expected) << name;
            EXPECT_EQ(err.summary, dryRun ? "1 file would be corrected, 0 would need no correction or have no "
                                            "usable Exif date, 1 could not be treated."
                                          : "1 file corrected, 0 needed no correction or had no usable Exif date, "
                                            "1 could not be treated.")
                << name;
            // Standard output has only the start of the failed file, and the
            // good file's lines.
            const std::vector<std::string> out = messages(outcome.out);
            // A real run announces each file before it reads it, so the failed one leaves that
            // single line; a dry run announces nothing. The good file has two lines in a real run,
            // checked and corrected, and one in a dry run.
            EXPECT_EQ(countContaining(out, file.string()), dryRun ? 0u : 1u) << name << ": " << outcome.out;
            EXPECT_EQ(countContaining(out, "good.X3F"), dryRun ? 1u : 2u) << name << ": " << outcome.out;
            EXPECT_EQ(testing::readBytes(file), before) << name;
            // Makes good.X3F need its correction again, or the next summary would not count it as
            // corrected.
            SetUp();
        }
    }
}

TEST_F(CliTest, QuietShowsOnlyTheFailuresAndTheSummary)
{
    X3FBuilder::needingCorrection().write(photos / "second.X3F");
    // The folder is named before notes.txt, yet the expected failures start with notes.txt:
    // arguments that cannot be treated are reported before the first file is.
    const Outcome outcome = runCli(scratch, {QStringLiteral("-q"), QStringLiteral("photos"),
                                             QStringLiteral("photos/notes.txt")});
    EXPECT_EQ(outcome.exitCode, 1);
    // Not even the lines for the start and the end of the conversion are shown.
    EXPECT_EQ(outcome.out, "");
    const Errors err = errors(outcome.err);
    const std::vector<std::string> expected{
        (photos / "notes.txt").string() + " is not an X3F file or a folder, and is not treated.",
        (photos / "broken.X3F").string() +
            " could not be read as an X3F file, or could not be written. (no section directory)",
        (photos / "broken.X3F").string() + " was left unchanged."};
    EXPECT_EQ(err.failures, expected);
    // Corrected are good and second, same needs nothing, and broken and notes.txt are the two that
    // could not be treated.
    EXPECT_EQ(err.summary, "2 files corrected, 1 needed no correction or had no usable Exif date, "
                           "2 could not be treated.");
    // Quiet is about the output only.
    EXPECT_EQ(timeDigitsAt(photos / "second.X3F", timeOffset), correctedDigits);
}

// A name may hold any byte but '/' and NUL. Shown as it is, a line feed in
// it would print a line of its own that could pass for the program's.
TEST_F(CliTest, ControlCharactersInNamesAreShownEscaped)
{
    // It would fail and turn the exit status into 1.
    fs::remove(photos / "broken.X3F");
    struct Case {
        std::string name;
        std::string shown;
    };
    // Escaping works byte by byte: U+0085 is a control character of two bytes in UTF-8, shown as
    // \xc2\x85. A backslash is doubled, so that a name with a real backslash and an n cannot look
    // like one with a line feed. Printable characters outside ASCII stay as they are.
    const Case cases[] = {
        {"a\nforged line\nb.X3F", "a\\nforged line\\nb.X3F"},
        {"tab\tand\rreturn.X3F", "tab\\tand\\rreturn.X3F"},
        {"\x1b[2Kescape.X3F", "\\x1b[2Kescape.X3F"},
        {"next\u0085line.X3F", "next\\xc2\\x85line.X3F"},
        {"back\\slash.X3F", "back\\\\slash.X3F"},
        {"caf\u00e9 \u5199\u771f.X3F", "caf\u00e9 \u5199\u771f.X3F"},
    };
    for (const Case &c : cases)
        X3FBuilder::needingCorrection().write(photos / c.name);
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> lines = messages(outcome.out);
    // A line feed printed as it is would start a line without a timestamp, which messages() marks.
    EXPECT_EQ(countContaining(lines, "unstamped"), 0u) << outcome.out;
    for (const Case &c : cases) {
        EXPECT_EQ(countContaining(lines, (photos / c.shown).string() + " was corrected."), 1u) << c.shown;
        // The file on the disk keeps its real name; only the shown one is escaped.
        EXPECT_EQ(timeDigitsAt(photos / c.name, timeOffset), correctedDigits) << c.shown;
    }
    // The names of the table and good.X3F; same.X3F needs no correction.
    EXPECT_EQ(countContaining(lines, " was corrected."), std::size(cases) + 1);
}

// Removes a tree too deep for paths, one folder at a time from its end.
void removeDeepTree(int parent, const std::string &name, int levels, const std::string &file)
{
    // Opened relative to the parent, so only one short name is handed to the system at a time and
    // the length of the whole path does not matter.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    // levels counts the folders still to come, this one included. At 1 the file is removed, and on
    // the way back each folder is empty by the time it is removed from its parent.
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
    // It would add failures to the exact list expected below.
    fs::remove(photos / "broken.X3F");
    // The byte e9 followed by a full stop is not valid UTF-8.
    const std::string latin1 = "caf\xe9.X3F";
    const std::string folder = "F\xe9te";
    X3FBuilder::needingCorrection().write(photos / latin1);
    fs::create_directory(photos / folder);
    // Here the file's own name is plain text and only the folder's is not, which must count for
    // the whole path.
    X3FBuilder::needingCorrection().write(photos / folder / "IMG1.X3F");

    // A chain of folders whose path passes PATH_MAX, with a file at its end.
    const std::string level(250, 'd');
    // Each level adds a slash and 250 characters, and 17 * 251 = 4267 is more than Linux's
    // PATH_MAX of 4096. The 250 stays under the usual limit of 255 for one name.
    constexpr int levels = 17;
    const int photosFd = ::open(photos.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(photosFd, 0);
    // A copy, because the loop closes the folder it leaves, while photosFd is needed later to
    // remove the tree.
    int fd = ::dup(photosFd);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    const std::vector<std::uint8_t> deepBytes = X3FBuilder::needingCorrection().build().bytes;
    // Written through the folder's descriptor, since a path this long cannot be opened.
    const int deep = ::openat(fd, "deep.X3F", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(deep, 0);
    ASSERT_EQ(::write(deep, deepBytes.data(), deepBytes.size()), static_cast<ssize_t>(deepBytes.size()));
    ::close(deep);
    ::close(fd);

    const std::map<std::string, std::vector<std::uint8_t>> before{
        {latin1, testing::readBytes(photos / latin1)}, {folder, testing::readBytes(photos / folder / "IMG1.X3F")}};
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos")});
    // The bytes can be given on the command line too; the shell passes
    // them as they are.
    QProcess shell;
    // Called for the folder and the environment; the program and the arguments are replaced just
    // below.
    prepare(shell, scratch, {});
    shell.setProgram(QStringLiteral("/bin/sh"));
    // Octal 351 is the byte e9, made by printf because a QString argument cannot carry it. $0 is
    // the argument after the script, the program's path. With exec the program takes the shell's
    // place, so the exit code read later is its own.
    shell.setArguments({QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'photos/caf\\351.X3F')\""),
                        QStringLiteral(X3F_CLI_PATH)});
    shell.start();
    ASSERT_TRUE(shell.waitForFinished(60000));
    const std::string namedErr = shell.readAllStandardError().toStdString();
    // Done before the results are compared, and through descriptors, since removal by path would
    // meet the same limit.
    removeDeepTree(photosFd, level, levels, "deep.X3F");
    ::close(photosFd);

    EXPECT_EQ(outcome.exitCode, 1);
    const Errors err = errors(outcome.err);
    std::string tooLong = photos.string();
    // PATH_MAX counts the closing zero byte, so a path of exactly that many characters is already
    // too long. The loop stops at the first folder that passes the limit: that one is reported,
    // not the file at the end.
    while (tooLong.size() < PATH_MAX)
        tooLong += "/" + level;
    // Names are in byte order, so the capital F comes before the small c and d. Each file has two
    // lines and no cause in brackets.
    const std::vector<std::string> expected{
        (photos / "F\\xe9te/IMG1.X3F").string() + " cannot be read.",
        (photos / "F\\xe9te/IMG1.X3F").string() + " was left unchanged.",
        (photos / "caf\\xe9.X3F").string() + " cannot be read.",
        (photos / "caf\\xe9.X3F").string() + " was left unchanged.",
        tooLong + " cannot be read.",
        tooLong + " was left unchanged.",
    };
    EXPECT_EQ(err.failures, expected) << outcome.err;
    EXPECT_EQ(err.summary, "1 file corrected, 1 needed no correction or had no usable Exif date, "
                           "3 could not be treated.");
    EXPECT_EQ(testing::readBytes(photos / latin1), before.at(latin1));
    EXPECT_EQ(testing::readBytes(photos / folder / "IMG1.X3F"), before.at(folder));

    EXPECT_EQ(shell.exitCode(), 1);
    // Naming the file directly must give the same two lines as finding it in the folder.
    EXPECT_EQ(errors(namedErr).failures,
              (std::vector<std::string>{(photos / "caf\\xe9.X3F").string() + " cannot be read.",
                                        (photos / "caf\\xe9.X3F").string() + " was left unchanged."}))
        << namedErr;
}

TEST_F(CliTest, SpeaksTheUsersLanguage)
{
    // One argument that is no X3F file and one that needs nothing, so that the log, a failure and
    // the summary all show up in a single run.
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos/notes.txt"), QStringLiteral("photos/same.X3F")},
                                   QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string same = (photos / "same.X3F").string();
    const std::vector<std::string> expected{
        "変換を開始しました。",
        same + " を確認しています。",
        same + " は修正の必要がないか、使用できるExifの日時がありません。",
        same + " は変更しませんでした。",
        "変換が完了しました。"};
    EXPECT_EQ(messages(outcome.out), expected);
    const Errors err = errors(outcome.err);
    EXPECT_EQ(err.failures, std::vector<std::string>{(photos / "notes.txt").string() +
                                                     " は X3F ファイルでもフォルダーでもないため、処理しません。"});
    // The counts are 0 corrected, 1 without need and 1 not treated.
    EXPECT_EQ(err.summary, "修正 0 件、修正不要または使える Exif 日時なし 1 件、処理できず 1 件。");

    // Qt's own texts too, from Qt's catalogue.
    const std::string help = runCli(scratch, {QStringLiteral("--help")}, QStringLiteral("ja_JP.UTF-8")).out;
    for (const char *part : {"使い方: x3f-timefix-cli [オプション]... PATH...", "\nオプション:\n", "\n引数:\n",
                             "このヘルプを表示して終了します。", "バージョン情報を表示する。", "終了ステータス:"})
        EXPECT_NE(help.find(part), std::string::npos) << part << " in:\n" << help;
    const Outcome unknown = runCli(scratch, {QStringLiteral("--frobnicate")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("'frobnicate' は未知のオプションです。"), std::string::npos) << unknown.err;
}

TEST_F(CliTest, AFolderStandsForEveryX3FFileUnderItInListOrder)
{
    fs::create_directories(photos / "sub" / "deeper");
    fs::create_directories(photos / ".hidden");
    fs::remove(photos / "broken.X3F");
    // The extension counts in small letters too, as sub/a.x3f shows. The file under .hidden needs
    // a correction like the others, so leaving it alone is a choice the test can see.
    for (const char *name : {"sub/a.x3f", "sub/Z.X3F", "sub/deeper/c.X3F", ".hidden/h.X3F"})
        X3FBuilder::needingCorrection().write(photos / name);
    const std::vector<std::uint8_t> hiddenBefore = testing::readBytes(photos / ".hidden" / "h.X3F");

    // The file named on its own as well is treated once.
    const Outcome outcome =
        runCli(scratch, {QStringLiteral("photos"), QStringLiteral("./photos/sub/../sub/a.x3f")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;

    std::vector<std::string> started;
    for (const std::string &message : messages(outcome.out))
        if (message.ends_with(" is being checked."))
            started.push_back(message.substr(0, message.size() - std::string(" is being checked.").size()));
    // A folder's own files come before those of its subfolders, and names are in byte order, so Z
    // is before a. sub/a.x3f is there once, although the second argument names it by another
    // spelling.
    const std::vector<std::string> expected{(photos / "good.X3F").string(), (photos / "same.X3F").string(),
                                            (photos / "sub/Z.X3F").string(), (photos / "sub/a.x3f").string(),
                                            (photos / "sub/deeper/c.X3F").string()};
    EXPECT_EQ(started, expected);
    for (const char *name : {"good.X3F", "sub/a.x3f", "sub/Z.X3F", "sub/deeper/c.X3F"})
        EXPECT_EQ(timeDigitsAt(photos / name, timeOffset), correctedDigits) << name;
    // Folders whose name starts with a dot are not searched.
    EXPECT_EQ(testing::readBytes(photos / ".hidden" / "h.X3F"), hiddenBefore);
}

TEST_F(CliTest, ADryRunReportsAndLeavesEveryByteAsItWas)
{
    // QString::arg fills in %1, so a name that holds it would be garbled if a later argument were
    // put into a text already containing the name.
    X3FBuilder::needingCorrection().write(photos / "IMG%1.X3F");
    // Name and content of each file. Comparing two such maps shows a file that was added or
    // removed as well as one that was changed.
    std::map<std::string, std::vector<std::uint8_t>> before;
    for (const auto &entry : fs::directory_iterator(photos))
        before[entry.path().filename().string()] = testing::readBytes(entry.path());

    const Outcome outcome = runCli(scratch, {QStringLiteral("--dry-run"), QStringLiteral("photos")});
    EXPECT_EQ(outcome.exitCode, 1); // broken.X3F would fail

    const auto file = [&](const char *name) { return (photos / name).string(); };
    const std::string change = " would be corrected: TIME 1199149999 (2008-01-01 01:13:19 UTC) "
                               "becomes 1199145600 (2008-01-01 00:00:00 UTC).";
    // A dry run has no lines for the start and the end or for the checking, and the value it would
    // write is given in full. The difference of 4399 seconds gives the 01:13:19.
    const std::vector<std::string> expected{
        file("IMG%1.X3F") + change,
        file("good.X3F") + change,
        file("same.X3F") + " needs no correction, or has no usable Exif date.",
        file("same.X3F") + " was left unchanged.",
    };
    EXPECT_EQ(messages(outcome.out), expected);
    const std::vector<std::string> failed{
        file("broken.X3F") + " could not be read as an X3F file, or could not be written. (no section directory)",
        file("broken.X3F") + " was left unchanged.",
    };
    EXPECT_EQ(errors(outcome.err).failures, failed);

    std::map<std::string, std::vector<std::uint8_t>> after;
    for (const auto &entry : fs::directory_iterator(photos))
        after[entry.path().filename().string()] = testing::readBytes(entry.path());
    EXPECT_EQ(after, before);
    // A corrected file's original would have been put here.
    EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
}

TEST_F(CliTest, HelpVersionAndUsageErrors)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        bool onStandardOutput;
        std::string expected;
    };
    // Each text has to appear somewhere in the stream named by the case, not make up all of it.
    // --help-all is an option Qt's parser can offer by itself; here it has to be refused like an
    // unknown one.
    const Case cases[] = {
        {{}, 2, false, "x3f-timefix-cli: No PATH given.\n" + usageLine + "\n"},
        {{"--frobnicate", "photos/good.X3F"}, 2, false, "x3f-timefix-cli: Unknown option 'frobnicate'.\n" + usageLine},
        {{"-x", "photos/good.X3F"}, 2, false, usageLine},
        {{"--help-all"}, 2, false, "x3f-timefix-cli: Unknown option 'help-all'.\n" + usageLine},
        {{"--help"}, 0, true, usageLine + "\n"},
        {{"-h"}, 0, true, usageLine + "\n"},
        {{"--help"}, 0, true, "-q, --quiet"},
        {{"--help"}, 0, true, "--dry-run"},
        {{"--help"}, 0, true, "--no-backup"},
        {{"--help"}, 0, true, "Trash"},
        {{"--help"}, 0, true, "Ctrl+C"},
        {{"--help"}, 0, true, "standard error"},
        {{"--help"}, 0, true, "Exit status:\n  0 "},
        {{"--help"}, 0, true, "\n  130 "},
        {{"--version"}, 0, true, "x3f-timefix-cli " X3F_VERSION "\n"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = runCli(scratch, c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name;
        const std::string &shown = c.onStandardOutput ? outcome.out : outcome.err;
        const std::string &quiet = c.onStandardOutput ? outcome.err : outcome.out;
        EXPECT_NE(shown.find(c.expected), std::string::npos) << name << ": " << shown;
        // Help belongs on standard output and usage errors on standard error, with nothing on the
        // other stream in either case.
        EXPECT_TRUE(quiet.empty()) << name << ": " << quiet;
    }
    // Nothing was treated.
    EXPECT_EQ(timeDigitsAt(photos / "good.X3F", timeOffset), "1199149999");
}

TEST(CliSignals, AStopSignalFinishesTheCurrentFileAndExitsWith130)
{
    // Each signal gets a new scratch folder, so what one stopped run leaves cannot affect the
    // next.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ScratchHome scratch;
        // Enough files that the run cannot be through when the signal arrives after the third.
        constexpr int count = 100;
        std::uint64_t timeOffset = 0;
        std::map<std::string, std::vector<std::uint8_t>> original;
        for (int i = 0; i < count; ++i) {
            const fs::path file = scratch.photos() / ("IMG" + std::to_string(1000 + i) + ".X3F");
            timeOffset = X3FBuilder::needingCorrection().write(file).timeValueOffset;
            original[file.filename().string()] = testing::readBytes(file);
        }

        QProcess process;
        prepare(process, scratch, {QStringLiteral("photos")});
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        std::string out;
        // Each file takes at least the product's pause after it, so the run
        // is still going after the third.
        while (countContaining(messages(out), " was corrected.") < 3 && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput().toStdString();
        // The result 0 shows that the process was still there to be signalled.
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(30000));
        // Adds what was printed between the last read and the end, which includes the lines of the
        // file being treated when the signal came.
        out += process.readAllStandardOutput().toStdString();
        // A normal exit means that the program caught the signal and ended by itself, instead of
        // being killed by it.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        // The same code for all three signals, not 128 plus the signal's number, which would be
        // 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_EQ(process.exitCode(), 130) << signal;
        const std::string summary = errors(process.readAllStandardError().toStdString()).summary;
        EXPECT_NE(summary.find(" could not be treated; stopped before "), std::string::npos) << summary;

        // Every file is either corrected with its backup, or untouched with
        // none; nothing else is left in the folder.
        const std::vector<std::string> lines = messages(out);
        std::size_t corrected = 0;
        std::set<std::string> expectedEntries;
        for (const auto &[name, bytes] : original) {
            const fs::path file = scratch.photos() / name;
            expectedEntries.insert(name);
            if (testing::readBytes(file) == bytes) {
                // An untouched file must not be in the log either. The space after the path stands
                // where a message about the file would go on.
                EXPECT_EQ(countContaining(lines, file.string() + " "), 0u) << name;
                continue;
            }
            ++corrected;
            EXPECT_EQ(timeDigitsAt(file, timeOffset), correctedDigits) << name;
            expectedEntries.insert(file.stem().string() + ".old");
        }
        // Compared as whole sets, so a temporary file left behind would show.
        EXPECT_EQ(ScratchHome::entries(scratch.photos()), expectedEntries);
        EXPECT_GE(corrected, 3u);
        // At 100 the signal would have stopped nothing.
        EXPECT_LT(corrected, static_cast<std::size_t>(count));
        // As many started as corrected: the file in work when the signal came was finished.
        EXPECT_EQ(countContaining(lines, " is being checked."), corrected);
        EXPECT_EQ(countContaining(lines, " was corrected."), corrected);
        EXPECT_EQ(countContaining(lines, "Conversion complete."), 0u);
        // One original in the Trash for each corrected file, and none for the others.
        EXPECT_EQ(ScratchHome::entries(scratch.trashFiles()).size(), corrected);
    }
}

TEST_F(CliTest, ProgressIsShownOnlyWhenStandardErrorIsATerminal)
{
    // A pseudo-terminal: the program writes to one end as to a real terminal and the test reads
    // the other. O_NOCTTY keeps it from becoming the test's own controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // This and the unlocking have to come before the other end can be opened.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);

    QProcess process;
    prepare(process, scratch, {QStringLiteral("photos/good.X3F"), QStringLiteral("photos/same.X3F")});
    // Runs in the child after QProcess has set up its pipes and before the program starts, so it
    // replaces the pipe on standard error. Standard output stays a pipe.
    process.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    ::close(terminal);
    EXPECT_EQ(process.exitCode(), 0);

    std::string shown;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    // The master was made non-blocking, so once all is read the call fails instead of waiting, and
    // the loop ends.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    // One of two files is 50%, so progress has to be shown after each file and not only at the
    // end.
    EXPECT_NE(shown.find("1 of 2 files, 50% finished"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 of 2 files, 100% finished"), std::string::npos) << shown;
    // The log itself stays on standard output, free of progress.
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(countContaining(messages(out), "files,"), 0u);
    // One line for the start, two for good.X3F (checked, corrected), three for same.X3F (checked,
    // no correction needed, left unchanged) and one for the end: 1 + 2 + 3 + 1 = 7.
    EXPECT_EQ(messages(out).size(), 7u) << out;
}

} // namespace
} // namespace x3f

// The file has its own main because the tests use QProcess, which wants an application object;
// this one lives until the last test is over.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
