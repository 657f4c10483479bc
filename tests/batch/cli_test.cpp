// Runs x3f-timefix-cli as a real process on scratch folders.

#include "scratch_home.h"
#include "x3f_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

QProcessEnvironment cliEnvironment(const ScratchHome &scratch, const QString &language)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(scratch.home().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(scratch.dataHome().string()));
    environment.insert(QStringLiteral("LANG"), language);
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
    process.setWorkingDirectory(QString::fromStdString(scratch.root().string()));
    process.setProcessEnvironment(cliEnvironment(scratch, language));
}

Outcome runCli(const ScratchHome &scratch, const QStringList &arguments,
              const QString &language = QStringLiteral("C.UTF-8"))
{
    QProcess process;
    prepare(process, scratch, arguments, language);
    process.start();
    Outcome outcome;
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
    static const QRegularExpression stamped(QStringLiteral(R"(^\d{4}/\d\d/\d\d/ \d\d:\d\d:\d\d > (.*)$)"));
    std::vector<std::string> found;
    const QStringList lines = QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = stamped.match(line);
        found.push_back(match.hasMatch() ? match.captured(1).toStdString() : "unstamped: " + line.toStdString());
    }
    return found;
}

std::size_t countContaining(const std::vector<std::string> &lines, const std::string &part)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(part) != l.npos; }));
}

const std::string usageLine = "Usage: x3f-timefix-cli [--no-backup] [--dry-run] PATH...";

// A folder with one file of each kind a run meets.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        timeOffset = X3FBuilder::needingCorrection().write(photos / "good.X3F").timeValueOffset;
        X3FBuilder().write(photos / "same.X3F");
        testing::writeBytes(photos / "broken.X3F", {'F', 'O', 'V'});
        testing::writeBytes(photos / "notes.txt", {'h', 'i'});
    }

    QString path(const char *name) const { return QString::fromStdString((photos / name).string()); }

    ScratchHome scratch;
    const fs::path photos = scratch.photos();
    std::uint64_t timeOffset = 0;
};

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
        if (c.exitCode == 2) {
            EXPECT_TRUE(outcome.out.empty()) << name;
            EXPECT_NE(outcome.err.find(usageLine), std::string::npos) << name << ": " << outcome.err;
        } else {
            // Standard error is no terminal here, so it shows no progress.
            EXPECT_TRUE(outcome.err.empty()) << name << ": " << outcome.err;
        }
    }
}

TEST_F(CliTest, CorrectsAFileAndMakesTheBackupUnlessToldNot)
{
    for (const bool backup : {true, false}) {
        SetUp();
        fs::remove(photos / "good.old");
        QStringList arguments{QStringLiteral("photos/good.X3F")};
        if (!backup)
            arguments.prepend(QStringLiteral("--no-backup"));
        const Outcome outcome = runCli(scratch, arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const std::string good = (photos / "good.X3F").string();
        const std::vector<std::string> expected{"Conversion started.", good + " is being checked.",
                                                good + " was corrected.", "Conversion complete."};
        EXPECT_EQ(messages(outcome.out), expected);
        EXPECT_EQ(timeDigitsAt(photos / "good.X3F", timeOffset), correctedDigits);
        EXPECT_EQ(fs::exists(photos / "good.old"), backup);
        EXPECT_TRUE(fs::exists(scratch.trashFiles() / "good.X3F"));
        fs::remove_all(scratch.dataHome() / "Trash");
    }
}

TEST_F(CliTest, ANamedFileThatIsNotX3FIsReportedAndTheOthersAreTreated)
{
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos/notes.txt"), QStringLiteral("photos/good.X3F")});
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string good = (photos / "good.X3F").string();
    const std::vector<std::string> expected{
        (photos / "notes.txt").string() + " is not an X3F file or a folder, and is not treated.",
        "Conversion started.", good + " is being checked.", good + " was corrected.", "Conversion complete."};
    EXPECT_EQ(messages(outcome.out), expected);
    EXPECT_EQ(testing::readBytes(photos / "notes.txt"), (std::vector<std::uint8_t>{'h', 'i'}));
}

TEST_F(CliTest, SpeaksTheUsersLanguage)
{
    const Outcome outcome = runCli(scratch, {QStringLiteral("photos/notes.txt"), QStringLiteral("photos/same.X3F")},
                                   QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string same = (photos / "same.X3F").string();
    const std::vector<std::string> expected{
        (photos / "notes.txt").string() + " は X3F ファイルでもフォルダーでもないため、処理しません。",
        "変換を開始しました。",
        same + " を確認しています。",
        same + " は修正の必要がないか、使用できるExifの日時がありません。",
        same + " は変更しませんでした。",
        "変換が完了しました。"};
    EXPECT_EQ(messages(outcome.out), expected);
}

TEST_F(CliTest, AFolderStandsForEveryX3FFileUnderItInListOrder)
{
    fs::create_directories(photos / "sub" / "deeper");
    fs::create_directories(photos / ".hidden");
    fs::remove(photos / "broken.X3F");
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
    const std::vector<std::string> expected{(photos / "good.X3F").string(), (photos / "same.X3F").string(),
                                            (photos / "sub/Z.X3F").string(), (photos / "sub/a.x3f").string(),
                                            (photos / "sub/deeper/c.X3F").string()};
    EXPECT_EQ(started, expected);
    for (const char *name : {"good.X3F", "sub/a.x3f", "sub/Z.X3F", "sub/deeper/c.X3F"})
        EXPECT_EQ(timeDigitsAt(photos / name, timeOffset), correctedDigits) << name;
    EXPECT_EQ(testing::readBytes(photos / ".hidden" / "h.X3F"), hiddenBefore);
}

TEST_F(CliTest, ADryRunReportsAndLeavesEveryByteAsItWas)
{
    X3FBuilder::needingCorrection().write(photos / "IMG%1.X3F");
    std::map<std::string, std::vector<std::uint8_t>> before;
    for (const auto &entry : fs::directory_iterator(photos))
        before[entry.path().filename().string()] = testing::readBytes(entry.path());

    const Outcome outcome = runCli(scratch, {QStringLiteral("--dry-run"), QStringLiteral("photos")});
    EXPECT_EQ(outcome.exitCode, 1); // broken.X3F would fail

    const auto file = [&](const char *name) { return (photos / name).string(); };
    const std::string change = " would be corrected: TIME 1199149999 (2008-01-01 01:13:19 UTC) "
                               "becomes 1199145600 (2008-01-01 00:00:00 UTC).";
    const std::vector<std::string> expected{
        file("IMG%1.X3F") + change,
        file("broken.X3F") + " could not be read as an X3F file, or could not be written.",
        file("broken.X3F") + " was left unchanged.",
        file("good.X3F") + change,
        file("same.X3F") + " needs no correction, or has no usable Exif date.",
        file("same.X3F") + " was left unchanged.",
    };
    EXPECT_EQ(messages(outcome.out), expected);

    std::map<std::string, std::vector<std::uint8_t>> after;
    for (const auto &entry : fs::directory_iterator(photos))
        after[entry.path().filename().string()] = testing::readBytes(entry.path());
    EXPECT_EQ(after, before);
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
    const Case cases[] = {
        {{}, 2, false, "x3f-timefix-cli: No PATH given.\n" + usageLine + "\n"},
        {{"--frobnicate", "photos/good.X3F"}, 2, false, "x3f-timefix-cli: Unknown option 'frobnicate'.\n" + usageLine},
        {{"-x", "photos/good.X3F"}, 2, false, usageLine},
        {{"--help"}, 0, true, usageLine + "\n"},
        {{"--help"}, 0, true, "--dry-run"},
        {{"--help"}, 0, true, "--no-backup"},
        {{"--version"}, 0, true, "x3f-timefix-cli " X3F_VERSION "\n"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = runCli(scratch, c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name;
        const std::string &shown = c.onStandardOutput ? outcome.out : outcome.err;
        const std::string &quiet = c.onStandardOutput ? outcome.err : outcome.out;
        EXPECT_NE(shown.find(c.expected), std::string::npos) << name << ": " << shown;
        EXPECT_TRUE(quiet.empty()) << name << ": " << quiet;
    }
    // Nothing was treated.
    EXPECT_EQ(timeDigitsAt(photos / "good.X3F", timeOffset), "1199149999");
}

TEST(CliSignals, AStopSignalFinishesTheCurrentFileAndExitsWith130)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ScratchHome scratch;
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
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(30000));
        out += process.readAllStandardOutput().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), 130) << signal;

        // Every file is either corrected with its backup, or untouched with
        // none; nothing else is left in the folder.
        const std::vector<std::string> lines = messages(out);
        std::size_t corrected = 0;
        std::set<std::string> expectedEntries;
        for (const auto &[name, bytes] : original) {
            const fs::path file = scratch.photos() / name;
            expectedEntries.insert(name);
            if (testing::readBytes(file) == bytes) {
                EXPECT_EQ(countContaining(lines, file.string() + " "), 0u) << name;
                continue;
            }
            ++corrected;
            EXPECT_EQ(timeDigitsAt(file, timeOffset), correctedDigits) << name;
            expectedEntries.insert(file.stem().string() + ".old");
        }
        EXPECT_EQ(ScratchHome::entries(scratch.photos()), expectedEntries);
        EXPECT_GE(corrected, 3u);
        EXPECT_LT(corrected, static_cast<std::size_t>(count));
        EXPECT_EQ(countContaining(lines, " is being checked."), corrected);
        EXPECT_EQ(countContaining(lines, " was corrected."), corrected);
        EXPECT_EQ(countContaining(lines, "Conversion complete."), 0u);
        EXPECT_EQ(ScratchHome::entries(scratch.trashFiles()).size(), corrected);
    }
}

TEST_F(CliTest, ProgressIsShownOnlyWhenStandardErrorIsATerminal)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);

    QProcess process;
    prepare(process, scratch, {QStringLiteral("photos/good.X3F"), QStringLiteral("photos/same.X3F")});
    process.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    ::close(terminal);
    EXPECT_EQ(process.exitCode(), 0);

    std::string shown;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    EXPECT_NE(shown.find("1 of 2 files, 50% finished"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 of 2 files, 100% finished"), std::string::npos) << shown;
    // The log itself stays on standard output, free of progress.
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(countContaining(messages(out), "files,"), 0u);
    EXPECT_EQ(messages(out).size(), 7u) << out;
}

} // namespace
} // namespace x3f

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
