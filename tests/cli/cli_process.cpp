/*
 * Launches the command-line program as a child process and turns its output, and the files it
 * leaves, into values that tests can compare. prepare() points a QProcess at a scratch home, and
 * runToEnd() starts it and collects the result; runCli() and runCliAsOtherUser() chain the two.
 * messages() and errors() take the captured text apart. writeCorrectablePhotos() records the
 * files' bytes before a run, and correctedOrUntouched() compares the folder with that record
 * afterwards.
 */
#include "tests/cli/cli_process.h"

#include "tests/support/other_user.h"
#include "tests/support/x3f_fixture.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace x3f::testing {

namespace {

QProcessEnvironment cliEnvironment(const ScratchHome &scratch, const QString &language)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(scratch.home().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(scratch.dataHome().string()));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(scratch.stateHome().string()));
    environment.insert(QStringLiteral("LANG"), language);
    // These three take precedence over LANG, so one inherited from the calling shell would
    // override `language`.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

} // namespace

Outcome runToEnd(QProcess &process)
{
    process.start();
    Outcome outcome;
    // A program that cannot be started ends up here too. The texts stay empty even if the process
    // wrote something first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

void prepare(QProcess &process, const ScratchHome &scratch, const QStringList &arguments, const QString &language)
{
    process.setProgram(QStringLiteral(X3F_CLI_PATH));
    process.setArguments(arguments);
    // Relative arguments such as photos/good.X3F are resolved from here.
    process.setWorkingDirectory(QString::fromStdString(scratch.root().string()));
    process.setProcessEnvironment(cliEnvironment(scratch, language));
}

Outcome runCli(const ScratchHome &scratch, const QStringList &arguments, const QString &language)
{
    QProcess process;
    prepare(process, scratch, arguments, language);
    return runToEnd(process);
}

Outcome runCliAsOtherUser(const ScratchHome &scratch, const QStringList &arguments, const QString &language)
{
    namespace fs = std::filesystem;
    fs::permissions(scratch.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    QProcess process;
    prepare(process, scratch, {}, language);
    // Replaces the program set by prepare(), whose folder and environment are kept. setpriv then
    // executes the CLI in its own place, so the exit code is the CLI's.
    process.setProgram(QStringLiteral("setpriv"));
    process.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(otherUser),
                                     QStringLiteral("--regid=%1").arg(otherGroup), QStringLiteral("--clear-groups"),
                                     QStringLiteral(X3F_CLI_PATH)} +
                         arguments);
    return runToEnd(process);
}

std::vector<std::string> messages(const std::string &out)
{
    static const QRegularExpression stamped(QStringLiteral(R"(^\d{4}/\d\d/\d\d/ \d\d:\d\d:\d\d > (.*)$)"));
    std::vector<std::string> found;
    const QStringList lines = QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = stamped.match(line);
        // A line without a timestamp is kept under a prefix rather than dropped, so that comparing
        // the list shows it.
        found.push_back(match.hasMatch() ? match.captured(1).toStdString() : "unstamped: " + line.toStdString());
    }
    return found;
}

std::size_t countContaining(const std::vector<std::string> &lines, const std::string &part)
{
    // Counts lines, not occurrences: a line holding `part` twice adds one.
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(part) != l.npos; }));
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &line : lines)
        all += "\n  " + line;
    return all;
}

Errors errors(const std::string &err)
{
    Errors found;
    std::string rest = err;
    if (rest.ends_with('\n'))
        rest.pop_back();
    const std::size_t last = rest.rfind('\n');
    // With "A\nB\nS\n" the final line feed is dropped, the summary is "S" and the failures come
    // from "A\nB\n". A single line is all summary.
    found.summary = last == rest.npos ? rest : rest.substr(last + 1);
    found.failures = messages(last == rest.npos ? std::string() : rest.substr(0, last + 1));
    return found;
}

CorrectablePhotos writeCorrectablePhotos(const ScratchHome &scratch, int count)
{
    CorrectablePhotos photos;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path file = scratch.photos() / ("IMG" + std::to_string(1000 + i) + ".X3F");
        // One offset serves all the files, as each is built alike.
        photos.timeOffset = X3FBuilder::needingCorrection().write(file).timeValueOffset;
        photos.original[file.filename().string()] = readBytes(file);
    }
    return photos;
}

// The folder must have held nothing but `photos` before the run, or the comparison of entries
// fails. Failed checks do not stop it: the set is still returned.
std::set<std::string> correctedOrUntouched(const ScratchHome &scratch, const CorrectablePhotos &photos)
{
    std::set<std::string> corrected;
    std::set<std::string> expectedEntries;
    for (const auto &[name, bytes] : photos.original) {
        const std::filesystem::path file = scratch.photos() / name;
        expectedEntries.insert(name);
        if (readBytes(file) == bytes)
            continue;
        corrected.insert(name);
        EXPECT_EQ(timeDigitsAt(file, photos.timeOffset), correctedDigits) << name;
        // If only IMG1000.X3F of two was corrected, the folder must hold it, IMG1000.old and
        // IMG1001.X3F, and the trash one entry.
        expectedEntries.insert(file.stem().string() + ".old");
    }
    EXPECT_EQ(ScratchHome::entries(scratch.photos()), expectedEntries);
    EXPECT_EQ(ScratchHome::entries(scratch.trashFiles()).size(), corrected.size());
    return corrected;
}

// Returns -1 if no pipe can be made; otherwise the caller must close the descriptor.
int pipeWithoutReader()
{
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    ::close(ends[0]);
    return ends[1];
}

} // namespace x3f::testing
