// The dry run, as a process.

#include "cli/dry_run.h"

#include "tests/cli/cli_process.h"
#include "tests/support/other_user.h"

#include <gtest/gtest.h>


#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::CliTest;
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

TEST(WouldCorrectLine, ShowsThePathEscapedAndAsItIs)
{
    Inspection found;
    found.result = ConversionResult::Converted;
    found.currentValue = "1199149999";
    found.patch = TimePatch{0, 1199145600, "1199145600"};
    // "%1" in a name must not take the place of an argument.
    EXPECT_EQ(cli::wouldCorrectLine(QStringLiteral("/p/IMG%1\n%2.X3F"), found).toStdString(),
              "/p/IMG%1\\n%2.X3F would be corrected: TIME 1199149999 (2008-01-01 01:13:19 UTC) becomes 1199145600 "
              "(2008-01-01 00:00:00 UTC).");
}

} // namespace
} // namespace x3f
