// --json: one JSON object a line for each file, and for each run listed.

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <signal.h>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::CliTest;
using testing::Outcome;
using testing::runCli;

// Each line of `out` as an object, by its path; every line must be one.
std::map<std::string, QJsonObject> records(const std::string &out, const char *key = "path")
{
    // Records are kept under the value of `key`, so two lines with the same value leave one entry,
    // the later. A line that fails to parse is reported but still stored, under the empty string;
    // callers therefore check the number of entries as well.
    std::map<std::string, QJsonObject> found;
    for (const QString &line : QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        found[document.object().value(QLatin1String(key)).toString().toStdString()] = document.object();
    }
    return found;
}

// The fields each file's record must have, even where the value is null. `path_bytes` is left out
// on purpose, since only a name that is not UTF-8 brings it. The order is for reading; a
// comparison with QJsonObject::keys(), which is sorted, needs a sorted copy.
const QStringList fileFields{"path",     "dry_run",  "result", "result_key", "old_time",   "old_date",
                             "new_time", "new_date", "cause",  "cause_key",  "backup",     "trash_entry"};

class CliJsonTest : public CliTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls only the overriding SetUp, so the base's has to be called here, and
        // before the write into `photos`.
        CliTest::SetUp();
        testing::X3FBuilder::needingCorrection().write(photos / latin1);
    }
    // As the log names it.
    std::string file(const char *name) const { return (photos / name).string(); }

    // The escape ends at the dot. A hex escape takes as many hex digits as follow, so a letter
    // from a to f right after it would become part of it.
    const std::string latin1 = "caf\xe9.X3F"; // not UTF-8: not readable, and its record must still name it
};

TEST_F(CliJsonTest, EachFileOfADryRunAndOfARunIsOneRecord)
{
    // The dry run has to come first: both passes share one scratch home, and the real run corrects
    // good.X3F, which would then no longer give the 200 expected below.
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        QStringList arguments{QStringLiteral("--json"), QStringLiteral("photos"), QStringLiteral("photos/notes.txt")};
        if (dryRun)
            arguments.prepend(QStringLiteral("--dry-run"));
        const Outcome outcome = runCli(scratch, arguments);
        EXPECT_EQ(outcome.exitCode, 1);
        // Nothing but the records on standard output; standard error keeps
        // its lines and the summary.
        for (const QString &line : QString::fromStdString(outcome.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QLatin1Char('{')) && line.endsWith(QLatin1Char('}'))) << line.toStdString();
        EXPECT_NE(outcome.err.find("could not be treated."), std::string::npos) << outcome.err;
        const auto found = records(outcome.out);
        // Four files from the folder (good, same, broken and the one named in Latin-1) and
        // notes.txt, named by itself. The check is fatal because the lookups below use at(), which
        // throws for a missing path.
        ASSERT_EQ(found.size(), 5u) << outcome.out;
        for (const auto &[path, record] : found) {
            // Presence is asked for, not a value: a null field counts as there. It also gives the
            // next check its meaning, as toBool() turns a missing `dry_run` into false.
            for (const QString &field : fileFields)
                EXPECT_TRUE(record.contains(field)) << path << " lacks " << field.toStdString();
            EXPECT_EQ(record.value(QLatin1String("dry_run")).toBool(), dryRun) << path;
        }

        const QJsonObject good = found.at(file("good.X3F"));
        EXPECT_EQ(good.value(QLatin1String("result")).toInt(), 200);
        EXPECT_EQ(good.value(QLatin1String("result_key")).toString(), QLatin1String("corrected"));
        // The times are JSON strings: toString() would give an empty string for a number. The old
        // value is 4399 seconds past the new one, which is the 01:13:19 between the two dates.
        EXPECT_EQ(good.value(QLatin1String("old_time")).toString(), QLatin1String("1199149999"));
        EXPECT_EQ(good.value(QLatin1String("old_date")).toString(), QLatin1String("2008-01-01T01:13:19Z"));
        EXPECT_EQ(good.value(QLatin1String("new_time")).toString(), QLatin1String("1199145600"));
        EXPECT_EQ(good.value(QLatin1String("new_date")).toString(), QLatin1String("2008-01-01T00:00:00Z"));
        // isNull() holds only for a field that is there and null; a missing one is undefined and
        // would fail.
        EXPECT_TRUE(good.value(QLatin1String("cause")).isNull());
        EXPECT_TRUE(good.value(QLatin1String("cause_key")).isNull());
        if (dryRun) {
            EXPECT_TRUE(good.value(QLatin1String("backup")).isNull());
            EXPECT_TRUE(good.value(QLatin1String("trash_entry")).isNull());
        } else {
            // Where the file as it was is now: beside it, and in the Trash.
            const fs::path backup = good.value(QLatin1String("backup")).toString().toStdString();
            const fs::path trashEntry = good.value(QLatin1String("trash_entry")).toString().toStdString();
            // `path` repeats the name as it was given, while the backup and the Trash entry are
            // given with links resolved, so the expected side goes through canonical(). That
            // throws for a folder that does not exist, so it can be asked only after the run has
            // made the Trash.
            EXPECT_EQ(backup, fs::canonical(photos) / "good.old");
            EXPECT_EQ(trashEntry.parent_path(), fs::canonical(scratch.dataHome() / "Trash" / "files"));
            EXPECT_TRUE(fs::exists(backup));
            EXPECT_TRUE(fs::exists(trashEntry));
        }

        const QJsonObject same = found.at(file("same.X3F"));
        EXPECT_EQ(same.value(QLatin1String("result")).toInt(), 300);
        EXPECT_EQ(same.value(QLatin1String("result_key")).toString(), QLatin1String("already-right"));
        EXPECT_EQ(same.value(QLatin1String("old_time")).toString(), QLatin1String("1199145600"));
        EXPECT_TRUE(same.value(QLatin1String("new_time")).isNull());

        const QJsonObject broken = found.at(file("broken.X3F"));
        EXPECT_EQ(broken.value(QLatin1String("result")).toInt(), 500);
        EXPECT_EQ(broken.value(QLatin1String("result_key")).toString(), QLatin1String("no-section-directory"));
        EXPECT_EQ(broken.value(QLatin1String("cause_key")).toString(), QLatin1String("cut-short"));
        EXPECT_EQ(broken.value(QLatin1String("cause")).toString(),
                  QLatin1String("the file is cut short: it ends inside the X3F header"));

        const QJsonObject notes = found.at(file("notes.txt"));
        // toInt() would turn null into 0, so the null is checked as such; the key alone tells why
        // there is no number.
        EXPECT_TRUE(notes.value(QLatin1String("result")).isNull());
        EXPECT_EQ(notes.value(QLatin1String("result_key")).toString(), QLatin1String("not-x3f-file-or-folder"));

        // The name that is not UTF-8: shown with U+FFFD, its bytes whole in base64.
        const QJsonObject named = found.at(file("caf\uFFFD.X3F"));
        EXPECT_EQ(named.value(QLatin1String("result")).toInt(), 401);
        // The base64 holds the whole path, not just the file's name, so it is compared with the
        // path built from the raw bytes.
        EXPECT_EQ(QByteArray::fromBase64(named.value(QLatin1String("path_bytes")).toString().toLatin1()).toStdString(),
                  file(latin1.c_str()));
        EXPECT_FALSE(good.contains(QLatin1String("path_bytes")));
    }
}

// The cause's key is the same in every language; its words are the user's.
TEST_F(CliJsonTest, TheCauseKeyIsTheSameInEveryLanguage)
{
    const Outcome outcome = runCli(scratch, {QStringLiteral("--json"), QStringLiteral("--dry-run"),
                                             QStringLiteral("photos/broken.X3F")},
                                   QStringLiteral("ja_JP.UTF-8"));
    const QJsonObject broken = records(outcome.out).at(file("broken.X3F"));
    EXPECT_EQ(broken.value(QLatin1String("cause_key")).toString(), QLatin1String("cut-short"));
    const QString cause = broken.value(QLatin1String("cause")).toString();
    // An empty cause would also differ from the English words, so it is ruled out first. The
    // Japanese text itself is not spelled out, which leaves the translation free to change.
    EXPECT_FALSE(cause.isEmpty());
    EXPECT_NE(cause, QLatin1String("the file is cut short: it ends inside the X3F header"));
}

// A run stopped by a signal still gives each of its files a record: the
// files it did not start have "not-started" and no result, as many as the
// summary says it stopped before.
TEST(CliJsonStopped, EachFileNotStartedIsOneRecordToo)
{
    testing::ScratchHome scratch;
    constexpr int count = 100;
    const testing::CorrectablePhotos original = testing::writeCorrectablePhotos(scratch, count);
    // The process is driven by hand because the signal must reach it halfway, while runCli returns
    // only a finished outcome.
    QProcess process;
    testing::prepare(process, scratch, {QStringLiteral("--json"), QStringLiteral("photos")});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    std::string out;
    // Each file takes at least the product's pause after it, so the run is
    // still going after the third.
    while (std::count(out.begin(), out.end(), '\n') < 3 && process.waitForReadyRead(10000))
        out += process.readAllStandardOutput().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    out += process.readAllStandardOutput().toStdString();
    // 128 plus 2, the number of SIGINT: the shell's convention for a program ended by Ctrl+C.
    EXPECT_EQ(process.exitCode(), 130);
    const std::string err = process.readAllStandardError().toStdString();

    const auto found = records(out);
    EXPECT_EQ(found.size(), std::size_t(count)) << out;
    // Both counts are needed. A file reported twice would be one entry in the map but two lines
    // here: 100 entries, 101 lines.
    EXPECT_EQ(std::size_t(std::count(out.begin(), out.end(), '\n')), std::size_t(count)) << out;
    std::size_t notStarted = 0;
    for (const auto &[path, record] : found) {
        if (record.value(QLatin1String("result_key")).toString() != QLatin1String("not-started"))
            continue;
        ++notStarted;
        EXPECT_TRUE(record.value(QLatin1String("result")).isNull()) << path;
        // Equality, not just presence: a file not started has the same fields as a treated one,
        // and no others.
        EXPECT_EQ(record.keys(), [] { QStringList sorted = fileFields; sorted.sort(); return sorted; }()) << path;
    }
    // With none left over, the signal would have come too late and the loop above would have
    // checked nothing.
    EXPECT_GT(notStarted, 0u) << err;
    // The records are held against the photos on disk, and then against the summary: if the helper
    // returns 4 of the 100, 96 records must say not-started and standard error "stopped before 96
    // file", which matches the plural too.
    EXPECT_EQ(count - testing::correctedOrUntouched(scratch, original).size(), notStarted);
    EXPECT_NE(err.find("stopped before " + std::to_string(notStarted) + " file"), std::string::npos) << err;
}

TEST_F(CliJsonTest, EachRunListedIsOneRecord)
{
    // The list needs a run to show, so one photo is corrected first; the counts below are that
    // photo's.
    ASSERT_EQ(runCli(scratch, {QStringLiteral("photos/good.X3F")}).exitCode, 0);
    const Outcome listed = runCli(scratch, {QStringLiteral("--list-runs"), QStringLiteral("--json")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const auto found = records(listed.out, "run");
    ASSERT_EQ(found.size(), 1u) << listed.out;
    const auto &[id, run] = *found.begin();
    // A run's id is the name of its entry in the runs folder.
    EXPECT_EQ(id, *testing::ScratchHome::entries(scratch.runsFolder()).begin());
    // Only the form can be checked, since the time is that of the test: UTC to the second, with
    // nothing before or after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                    .match(run.value(QLatin1String("started")).toString())
                    .hasMatch())
        << listed.out;
    EXPECT_EQ(run.value(QLatin1String("folder")).toString().toStdString(), fs::canonical(photos).string());
    EXPECT_EQ(run.value(QLatin1String("files")).toInt(), 1);
    EXPECT_EQ(run.value(QLatin1String("undoable")).toInt(), 1);
    EXPECT_EQ(run.value(QLatin1String("undone")).toInt(), 0);
    EXPECT_EQ(run.value(QLatin1String("lost")).toInt(), 0);
    EXPECT_TRUE(run.value(QLatin1String("error")).isNull());
    EXPECT_TRUE(run.contains(QLatin1String("error_key")));
}

} // namespace
} // namespace x3f
