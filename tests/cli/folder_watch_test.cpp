// A photo in a folder a file manager shows, as GIO's folder monitor tells
// the file manager about it: a correction and an undo must leave the photo's
// name there, not reported moved away or deleted last.

#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::ScratchHome;
using testing::joined;
using testing::runCli;

// `gio monitor` on one folder, read up to a marker file made after the step
// watched: GIO reports a folder's events in the order they happened, so
// every event of the step has been read once the marker's is.
class FolderWatch {
public:
    FolderWatch(const fs::path &folder, bool reportMoves) : _folder(folder)
    {
        QStringList arguments{QStringLiteral("monitor")};
        if (!reportMoves)
            arguments << QStringLiteral("--no-moves");
        arguments << QStringLiteral("--dir") << QString::fromStdString(folder.string());
        _gio.start(QStringLiteral("gio"), arguments);
    }
    ~FolderWatch()
    {
        _gio.kill();
        _gio.waitForFinished();
    }

    // Markers are made until one is reported: the monitor reports nothing
    // that happened before it had its watch in place.
    bool ready()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (eventsUntilMarker(".watching-" + std::to_string(attempt), 200))
                return true;
        }
        return false;
    }

    // The lines GIO printed before it reported the marker `name`; nullopt
    // when it did not within `milliseconds`.
    std::optional<std::vector<std::string>> eventsUntilMarker(const std::string &name, int milliseconds = 10000)
    {
        const std::string marker = (_folder / name).string();
        std::ofstream{marker}.put('\n');
        const std::string reported = _folder.string() + ": " + marker + ": created";
        std::vector<std::string> lines;
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (_gio.canReadLine()) {
                std::string line = _gio.readLine().trimmed().toStdString();
                if (line == reported)
                    return lines;
                if (!line.empty())
                    lines.push_back(std::move(line));
            }
            _gio.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        }
        return std::nullopt;
    }

private:
    fs::path _folder;
    QProcess _gio;
};

// What a file manager following the events ends up believing about `path`,
// which was there before them: "FOLDER: PATH: created", ": deleted",
// ": moved in", ": moved out", or ": renamed to OTHER".
bool presentAfter(const std::vector<std::string> &lines, const std::string &folder, const std::string &path)
{
    bool present = true;
    for (const std::string &line : lines) {
        const std::string subject = folder + ": " + path + ": ";
        if (line.starts_with(subject)) {
            const std::string event = line.substr(subject.size());
            if (event == "created" || event == "moved in")
                present = true;
            else if (event == "deleted" || event == "moved out" || event.starts_with("renamed to "))
                present = false;
        } else if (line.ends_with(": renamed to " + path)) {
            present = true;
        }
    }
    return present;
}

TEST(FolderWatchTest, CorrectedAndRestoredPhotoStaysInTheFolder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        GTEST_SKIP() << "gio is not installed (Debian package libglib2.0-bin)";
    struct Case {
        const char *what;
        bool reportMoves; // as Nautilus asks; pcmanfm gets deletions and creations
    };
    for (const Case &c : {Case{"renames reported", true}, Case{"renames as deletions and creations", false}}) {
        SCOPED_TRACE(c.what);
        ScratchHome scratch;
        const fs::path photo = scratch.photos() / "good.X3F";
        testing::X3FBuilder::needingCorrection().write(photo);
        const std::vector<std::uint8_t> original = testing::readBytes(photo);
        const std::string folder = scratch.photos().string();
        FolderWatch watch(scratch.photos(), c.reportMoves);
        ASSERT_TRUE(watch.ready()) << "gio monitor reports nothing";

        const Outcome run = runCli(scratch, {QString::fromStdString(photo.string())});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_NE(testing::readBytes(photo), original);
        const auto corrected = watch.eventsUntilMarker("corrected");
        ASSERT_TRUE(corrected);
        EXPECT_NE(joined(*corrected).find(photo.string()), std::string::npos) << "the correction was not seen";
        EXPECT_TRUE(presentAfter(*corrected, folder, photo.string())) << joined(*corrected);

        const Outcome undone = runCli(scratch, {QStringLiteral("--undo")});
        ASSERT_EQ(undone.exitCode, 0) << undone.err;
        ASSERT_EQ(testing::readBytes(photo), original);
        const auto restored = watch.eventsUntilMarker("restored");
        ASSERT_TRUE(restored);
        EXPECT_NE(joined(*restored).find(photo.string()), std::string::npos) << "the undo was not seen";
        EXPECT_TRUE(presentAfter(*restored, folder, photo.string())) << joined(*restored);
    }
}

} // namespace
} // namespace x3f
