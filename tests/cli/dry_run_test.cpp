// The dry run, as a process.

#include "cli/dry_run.h"

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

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
        file("same.X3F") + " needs no correction, or has no usable Exif date.",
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
