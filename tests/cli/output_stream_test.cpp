// Standard output that cannot be written: full, closed, or a pipe whose
// reader has gone. The program is run as a process with each.

#include "cli/output_stream.h"

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
using testing::ScratchHome;
using testing::X3FBuilder;
using testing::correctedDigits;
using testing::countContaining;
using testing::errors;
using testing::messages;
using testing::prepare;
using testing::timeDigitsAt;

TEST(OutputStream, RemembersTheFirstFailedWriteAndWritesNothingAfterIt)
{
    const int readerGone = testing::pipeWithoutReader();
    ASSERT_GE(readerGone, 0);
    struct Case {
        const char *name;
        std::FILE *file;
        int error;
    };
    const Case cases[] = {
        {"/dev/null", std::fopen("/dev/null", "w"), 0},
        {"/dev/full", std::fopen("/dev/full", "w"), ENOSPC},
        {"pipe without reader", ::fdopen(readerGone, "w"), EPIPE},
        {"read-only", std::fopen("/dev/null", "r"), EBADF},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.file, nullptr) << c.name;
        cli::OutputStream stream(c.file);
        EXPECT_EQ(stream.write(QStringLiteral("line\n")), c.error == 0) << c.name;
        EXPECT_EQ(stream.error(), c.error) << c.name;
        // The stream keeps the first error; a later write is not tried.
        EXPECT_EQ(stream.write(QStringLiteral("again\n")), c.error == 0) << c.name;
        EXPECT_EQ(stream.error(), c.error) << c.name;
        std::fclose(c.file);
    }
}

enum class Output { Full, Closed, ReaderGone };

struct RunOutcome {
    int exitCode = -1;
    bool crashed = true;
    std::string err;
};

// Runs the program with standard output as `output` says.
RunOutcome runWithOutput(const ScratchHome &scratch, const QStringList &arguments, Output output,
                  const QString &language = QStringLiteral("C.UTF-8"))
{
    const int writeEnd = output == Output::ReaderGone ? testing::pipeWithoutReader() : -1;
    QProcess process;
    prepare(process, scratch, arguments, language);
    process.setChildProcessModifier([output, writeEnd] {
        switch (output) {
        case Output::Full: {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, STDOUT_FILENO);
            ::close(full);
            break;
        }
        case Output::Closed:
            ::close(STDOUT_FILENO);
            break;
        case Output::ReaderGone:
            ::dup2(writeEnd, STDOUT_FILENO);
            break;
        }
    });
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    const bool finished = process.waitForFinished(60000);
    if (writeEnd >= 0)
        ::close(writeEnd);
    if (!finished)
        return {};
    return {process.exitCode(), process.exitStatus() != QProcess::NormalExit,
            process.readAllStandardError().toStdString()};
}

// A write error on standard output is said on standard error, and no file
// is started after it: the correction's first line fails, so no file is
// touched; the dry run stops after the file whose line failed. A pipe whose
// reader has gone is a stop request, not an error.
TEST_F(CliTest, StandardOutputThatCannotBeWrittenStopsTheRun)
{
    const std::string noSpace = "x3f-timefix-cli: write error: No space left on device\n";
    const std::string closed = "x3f-timefix-cli: write error: Bad file descriptor\n";
    const std::string stoppedBeforeAll =
        "0 files corrected, 0 already right, 0 without a usable Exif date, 0 could not be treated; stopped before 3 "
        "files.";
    const std::string dryRunStopped = "1 file would be corrected, 0 already right, 0 without a usable Exif date, 1 "
                                      "could not be treated; stopped before 1 file.";
    struct Case {
        QStringList arguments;
        Output output;
        int exitCode;
        std::string said;    // the write error, or empty for none
        std::string summary; // empty for none
    };
    const Case cases[] = {
        {{"--help"}, Output::Full, 1, noSpace, {}},
        {{"--version"}, Output::Full, 1, noSpace, {}},
        {{"photos"}, Output::Full, 1, noSpace, stoppedBeforeAll},
        {{"--dry-run", "photos"}, Output::Full, 1, noSpace, dryRunStopped},
        {{"--help"}, Output::Closed, 1, closed, {}},
        {{"-v"}, Output::Closed, 1, closed, {}},
        {{"photos"}, Output::Closed, 1, closed, stoppedBeforeAll},
        {{"--dry-run", "photos"}, Output::Closed, 1, closed, dryRunStopped},
        {{"photos"}, Output::ReaderGone, 141, {}, stoppedBeforeAll},
        {{"--dry-run", "photos"}, Output::ReaderGone, 141, {}, dryRunStopped},
        {{"--help"}, Output::ReaderGone, 141, {}, {}},
        // Quiet writes nothing to standard output, so nothing fails.
        {{"-q", "photos"}, Output::Full, 1, {}, "1 file corrected, 1 already right, 0 without a usable Exif date, 1 "
                                               "could not be treated."},
    };
    for (const Case &c : cases) {
        SetUp(); // the files as they were
        fs::remove(photos / "good.old");
        fs::remove_all(scratch.dataHome() / "Trash");
        std::map<std::string, std::vector<std::uint8_t>> before;
        for (const char *name : {"good.X3F", "same.X3F", "broken.X3F"})
            before[name] = testing::readBytes(photos / name);
        const RunOutcome run = runWithOutput(scratch, c.arguments, c.output);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString() + " with output " +
                                 std::to_string(static_cast<int>(c.output));
        EXPECT_FALSE(run.crashed) << name;
        EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err;
        // Said once, and only when it is an error; for the help or the
        // version, nothing else is said.
        const std::size_t said = run.err.find("x3f-timefix-cli: write error: ");
        EXPECT_EQ(said == std::string::npos, c.said.empty()) << name << ": " << run.err;
        if (!c.said.empty()) {
            EXPECT_EQ(run.err.substr(said, c.said.size()), c.said) << name << ": " << run.err;
            EXPECT_EQ(run.err.find("write error", said + c.said.size()), std::string::npos) << name << ": " << run.err;
        }
        if (c.summary.empty()) {
            EXPECT_EQ(run.err, c.said) << name;
        } else {
            EXPECT_EQ(errors(run.err).summary, c.summary) << name << ": " << run.err;
        }
        if (c.arguments.front() == QLatin1String("-q"))
            continue;
        for (const auto &[file, bytes] : before)
            EXPECT_EQ(testing::readBytes(photos / file), bytes) << name << ": " << file;
        EXPECT_FALSE(fs::exists(photos / "good.old")) << name;
    }
}


// The undo and the list of runs write to standard output too, and stop on it
// as a run does: the undo puts nothing back once its first line is lost.
TEST_F(CliTest, TheUndoAndTheListOfRunsStopOnAStandardOutputTheyCannotWrite)
{
    ASSERT_EQ(testing::runCli(scratch, {QStringLiteral("photos")}).exitCode, 1); // broken.X3F is not treated
    const std::vector<std::uint8_t> corrected = testing::readBytes(photos / "good.X3F");
    struct Case {
        const char *option;
        Output output;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {"--list-runs", Output::Full, 1, "x3f-timefix-cli: write error: No space left on device\n"},
        {"--list-runs", Output::Closed, 1, "x3f-timefix-cli: write error: Bad file descriptor\n"},
        {"--list-runs", Output::ReaderGone, 141, ""},
        {"--undo", Output::Full, 1, "x3f-timefix-cli: write error: No space left on device\n"},
        {"--undo", Output::Closed, 1, "x3f-timefix-cli: write error: Bad file descriptor\n"},
        {"--undo", Output::ReaderGone, 141, ""},
    };
    for (const Case &c : cases) {
        const RunOutcome run = runWithOutput(scratch, {QString::fromLatin1(c.option)}, c.output);
        const std::string name = std::string(c.option) + " with output " + std::to_string(static_cast<int>(c.output));
        EXPECT_FALSE(run.crashed) << name;
        EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with(c.said)) << name << ": " << run.err;
        EXPECT_EQ(run.err.find("write error") != std::string::npos, !c.said.empty()) << name << ": " << run.err;
        if (std::string(c.option) == "--undo") {
            EXPECT_EQ(errors(run.err).summary, "0 files put back, 0 left as they were.") << name << ": " << run.err;
        }
        EXPECT_EQ(testing::readBytes(photos / "good.X3F"), corrected) << name;
    }
}

TEST_F(CliTest, AWriteErrorIsSaidInTheUsersLanguage)
{
    const RunOutcome run = runWithOutput(scratch, {QStringLiteral("--help")}, Output::Full, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.starts_with("x3f-timefix-cli: 書き込みエラー: ")) << run.err;
}

// `x3f-timefix-cli photos | head -1`: the reader goes after the first line.
// The file being treated is finished, no other is started, the summary goes
// to standard error, and the status says why the run stopped.
TEST(CliReaderGone, AReaderThatGoesMidRunStopsItAsASignalWould)
{
    ScratchHome scratch;
    constexpr int count = 100;
    const testing::CorrectablePhotos photos = testing::writeCorrectablePhotos(scratch, count);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    QProcess process;
    prepare(process, scratch, {QStringLiteral("photos")});
    const int writeEnd = pipeFds[1];
    const int readEnd = pipeFds[0];
    process.setChildProcessModifier([writeEnd, readEnd] {
        ::dup2(writeEnd, STDOUT_FILENO);
        ::close(readEnd);
    });
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    ::close(writeEnd);
    // The first line, as head -1 reads it; then the reader goes while the
    // run is held, so that it meets the closed pipe mid-run.
    std::string first;
    for (char c; first.find('\n') == std::string::npos && ::read(readEnd, &c, 1) == 1;)
        first += c;
    const auto pid = static_cast<pid_t>(process.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ::close(readEnd);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(messages(first), std::vector<std::string>{"Conversion started."});
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 141);
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(err.find("write error"), std::string::npos) << err;
    EXPECT_NE(errors(err).summary.find(" could not be treated; stopped before "), std::string::npos) << err;

    EXPECT_LT(testing::correctedOrUntouched(scratch, photos).size(), static_cast<std::size_t>(count));
}

} // namespace
} // namespace x3f
