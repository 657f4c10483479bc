#pragma once

// Runs x3f-timefix-cli as a real process on scratch folders.

#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace x3f::testing {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// No catalogue is made for the C locale: the English one is used.
void prepare(QProcess &process, const ScratchHome &scratch, const QStringList &arguments,
             const QString &language = QStringLiteral("C.UTF-8"));

// Starts `process`, prepared as above, and waits for it to exit; an exit
// code of -1 when it did not within a minute, or was killed.
Outcome runToEnd(QProcess &process);

Outcome runCli(const ScratchHome &scratch, const QStringList &arguments,
               const QString &language = QStringLiteral("C.UTF-8"));

// The same run as the user nobody, with no groups (which needs root, who
// may write anything): the scratch folder is opened for them to reach what
// is in it (0755, still root's); everything in it keeps its owner and mode.
Outcome runCliAsOtherUser(const ScratchHome &scratch, const QStringList &arguments,
                          const QString &language = QStringLiteral("C.UTF-8"));

// The messages of the log lines in `out`, each checked for its timestamp.
std::vector<std::string> messages(const std::string &out);

std::size_t countContaining(const std::vector<std::string> &lines, const std::string &part);

// `lines`, each on a line of its own and indented, for a failure message.
std::string joined(const std::vector<std::string> &lines);

// What the log adds to the lines of a file of X3FBuilder::needingCorrection()
// once corrected, and to those of an X3FBuilder() file, already right.
inline const std::string correctedText =
    ": TIME 1199149999 (2008-01-01 01:13:19 UTC) became 1199145600 (2008-01-01 00:00:00 UTC)";
inline const std::string alreadyRightCause = " (TIME 1199145600 (2008-01-01 00:00:00 UTC) already equals the Exif date)";

inline const std::string usageLine = "Usage: x3f-timefix-cli [OPTION]... PATH...";

// Standard error after a run: the failures' stamped lines, then the summary.
struct Errors {
    std::vector<std::string> failures;
    std::string summary;
};
Errors errors(const std::string &err);

// Files that a run would correct, by name, with their bytes as written.
struct CorrectablePhotos {
    std::map<std::string, std::vector<std::uint8_t>> original;
    std::uint64_t timeOffset = 0;
};
CorrectablePhotos writeCorrectablePhotos(const ScratchHome &scratch, int count);

// After a run that was stopped: the names among `photos` that were
// corrected. Each has its backup, the others are untouched with none, and
// nothing else is left in the folder.
std::set<std::string> correctedOrUntouched(const ScratchHome &scratch, const CorrectablePhotos &photos);

// The write end of a pipe whose reader has gone. SIGPIPE is ignored from
// then on, so that a write to it fails with EPIPE.
int pipeWithoutReader();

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
    const std::filesystem::path photos = scratch.photos();
    std::uint64_t timeOffset = 0;
};

} // namespace x3f::testing
