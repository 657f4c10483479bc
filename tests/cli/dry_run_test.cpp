// The dry run, as a process.

#include "cli/dry_run.h"

#include "tests/cli/cli_process.h"
#include "tests/support/other_user.h"

#include <gtest/gtest.h>


#include <unistd.h>

#include <filesystem>
#include <map>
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
using testing::errors;
using testing::messages;
using testing::runCli;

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
        file("good.X3F") + change,
        file("same.X3F") + " needs no correction, or has no usable Exif date." + testing::alreadyRightCause,
        file("same.X3F") + " was left unchanged.",
    };
    EXPECT_EQ(messages(outcome.out), expected);
    const std::vector<std::string> failed{
        file("broken.X3F") +
            " could not be read as an X3F file, or could not be written. (the file is cut short: it ends inside the "
            "X3F header)",
        file("broken.X3F") + " was left unchanged.",
    };
    EXPECT_EQ(errors(outcome.err).failures, failed);

    std::map<std::string, std::vector<std::uint8_t>> after;
    for (const auto &entry : fs::directory_iterator(photos))
        after[entry.path().filename().string()] = testing::readBytes(entry.path());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
}

// A file the run could not write back is no file it would correct: the dry
// run says what the run would, for the user who runs (run as another user,
// since root may write anything): a folder they may not write in, a file of
// another's they may only read.
TEST_F(CliTest, ADryRunSaysWhatTheRunCouldNotWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    const fs::path folder = scratch.root() / "theirs";
    fs::create_directories(folder);
    X3FBuilder::needingCorrection().write(folder / "IMG0003.X3F");
    X3FBuilder::needingCorrection().write(folder / "IMG0004.X3F");
    ASSERT_EQ(::chown((folder / "IMG0003.X3F").c_str(), testing::otherUser, testing::otherGroup), 0);
    fs::permissions(folder / "IMG0004.X3F", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::others_read);
    // The folder itself stays root's, 0755.

    const Outcome outcome = testing::runCliAsOtherUser(scratch, {QStringLiteral("--dry-run"), QStringLiteral("theirs")});
    const std::string &err = outcome.err;
    EXPECT_EQ(outcome.exitCode, 1) << err;
    EXPECT_EQ(messages(outcome.out), std::vector<std::string>{}) << "nothing would be corrected";
    const std::string mine = (folder / "IMG0003.X3F").string(), roots = (folder / "IMG0004.X3F").string();
    const std::vector<std::string> failed{
        mine + " could not be backed up or moved to the Trash. (the folder is not writable)",
        mine + " was left unchanged.",
        roots + " is read-only. (permission denied while opening the file)",
        roots + " was left unchanged.",
    };
    EXPECT_EQ(errors(err).failures, failed) << err;
}

// A file without a usable Exif date is counted apart from one already
// right, by the dry run and by the run, and named even by a quiet one.
TEST_F(CliTest, TheSummaryCountsFilesWithoutAUsableExifDateApart)
{
    X3FBuilder noDate;
    noDate.exifDate.reset();
    noDate.write(photos / "no-date.X3F");
    fs::remove(photos / "broken.X3F");
    const Outcome dryRun = runCli(scratch, {QStringLiteral("--dry-run"), QStringLiteral("photos")});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err;
    EXPECT_EQ(errors(dryRun.err).summary,
              "1 file would be corrected, 1 already right, 1 without a usable Exif date, 0 could not be treated.");
    // Quiet still names the file the count stands for.
    const Outcome quietDryRun =
        runCli(scratch, {QStringLiteral("-q"), QStringLiteral("--dry-run"), QStringLiteral("photos")});
    const std::vector<std::string> noDateLines{
        (photos / "no-date.X3F").string() +
            " needs no correction, or has no usable Exif date. (no Exif date (DateTimeDigitized) in the preview)",
        (photos / "no-date.X3F").string() + " was left unchanged."};
    EXPECT_EQ(messages(quietDryRun.out), noDateLines);
    EXPECT_EQ(errors(quietDryRun.err).summary, errors(dryRun.err).summary);
    const Outcome run = runCli(scratch, {QStringLiteral("-q"), QStringLiteral("photos")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(messages(run.out), noDateLines);
    EXPECT_EQ(errors(run.err).summary,
              "1 file corrected, 1 already right, 1 without a usable Exif date, 0 could not be treated.");
}

// The files of the Quattro cameras keep no TIME: a folder of them is
// settled, each left as it is and said to need no correction, and the
// summary counts them apart.
TEST_F(CliTest, AFolderOfQuattroFilesNeedsNoCorrectionAndExitsZero)
{
    const fs::path folder = scratch.root() / "quattro";
    fs::create_directories(folder);
    X3FBuilder::ofGeneration(0x00040001, true).write(folder / "DP2Q0001.X3F");
    X3FBuilder::ofGeneration(0x00040002, false).write(folder / "SDIM0001.X3F");
    const std::vector<std::uint8_t> dp = testing::readBytes(folder / "DP2Q0001.X3F");
    const std::vector<std::uint8_t> sd = testing::readBytes(folder / "SDIM0001.X3F");
    const std::string why = " needs no correction, or has no usable Exif date. (this file has no TIME property to "
                            "correct; files of X3F 4.x cameras carry none)";
    const std::string dpPath = (folder / "DP2Q0001.X3F").string(), sdPath = (folder / "SDIM0001.X3F").string();
    const std::vector<std::string> lines{dpPath + why, dpPath + " was left unchanged.", sdPath + why,
                                         sdPath + " was left unchanged."};
    struct Case {
        QStringList options;
        bool named;
        const char *summary;
    };
    const Case cases[] = {
        {{}, true,
         "0 files corrected, 0 already right, 0 without a usable Exif date, 2 with no TIME to correct, 0 could not "
         "be treated."},
        {{QStringLiteral("--dry-run")}, true,
         "0 files would be corrected, 0 already right, 0 without a usable Exif date, 2 with no TIME to correct, 0 "
         "could not be treated."},
        // As files already right are: nothing for the photographer to do.
        {{QStringLiteral("-q")}, false,
         "0 files corrected, 0 already right, 0 without a usable Exif date, 2 with no TIME to correct, 0 could not "
         "be treated."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = runCli(scratch, c.options + QStringList{QStringLiteral("quattro")});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        std::vector<std::string> said;
        for (const std::string &message : messages(outcome.out))
            if (message.starts_with(folder.string()) && !message.ends_with(" is being checked."))
                said.push_back(message);
        EXPECT_EQ(said, c.named ? lines : std::vector<std::string>{});
        const Errors err = errors(outcome.err);
        EXPECT_EQ(err.failures, std::vector<std::string>{}) << outcome.err;
        EXPECT_EQ(err.summary, c.summary);
        EXPECT_EQ(testing::readBytes(folder / "DP2Q0001.X3F"), dp);
        EXPECT_EQ(testing::readBytes(folder / "SDIM0001.X3F"), sd);
        EXPECT_EQ(ScratchHome::entries(folder), (std::set<std::string>{"DP2Q0001.X3F", "SDIM0001.X3F"}));
        EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
    }
}

// With the backup's name taken the run makes no backup and writes nothing
// for it, so a folder the user may not write stops the run at the corrected
// copy, after the TIME value's check: the dry run predicts the same.
TEST_F(CliTest, ADryRunBesideATakenBackupNameFailsWhereTheRunFails)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    const fs::path folder = scratch.root() / "theirs";
    fs::create_directories(folder);
    X3FBuilder::needingCorrection().write(folder / "IMG0005.X3F");
    X3FBuilder::withTime(u"123456789").write(folder / "IMG0006.X3F");
    for (const char *name : {"IMG0005", "IMG0006"}) {
        const fs::path photo = folder / (std::string(name) + ".X3F");
        ASSERT_EQ(::chown(photo.c_str(), testing::otherUser, testing::otherGroup), 0);
        testing::writeBytes(folder / (std::string(name) + ".old"), {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    }
    // The folder itself stays root's, 0755.
    std::map<std::string, std::vector<std::uint8_t>> before;
    for (const auto &entry : fs::directory_iterator(folder))
        before[entry.path().filename().string()] = testing::readBytes(entry.path());

    // Each failure's first line up to its cause, which the run tells from
    // the system's refusal and the dry run from its question.
    const auto results = [](const Outcome &outcome) {
        std::vector<std::string> lines = errors(outcome.err).failures;
        for (std::string &line : lines)
            line = line.substr(0, line.find(" ("));
        return lines;
    };
    const Outcome predicted = testing::runCliAsOtherUser(scratch, {QStringLiteral("--dry-run"), QStringLiteral("theirs")});
    const Outcome run = testing::runCliAsOtherUser(scratch, {QStringLiteral("theirs")});
    EXPECT_EQ(predicted.exitCode, 1) << predicted.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string corrected = (folder / "IMG0005.X3F").string(), malformed = (folder / "IMG0006.X3F").string();
    const std::vector<std::string> expected{
        corrected + " could not be read as an X3F file, or could not be written.",
        corrected + " was left unchanged.",
        malformed + " could not be read as an X3F file, or could not be written.",
        malformed + " was left unchanged.",
    };
    EXPECT_EQ(results(predicted), expected) << predicted.err;
    EXPECT_EQ(results(run), expected) << run.err;
    EXPECT_NE(errors(predicted.err).failures.at(2).find("(the TIME value is not ten characters)"), std::string::npos);

    std::map<std::string, std::vector<std::uint8_t>> after;
    for (const auto &entry : fs::directory_iterator(folder))
        after[entry.path().filename().string()] = testing::readBytes(entry.path());
    EXPECT_EQ(after, before);
}

TEST(WouldCorrectLine, ShowsThePathEscapedAndAsItIs)
{
    ConversionOutcome found;
    found.result = ConversionResult::Corrected;
    found.currentValue = "1199149999";
    found.patch = TimePatch{0, 1199145600, "1199145600"};
    // "%1" in a name must not take the place of an argument.
    EXPECT_EQ(cli::wouldCorrectLine(QStringLiteral("/p/IMG%1\n%2.X3F"), found).toStdString(),
              "/p/IMG%1\\n%2.X3F would be corrected: TIME 1199149999 (2008-01-01 01:13:19 UTC) becomes 1199145600 "
              "(2008-01-01 00:00:00 UTC).");
}

} // namespace
} // namespace x3f
