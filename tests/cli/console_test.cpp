// Where the lines go and how paths and progress are shown, as a process.

#include "cli/console.h"

#include "tests/cli/cli_process.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::CliTest;
using testing::Errors;
using testing::Outcome;
using testing::X3FBuilder;
using testing::correctedDigits;
using testing::countContaining;
using testing::errors;
using testing::messages;
using testing::prepare;
using testing::runCli;
using testing::timeDigitsAt;

// The log stays whole on standard output, but for the lines about files that
// were not treated: those go to standard error, with what caused them, so
// that a run whose log is redirected still shows its failures.
TEST_F(CliTest, AFailedFilesLinesGoToStandardErrorWithTheirCause)
{
    const auto changed = [](auto change) {
        X3FBuilder b = X3FBuilder::needingCorrection();
        change(b);
        return b.build().bytes;
    };
    const auto text = [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
    std::vector<std::uint8_t> cutBeforeDirectory = X3FBuilder::needingCorrection().build().bytes;
    cutBeforeDirectory.resize(X3FBuilder::needingCorrection().build().layout.directoryOffset);
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::string cause;
        bool backupKept = false; // made before the failure, and said to be there
    };
    const Case cases[] = {
        {"no PROP entry", changed([](X3FBuilder &b) { b.withPropEntry = false; }),
         "no PROP entry in the section directory"},
        {"no properties", changed([](X3FBuilder &b) { b.properties.clear(); }), "no property list"},
        {"no TIME", changed([](X3FBuilder &b) { b.properties = {{u"CAMMANUF", u"SIGMA"}}; }), "no TIME property"},
        {"no Exif pointer", changed([](X3FBuilder &b) { b.withExifPointer = false; }),
         "no Exif IFD pointer in the preview"},
        {"date that does not exist", changed([](X3FBuilder &b) { b.exifDate = "2008:02:30 00:00:00"; }),
         "the Exif date is not a date"},
        {"nine-digit TIME", X3FBuilder::withTime(u"123456789").build().bytes, "the TIME value is not ten characters",
         true},
        // What is not an X3F file, or no longer a whole one, is said to be so.
        {"a JPEG renamed", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9},
         "not an X3F file: it does not begin with the X3F signature FOVb"},
        {"a text file", text("Sunday: 24 shots, card 2\n"),
         "not an X3F file: it does not begin with the X3F signature FOVb"},
        {"two bytes", text("hi"), "not an X3F file: it does not begin with the X3F signature FOVb"},
        {"empty", {}, "the file is empty"},
        {"the signature alone", text("FOVb"), "the file is cut short: it ends inside the X3F header"},
        {"cut before the directory", cutBeforeDirectory,
         "no section directory: the X3F file may be cut short or damaged"},
    };
    for (const bool dryRun : {false, true}) {
        for (const Case &c : cases) {
            const fs::path file = photos / "bad.X3F";
            testing::writeBytes(file, c.bytes);
            const std::vector<std::uint8_t> before = testing::readBytes(file);
            QStringList arguments{QStringLiteral("photos/bad.X3F"), QStringLiteral("photos/good.X3F")};
            if (dryRun)
                arguments.prepend(QStringLiteral("--dry-run"));
            const Outcome outcome = runCli(scratch, arguments);
            const std::string name = std::string(c.name) + (dryRun ? " (dry run)" : "");
            EXPECT_EQ(outcome.exitCode, 1) << name;
            const std::string kept = c.backupKept && !dryRun ? "; the backup bad.old was kept" : "";
            const std::vector<std::string> expected{
                file.string() + " could not be read as an X3F file, or could not be written. (" + c.cause + kept + ")",
                file.string() + " was left unchanged."};
            const Errors err = errors(outcome.err);
            EXPECT_EQ(err.failures, expected) << name;
            EXPECT_EQ(err.summary, dryRun ? "1 file would be corrected, 0 already right, 0 without a usable Exif "
                                            "date, 1 could not be treated."
                                          : "1 file corrected, 0 already right, 0 without a usable Exif date, 1 "
                                            "could not be treated.")
                << name;
            // Standard output has only the start of the failed file, and the
            // good file's lines, its old and new TIME among them.
            const std::vector<std::string> out = messages(outcome.out);
            EXPECT_EQ(countContaining(out, file.string()), dryRun ? 0u : 1u) << name << ": " << outcome.out;
            EXPECT_EQ(countContaining(out, "good.X3F"), dryRun ? 1u : 3u) << name << ": " << outcome.out;
            EXPECT_EQ(testing::readBytes(file), before) << name;
            SetUp();
        }
    }
}

TEST_F(CliTest, QuietShowsOnlyTheFailuresAndTheSummary)
{
    X3FBuilder::needingCorrection().write(photos / "second.X3F");
    const Outcome outcome = runCli(scratch, {QStringLiteral("-q"), QStringLiteral("photos"),
                                             QStringLiteral("photos/notes.txt")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    const Errors err = errors(outcome.err);
    const std::vector<std::string> expected{
        (photos / "notes.txt").string() + " is not an X3F file or a folder, and is not treated.",
        (photos / "broken.X3F").string() +
            " could not be read as an X3F file, or could not be written. (the file is cut short: it ends inside "
            "the X3F header)",
        (photos / "broken.X3F").string() + " was left unchanged."};
    EXPECT_EQ(err.failures, expected);
    EXPECT_EQ(err.summary, "2 files corrected, 1 already right, 0 without a usable Exif date, 2 could "
                           "not be treated.");
    // Quiet is about the output only.
    EXPECT_EQ(timeDigitsAt(photos / "second.X3F", timeOffset), correctedDigits);
}

// A name may hold any byte but '/' and NUL. Shown as it is, a line feed in
// it would print a line of its own that could pass for the program's.
TEST_F(CliTest, ControlCharactersInNamesAreShownEscaped)
{
    // With the one unreadable file gone, the run can end with exit code 0.
    fs::remove(photos / "broken.X3F");
    struct Case {
        std::string name;
        std::string shown;
    };
    // U+0085 is a control character of two bytes in UTF-8, C2 85, and each byte is shown in
    // hexadecimal. A backslash is doubled, so that a name that really holds a backslash and an "n"
    // differs from one with a line feed. Printable characters outside ASCII stay as they are.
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
    // A raw line feed would cut a log line in two, and messages would mark the second piece as
    // unstamped.
    EXPECT_EQ(countContaining(lines, "unstamped"), 0u) << outcome.out;
    for (const Case &c : cases) {
        EXPECT_EQ(countContaining(lines, (photos / c.shown).string() + " was corrected."), 1u) << c.shown;
        // The file is looked up by its real name: escaping must affect the display only.
        EXPECT_EQ(timeDigitsAt(photos / c.name, timeOffset), correctedDigits) << c.shown;
    }
    // The one more is the fixture's good.X3F.
    EXPECT_EQ(countContaining(lines, " was corrected."), std::size(cases) + 1);
}

// A terminal that TERM says is dumb, or none that it names, cannot be
// trusted with cursor motion: it gets no progress line. The others get one
// drawn with carriage returns and spaces alone.
TEST_F(CliTest, ProgressIsShownOnlyWhenStandardErrorIsATerminal)
{
    struct Case {
        std::optional<QString> term; // unset when empty
        bool progress;
    };
    const Case cases[] = {
        {QStringLiteral("xterm"), true},
        {QStringLiteral("vt100"), true},
        {QStringLiteral("dumb"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const Case &c : cases) {
        const std::string name = c.term ? "TERM=" + c.term->toStdString() : "TERM unset";
        SetUp(); // the files as they were
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);

        QProcess process;
        prepare(process, scratch, {QStringLiteral("photos/good.X3F"), QStringLiteral("photos/same.X3F")});
        QProcessEnvironment environment = process.processEnvironment();
        if (c.term)
            environment.insert(QStringLiteral("TERM"), *c.term);
        else
            environment.remove(QStringLiteral("TERM"));
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
        process.start();
        ASSERT_TRUE(process.waitForFinished(60000));
        ::close(terminal);
        EXPECT_EQ(process.exitCode(), 0) << name;

        std::string shown;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(n));
        ::close(master);
        EXPECT_EQ(shown.find("1 of 2 files, 50% finished") != std::string::npos, c.progress) << name << ": " << shown;
        EXPECT_EQ(shown.find("2 of 2 files, 100% finished") != std::string::npos, c.progress) << name << ": " << shown;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << name << ": " << shown;
        EXPECT_NE(shown.find("could not be treated."), std::string::npos) << name << ": " << shown;
        // The log itself stays on standard output, free of progress.
        const std::string out = process.readAllStandardOutput().toStdString();
        EXPECT_EQ(countContaining(messages(out), "files,"), 0u) << name;
        EXPECT_EQ(messages(out).size(), 8u) << name << ": " << out;
        fs::remove_all(scratch.dataHome() / "Trash");
        fs::remove(photos / "good.old");
    }
}

// A card of small files is treated faster than a terminal needs telling:
// the progress line is drawn at most ten times a second, and its last
// count once more at the end.
TEST_F(CliTest, TheProgressLineIsDrawnAtMostTenTimesASecond)
{
    fs::remove(photos / "broken.X3F");
    testing::writeCorrectablePhotos(scratch, 200); // and good.X3F and same.X3F
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    QProcess process;
    prepare(process, scratch, {QStringLiteral("--no-backup"), QStringLiteral("photos")});
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    std::string shown;
    char buffer[4096];
    const auto started = std::chrono::steady_clock::now();
    process.start();
    // Read as it comes, so that a full terminal never holds the run up.
    bool finished = false;
    while (!finished) {
        finished = process.waitForFinished(10) || process.state() == QProcess::NotRunning;
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(n));
        ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::close(terminal);
    ::close(master);
    EXPECT_EQ(process.exitCode(), 0) << shown;

    std::size_t draws = 0;
    for (std::size_t at = 0; (at = shown.find(" of 202 files, ", at)) != std::string::npos; ++at)
        ++draws;
    EXPECT_GE(draws, 2u) << shown;
    EXPECT_LE(double(draws), seconds * 10 + 2) << draws << " draws in " << seconds << " s";
    EXPECT_NE(shown.find("\r202 of 202 files, 100% finished\r\n"), std::string::npos) << shown;
}

// A stream in memory, read back as text with each log line's timestamp
// replaced by "<t>".
class MemoryStream {
public:
    MemoryStream() : _file(::open_memstream(&_buffer, &_size)) {}
    ~MemoryStream()
    {
        // The order matters: the stream may write to the buffer until it is closed, and only then
        // is the buffer the owner's to free.
        std::fclose(_file);
        std::free(_buffer);
    }
    // A copy would close the same file and free the same buffer a second time.
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    cli::OutputStream &stream() { return _stream; }
    std::string text()
    {
        // open_memstream brings _buffer and _size up to date only on a flush or a close, and a
        // later write may move the buffer. So the text is flushed first and returned as a copy.
        std::fflush(_file);
        static const QRegularExpression stamp(QStringLiteral(R"(\d{4}/\d\d/\d\d/ \d\d:\d\d:\d\d > )"));
        return QString::fromUtf8(_buffer, static_cast<qsizetype>(_size))
            .replace(stamp, QStringLiteral("<t> "))
            .toStdString();
    }

private:
    // The order of these members matters: _buffer and _size are initialised before the constructor
    // hands their addresses to open_memstream, and _stream comes last because it is built from
    // _file.
    char *_buffer = nullptr;
    std::size_t _size = 0;
    std::FILE *_file;
    cli::OutputStream _stream{_file};
};

// On a terminal the progress line sits below the log: it is cleared before
// each line and drawn again after it, and ended before the summary, so that
// no line is written over or into it.
TEST(Console, TheProgressLineIsClearedAroundEachLineAndEndedBeforeTheSummary)
{
    struct Case {
        bool showProgress;
        std::string err;
    };
    const std::string failed = "<t> /p/b.X3F cannot be read.\n<t> /p/b.X3F was left unchanged.\n";
    const std::string summary =
        "1 file corrected, 0 already right, 0 without a usable Exif date, 1 could not be treated.\n";
    // Cleared with spaces, which any terminal can show: no escape sequence.
    const std::string half = "1 of 2 files, 50% finished";
    const std::string clear = "\r" + std::string(half.size(), ' ') + "\r";
    const Case cases[] = {
        // Drawn again at most ten times a second (these calls take far less
        // than a tenth), and once more, its last count, before the summary.
        {true, "\r" + half + clear + failed + "\r2 of 2 files, 100% finished\n" + summary},
        {false, failed + summary},
    };
    for (const Case &c : cases) {
        MemoryStream out;
        MemoryStream err;
        cli::Console console({.quiet = false, .dryRun = false, .total = 2, .showProgress = c.showProgress,
                              .outputOnTerminal = true},
                             out.stream(), err.stream());
        console.logLine(QStringLiteral("Conversion started."));
        console.result(QStringLiteral("/p/a.X3F"), ConversionResult::Corrected);
        console.progress(50);
        console.logLine(QStringLiteral("between"));
        console.result(QStringLiteral("/p/b.X3F"), ConversionResult::NotReadable);
        console.progress(100);
        console.finish(0);
        EXPECT_EQ(err.text(), c.err) << c.showProgress;
        EXPECT_EQ(out.text(), "<t> Conversion started.\n<t> /p/a.X3F was corrected.\n<t> between\n")
            << c.showProgress;
    }
}

// A file that takes longer than a tenth of a second (a large one, a slow
// card) is treated under a progress line that gives the count done so far:
// not the one before, left out because it came too soon after a draw, nor
// none, cleared around a line of the log.
TEST(Console, TheProgressLineGivesTheCountDoneWhileASlowFileIsTreated)
{
    const auto slowFile = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
    // What the terminal shows on its last line.
    const auto shown = [](const std::string &err) { return err.substr(err.rfind('\r') + 1); };
    for (const bool outputOnTerminal : {false, true}) {
        MemoryStream out;
        MemoryStream err;
        cli::Console console({.quiet = false, .dryRun = false, .total = 3, .showProgress = true,
                              .outputOnTerminal = outputOnTerminal},
                             out.stream(), err.stream());
        const std::string counts[] = {"", "1 of 3 files, 33% finished", "2 of 3 files, 66% finished",
                                      "3 of 3 files, 100% finished"};
        for (int i = 0; i < 3; ++i) {
            const QString path = QStringLiteral("/p/%1.X3F").arg(i);
            console.fileLine(path, QStringLiteral("is being checked."));
            slowFile();
            // What the event loop does every tenth of a second.
            console.drawPending();
            EXPECT_EQ(shown(err.text()), counts[i]) << outputOnTerminal << " file " << i;
            console.result(path, ConversionResult::Corrected);
            console.progress(100.0 * (i + 1) / 3);
        }
        slowFile();
        console.drawPending();
        EXPECT_EQ(shown(err.text()), counts[3]) << outputOnTerminal;
    }
}

TEST(Console, CountsEachResultWhereTheSummarySaysAndSettlesOnlyWithoutFailures)
{
    using R = ConversionResult;
    struct Case {
        std::vector<R> results;
        qsizetype notStarted;
        const char *summary;
        bool settled;
    };
    const Case cases[] = {
        {{R::Corrected, R::AlreadyCorrect, R::NoUsableExifDate}, 0,
         "1 file corrected, 1 already right, 1 without a usable Exif date, 0 could not be treated.", true},
        {{R::NotWritable, R::BackupOrTrashFailed, R::WriteFailed, R::NoExifPointer}, 0,
         "0 files corrected, 0 already right, 0 without a usable Exif date, 4 could not be treated.", false},
        {{R::Corrected}, 3,
         "1 file corrected, 0 already right, 0 without a usable Exif date, 0 could not be treated; stopped before 3 "
         "files.",
         false},
    };
    for (const Case &c : cases) {
        MemoryStream out;
        MemoryStream err;
        cli::Console console({.total = 4}, out.stream(), err.stream());
        for (const R result : c.results)
            console.result(QStringLiteral("/p/a.X3F"), result);
        console.finish(c.notStarted);
        const std::string shown = err.text();
        EXPECT_TRUE(shown.ends_with(std::string(c.summary) + "\n")) << shown;
        EXPECT_EQ(console.everyFileSettled(), c.settled) << c.summary;
    }
}

// The summary counts the files without a usable Exif date; quiet still
// names them, on standard output as without it, so that the count can be
// followed to the files, and leaves out the files already right.
TEST(Console, QuietStillNamesTheFilesWithoutAUsableExifDate)
{
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        MemoryStream out;
        MemoryStream err;
        cli::Console console({.quiet = true, .dryRun = dryRun, .total = 2}, out.stream(), err.stream());
        console.result(QStringLiteral("/p/a.X3F"), ConversionResult::AlreadyCorrect);
        ConversionOutcome noDate;
        noDate.result = ConversionResult::NoUsableExifDate;
        noDate.cause = FailureCause::refusedBy(FailureCause::Rule::CameraClockUnset);
        console.result(QStringLiteral("/p/b.X3F"), noDate);
        console.finish(0);
        EXPECT_EQ(out.text(), "<t> /p/b.X3F needs no correction, or has no usable Exif date. (the camera's clock was "
                              "not set: the Exif date is blank or zero)\n"
                              "<t> /p/b.X3F was left unchanged.\n");
        EXPECT_TRUE(err.text().ends_with(" 1 already right, 1 without a usable Exif date, 0 could not be treated.\n"))
            << err.text();
        EXPECT_TRUE(console.everyFileSettled());
    }
}

TEST(Console, QuietKeepsTheLogAndTheFindingsButNotTheFailures)
{
    MemoryStream out;
    MemoryStream err;
    cli::Console console({.quiet = true, .dryRun = true, .total = 3}, out.stream(), err.stream());
    console.logLine(QStringLiteral("Conversion started."));
    console.wouldCorrect(QStringLiteral("/p/a.X3F"), ConversionOutcome{}, QStringLiteral("/p/a.X3F would be corrected"));
    console.result(QStringLiteral("/p/b.X3F"), ConversionResult::AlreadyCorrect);
    console.refused("/p/notes.txt");
    console.finish(0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "<t> /p/notes.txt is not an X3F file or a folder, and is not treated.\n"
                          "1 file would be corrected, 1 already right, 0 without a usable Exif date, 1 could not "
                          "be treated.\n");
}


// Standard output that cannot be written stops the run: said on standard
// error but for a reader that has gone, and nothing more written to it.
TEST(Console, StandardOutputThatFailsStopsTheRun)
{
    const int readerGone = testing::pipeWithoutReader();
    ASSERT_GE(readerGone, 0);
    struct Case {
        const char *name;
        std::FILE *file;
        std::string said;
    };
    const Case cases[] = {
        {"full", std::fopen("/dev/full", "w"), "x3f-timefix-cli: write error: No space left on device\n"},
        {"pipe without reader", ::fdopen(readerGone, "w"), ""},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.file, nullptr) << c.name;
        cli::OutputStream out(c.file);
        MemoryStream err;
        int stops = 0;
        cli::Console console({.total = 2}, out, err.stream(), [&stops] { ++stops; });
        console.logLine(QStringLiteral("Conversion started."));
        EXPECT_EQ(stops, 1) << c.name;
        console.logLine(QStringLiteral("again"));
        console.result(QStringLiteral("/p/a.X3F"), ConversionResult::Corrected);
        console.result(QStringLiteral("/p/b.X3F"), ConversionResult::NotReadable);
        console.finish(1);
        EXPECT_EQ(stops, 1) << c.name;
        EXPECT_EQ(err.text(), c.said +
                                  "<t> /p/b.X3F cannot be read.\n<t> /p/b.X3F was left unchanged.\n"
                                  "1 file corrected, 0 already right, 0 without a usable Exif date, 1 could not "
                                  "be treated; stopped before 1 file.\n")
            << c.name;
        EXPECT_NE(out.error(), 0) << c.name;
        std::fclose(c.file);
    }
}

} // namespace
} // namespace x3f
