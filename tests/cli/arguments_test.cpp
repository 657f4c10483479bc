// The command line's arguments: help, version and usage errors.

#include "cli/arguments.h"

#include "cli/exit_status.h"

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <string>

namespace x3f {
namespace {

using testing::CliTest;
using testing::Outcome;
using testing::errors;
using testing::runCli;
using testing::timeDigitsAt;
using testing::usageLine;

// Runs the program itself once for each row and checks its exit code and both output streams. Help
// and version go to standard output with status 0, usage errors to standard error with status 2.
// The photo named in many rows must keep its TIME, which the last check reads back from the file.
TEST_F(CliTest, HelpVersionAndUsageErrors)
{
    // The expected text is a part to be found, not the whole output. That is why --help can stand
    // in many rows, each looking for one passage, and why a new sentence in the help breaks none
    // of them.
    struct Case {
        QStringList arguments;
        int exitCode;
        bool onStandardOutput;
        std::string expected;
    };
    // Unknown options are named as the parser understood them. In -qx the q is a known option, so
    // only -x is reported; --bogus=1 is reported without its value; and two unknown options in one
    // command share a single message in the plural. Texts that begin with a line break also pin
    // the passage to the start of a line, as with the exit statuses 130 and 141.
    const Case cases[] = {
        {{}, 2, false, "x3f-timefix-cli: No PATH given.\n" + usageLine + "\n"},
        // Each unknown option named as it was typed.
        {{"--frobnicate", "photos/good.X3F"}, 2, false, "x3f-timefix-cli: Unknown option '--frobnicate'.\n" + usageLine},
        {{"-x", "photos/good.X3F"}, 2, false, "x3f-timefix-cli: Unknown option '-x'.\n" + usageLine},
        {{"-qx", "photos/good.X3F"}, 2, false, "x3f-timefix-cli: Unknown option '-x'.\n" + usageLine},
        {{"--bogus=1", "-y", "photos/good.X3F"}, 2, false, "x3f-timefix-cli: Unknown options: --bogus, -y.\n" + usageLine},
        {{"--help-all"}, 2, false, "x3f-timefix-cli: Unknown option '--help-all'.\n" + usageLine},
        {{"--quiet=3", "photos/good.X3F"}, 2, false, "x3f-timefix-cli: Unexpected value after '--quiet'.\n" + usageLine},
        {{"--undo", "--json"}, 2, false, "x3f-timefix-cli: --undo takes no PATH, and no option but --quiet.\n"},
        {{"--list-runs", "photos"}, 2, false, "x3f-timefix-cli: --list-runs takes no PATH, and no option but --quiet and --json.\n"},
        {{"--help"}, 0, true, "\n  --json           Write one JSON object a line on standard output for each\n"},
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
        // The GNU form, with the copyright line as LICENSE has it.
        {{"--version"}, 0, true,
         "x3f-timefix-cli " X3F_VERSION "\nCopyright (C) 2026 The X3F Time Fix developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n"},
        {{"-v"}, 0, true, "x3f-timefix-cli " X3F_VERSION "\nCopyright (C) "},
        {{"--help"}, 0, true, "-v, --version"},
        {{"--help"}, 0, true, "  Show version information.\n"},
        {{"--help"}, 0, true, "| head"},
        {{"--help"}, 0, true, "\n  141 "},
        {{"--undo=2026-12-18T225609.123456Z", "--undo=2026-12-19T101010.000000Z"}, 2, false,
         "x3f-timefix-cli: --undo undoes one run: give it once.\n" + usageLine},
        {{"--undo="}, 2, false,
         "x3f-timefix-cli: --undo=RUN needs the name of a run (see --list-runs); --undo alone undoes the newest.\n"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = runCli(scratch, c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << name;
        // Picks the stream that should hold the text and the one that should hold nothing. Both
        // are references into outcome, so they are valid only within this pass.
        const std::string &shown = c.onStandardOutput ? outcome.out : outcome.err;
        const std::string &quiet = c.onStandardOutput ? outcome.err : outcome.out;
        EXPECT_NE(shown.find(c.expected), std::string::npos) << name << ": " << shown;
        // The other stream must be completely empty: an error message on standard output would end
        // up in whatever the user pipes the output to.
        EXPECT_TRUE(quiet.empty()) << name << ": " << quiet;
    }
    // Nothing was treated.
    EXPECT_EQ(timeDigitsAt(photos / "good.X3F", timeOffset), "1199149999");
}


// Builds the decoded list that parseArguments() takes beside the raw one. Only this list starts
// with the program name, so the argument at index 0 of the given ones is at index 1 here. Decoding
// can lose bytes that are not valid in the locale's encoding, which is why the raw arguments are
// handed over as well.
QStringList withProgramName(const std::vector<std::string> &given)
{
    QStringList arguments{QStringLiteral("x3f-timefix-cli")};
    for (const std::string &argument : given)
        arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

// Calls parseArguments() directly, without starting a process. It returns either a Request to
// carry out or an Answer to print before the program ends, and each row says which of the two is
// due.
TEST(ParseArguments, GivesTheRunOrTheAnswerThatEndsTheProgram)
{
    struct Case {
        std::vector<std::string> given;
        // When this is set, the two members below are not looked at; when it is not, they describe
        // the expected answer.
        std::optional<cli::Request> request; // or else an answer
        int exitStatus = 0;
        bool onStandardOutput = false;
    };
    using R = cli::Request;
    // The values of a Request stand in the order backup, dryRun, quiet, preserveTime, paths,
    // action, run, json. The first is on unless --no-backup is given, so {"--no-backup", "a.X3F",
    // "b"} starts with false where the other requests start with true. Rows that end before json
    // expect it to be off. The named statuses are the numbers the process test sees: UsageError is
    // 2 and EveryFileSettled is 0.
    const Case cases[] = {
        {{"a.X3F"}, R{true, false, false, false, {"a.X3F"}, R::Action::Correct, ""}},
        {{"--no-backup", "a.X3F", "b"}, R{false, false, false, false, {"a.X3F", "b"}, R::Action::Correct, ""}},
        {{"--dry-run", "a.X3F"}, R{true, true, false, false, {"a.X3F"}, R::Action::Correct, ""}},
        {{"-q", "a.X3F"}, R{true, false, true, false, {"a.X3F"}, R::Action::Correct, ""}},
        {{"--quiet", "--preserve-time", "a.X3F"}, R{true, false, true, true, {"a.X3F"}, R::Action::Correct, ""}},
        // After "--", what reads as an option is a name.
        {{"--", "--dry-run"}, R{true, false, false, false, {"--dry-run"}, R::Action::Correct, ""}},
        {{}, std::nullopt, cli::UsageError, false},
        {{"-q"}, std::nullopt, cli::UsageError, false},
        {{"--frobnicate", "a.X3F"}, std::nullopt, cli::UsageError, false},
        {{"--help", "a.X3F"}, std::nullopt, cli::EveryFileSettled, true},
        {{"-v"}, std::nullopt, cli::EveryFileSettled, true},
        // An undo names a run, or none for the newest; it takes no PATH.
        {{"--undo"}, R{true, false, false, false, {}, R::Action::Undo, ""}},
        {{"--undo=2026-12-18T225609.123456Z"},
         R{true, false, false, false, {}, R::Action::Undo, "2026-12-18T225609.123456Z"}},
        {{"-q", "--undo"}, R{true, false, true, false, {}, R::Action::Undo, ""}},
        {{"--list-runs"}, R{true, false, false, false, {}, R::Action::ListRuns, ""}},
        {{"--list-runs", "--json"}, R{true, false, false, false, {}, R::Action::ListRuns, "", true}},
        {{"--json", "--dry-run", "a.X3F"}, R{true, true, false, false, {"a.X3F"}, R::Action::Correct, "", true}},
        {{"--undo", "--json"}, std::nullopt, cli::UsageError, false},
        {{"--", "--undo=x"}, R{true, false, false, false, {"--undo=x"}, R::Action::Correct, ""}},
        {{"--undo", "a.X3F"}, std::nullopt, cli::UsageError, false},
        {{"--undo=x", "a.X3F"}, std::nullopt, cli::UsageError, false},
        {{"--undo", "--dry-run"}, std::nullopt, cli::UsageError, false},
        {{"--undo", "--no-backup"}, std::nullopt, cli::UsageError, false},
        {{"--list-runs", "a.X3F"}, std::nullopt, cli::UsageError, false},
        {{"--undo", "--list-runs"}, std::nullopt, cli::UsageError, false},
        // One run at a time, and a name that is there.
        {{"--undo=a", "--undo=b"}, std::nullopt, cli::UsageError, false},
        {{"--undo", "--undo=a"}, std::nullopt, cli::UsageError, false},
        {{"--undo=a", "-q", "--undo"}, std::nullopt, cli::UsageError, false},
        {{"--undo", "--undo"}, std::nullopt, cli::UsageError, false},
        {{"--undo="}, std::nullopt, cli::UsageError, false},
        {{"-q", "--", "--undo=", "--undo"}, R{true, false, true, false, {"--undo=", "--undo"}, R::Action::Correct, ""}},
    };
    for (const Case &c : cases) {
        // Joins the arguments into a label, so that a failed check in this long table tells which
        // row it belongs to.
        std::string name;
        for (const std::string &g : c.given)
            name += g + " ";
        // Both forms of the same arguments go in, and they must match item for item apart from the
        // program name.
        const auto parsed = cli::parseArguments(withProgramName(c.given), c.given);
        if (c.request) {
            // get_if() gives null when the result holds the other alternative. The ASSERT_NE stops
            // the test there, before the pointer is used.
            const auto *request = std::get_if<cli::Request>(&parsed);
            ASSERT_NE(request, nullptr) << name;
            EXPECT_EQ(request->backup, c.request->backup) << name;
            EXPECT_EQ(request->dryRun, c.request->dryRun) << name;
            EXPECT_EQ(request->quiet, c.request->quiet) << name;
            EXPECT_EQ(request->preserveTime, c.request->preserveTime) << name;
            EXPECT_EQ(request->paths, c.request->paths) << name;
            EXPECT_EQ(request->action, c.request->action) << name;
            EXPECT_EQ(request->run, c.request->run) << name;
            EXPECT_EQ(request->json, c.request->json) << name;
            // A request has been checked in full, and there is no answer to look at.
            continue;
        }
        const auto *answer = std::get_if<cli::Answer>(&parsed);
        ASSERT_NE(answer, nullptr) << name;
        EXPECT_EQ(answer->exitStatus, c.exitStatus) << name;
        EXPECT_EQ(answer->onStandardOutput, c.onStandardOutput) << name;
        // Only that there is some text: the wording of help and errors is checked on the real
        // output in HelpVersionAndUsageErrors.
        EXPECT_FALSE(answer->text.isEmpty()) << name;
    }
}

// Names that are not UTF-8 read alike once decoded (each byte that is not
// becomes U+FFFD); each path must still be the bytes it was given as, or
// the run would treat one file twice and the other not at all.
TEST(ParseArguments, EachPathKeepsTheBytesItWasGivenAs)
{
    // The bytes ff and fe are never valid in UTF-8, so all three names decode to the same text
    // there and cannot be told apart by it. The options between them shift the positions: the
    // paths are items 1, 3 and 4 of the given arguments but 0, 1 and 2 of the result, so a path's
    // place in the result is no index into what was given.
    const std::vector<std::string> given{"-q", "a\xff.X3F", "--no-backup", "a\xfe.X3F", "a\xff.X3F"};
    const auto parsed = cli::parseArguments(withProgramName(given), given);
    const auto *request = std::get_if<cli::Request>(&parsed);
    ASSERT_NE(request, nullptr);
    // The name given twice is kept twice and in its place, since parsing does not remove
    // duplicates.
    EXPECT_EQ(request->paths, (std::vector<std::string>{"a\xff.X3F", "a\xfe.X3F", "a\xff.X3F"}));
    // The option between two paths still takes effect and is not taken for a name.
    EXPECT_FALSE(request->backup);
}

} // namespace
} // namespace x3f
