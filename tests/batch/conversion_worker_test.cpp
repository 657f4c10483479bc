/*
 * Tests the worker that treats a list of files on its own thread, through the reports it makes and
 * the files it leaves behind. Nearly every test writes photos into a scratch home, starts a worker
 * with an observer, waits for it, and then compares the whole ordered list of events. The file
 * services go through a fault injector, which can fail an operation on a chosen path or call a
 * hook just as it is reached; the hooks are how a test acts at an exact moment of a run. Observers
 * are called on the caller's thread for the start line and on the worker's for the rest, so what
 * they record is kept under a mutex. Results are complete only after wait() has returned.
 */
#include "batch/conversion_worker.h"

#include "tests/support/fault_injector.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "disk/posix_file_services.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::FaultInjector;
using testing::ScratchHome;
using testing::X3FBuilder;
using testing::correctedDigits;
using testing::timeDigitsAt;
using Operation = FaultInjector::Operation;

// Fixes, for each result code, which log lines follow the file's start line and whether the file
// leaves the list. A file leaves the list when nothing is left to do for it, and stays when the
// user may want to try again.
TEST(ReactionTo, GivesTheLinesAndTheRemovalForEveryCode)
{
    using R = ConversionResult;
    struct Case {
        R result;
        std::vector<std::string> keys;
        bool removed;
    };
    // The codes for a file whose contents could not be used share these two lines.
    const std::vector<std::string> readParam{"FileCantReadParam", "FileCancel"};
    const Case cases[] = {
        {R::Corrected, {"FileEnd"}, true},
        {R::AlreadyCorrect, {"FileNotNecessary", "FileCancel"}, true},
        {R::NoUsableExifDate, {"FileNotNecessary", "FileCancel"}, true},
        {R::NotWritable, {"FileX3F_IS_READONLY", "FileCancel"}, false},
        {R::NotReadable, {"FileX3F_CANNOT_READ", "FileCancel"}, false},
        {R::BackupOrTrashFailed, {"FileCantBackUp", "FileCancel"}, false},
        {R::NoSectionDirectory, readParam, false},
        {R::NoProperties, readParam, false},
        // Reported like the other 5xx codes, so the user sees why the file
        // stayed in the list.
        {R::NoTimeProperty, readParam, false},
        {R::NoExifPointer, readParam, false},
        {R::ExifDateInvalid, readParam, false},
        {R::TimeValueMalformed, readParam, false},
        {R::WriteFailed, readParam, false},
    };
    for (const Case &c : cases) {
        const Reaction reaction = reactionTo(c.result);
        // Copied into strings so that the texts are compared, whatever type the reaction holds
        // them in.
        const std::vector<std::string> keys(reaction.keys.begin(), reaction.keys.end());
        EXPECT_EQ(keys, c.keys) << toInt(c.result);
        EXPECT_EQ(reaction.removeFromList, c.removed) << toInt(c.result);
    }
}

// Stands in for the window: keeps the reports in order, and a live list
// that removals are applied to.
class RecordingObserver final : public RunObserver {
public:
    explicit RecordingObserver(QStringList live = {}) : _live(std::move(live)) {}

    // Called on the reporting thread after each log line is recorded.
    std::function<void(const QString &)> onLogLine;
    // Called on the reporting thread when the run's end is told.
    std::function<void()> onRunFinished;

    void logLine(const QString &message) override
    {
        {
            // The block ends the lock before the callback is called. A callback may come back into
            // this object, as one that calls removeFromLive does, and the mutex is not recursive:
            // holding it here would block the thread on itself.
            const std::lock_guard lock(_mutex);
            _events.push_back(message.toStdString());
            _logThreads.push_back(std::this_thread::get_id());
        }
        if (onLogLine)
            onLogLine(message);
    }
    void removePath(const QString &path) override
    {
        const std::lock_guard lock(_mutex);
        // The removal is kept as an event beside the log lines, so that its place in the order is
        // checked too.
        _events.push_back("remove " + path.toStdString());
        _live.removeAll(path);
    }
    void progress(double percent) override
    {
        const std::lock_guard lock(_mutex);
        // The event carries no number, which keeps the expected lists easy to write; the values
        // are kept apart and checked by the tests that are about them.
        _events.push_back("progress");
        _progress.push_back(percent);
    }
    void runFinished() override
    {
        {
            // Released before the callback for the same reason as in logLine.
            const std::lock_guard lock(_mutex);
            _events.push_back("finished");
        }
        if (onRunFinished)
            onRunFinished();
    }

    // Plays the user removing a file by hand: the list changes but no event is noted, so the run's
    // own removals stay distinguishable.
    void removeFromLive(const QString &path)
    {
        const std::lock_guard lock(_mutex);
        _live.removeAll(path);
    }

    std::vector<std::string> events() const
    {
        // A copy is returned, made under the lock, so the caller can go through it while the
        // worker is still adding events.
        const std::lock_guard lock(_mutex);
        return _events;
    }
    std::vector<double> progressValues() const
    {
        const std::lock_guard lock(_mutex);
        return _progress;
    }
    QStringList live() const
    {
        const std::lock_guard lock(_mutex);
        return _live;
    }
    std::vector<std::thread::id> logThreads() const
    {
        const std::lock_guard lock(_mutex);
        return _logThreads;
    }

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex _mutex;
    std::vector<std::string> _events;
    std::vector<double> _progress;
    std::vector<std::thread::id> _logThreads;
    QStringList _live;
};

// Leaves out the waits, for tests about reports and files. Tests that need the product's pauses
// pass a default Timing instead.
constexpr ConversionWorker::Timing quick{false, std::chrono::milliseconds(0)};

// Goes through Qt's decoding of file names, the way a path reaches the list. A byte that is not
// valid text is replaced on the way, so the result need not lead back to the same file.
QString qPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The form of a log line about a file: the path, a space and the key.
std::string fileLine(const fs::path &path, const char *key)
{
    return path.string() + " " + key;
}

class ConversionWorkerTest : public ::testing::Test {
protected:
    // Writes a file that a run would correct and returns its path.
    fs::path correctable(const char *name)
    {
        const fs::path path = scratch.photos() / name;
        // Each call overwrites timeOffset, and tests then use the one value for all their files.
        // That relies on the builder laying out every file of this kind alike.
        timeOffset = X3FBuilder::needingCorrection().write(path).timeValueOffset;
        return path;
    }

    ScratchHome scratch;
    // Declared before files, which is built on it: members are made in order of declaration and
    // destroyed in the reverse order.
    disk::PosixFileServices real;
    FaultInjector files{real};
    std::uint64_t timeOffset = 0;
};

// A file that cannot be opened must not end the run: the files around it are corrected, and it is
// left as it was and kept in the list.
TEST_F(ConversionWorkerTest, ThreeFilesWithTheMiddleOneUnreadable)
{
    const fs::path first = correctable("IMG0001.X3F");
    const fs::path second = correctable("IMG0002.X3F");
    const fs::path third = correctable("IMG0003.X3F");
    const std::vector<std::uint8_t> secondBefore = testing::readBytes(second);
    // Fails the opening for this one path, so the other two go through the real services.
    files.fail(Operation::Open, second.string());

    const QStringList list{qPath(first), qPath(second), qPath(third)};
    RecordingObserver observer(list);
    ConversionWorker worker(files, observer); // the product's pauses
    worker.start(list);
    // ConvertStart is written before start() returns, on the caller's thread.
    ASSERT_FALSE(observer.events().empty());
    // Read before wait(), so the line must already have been there when start() came back.
    EXPECT_EQ(observer.events().front(), "ConvertStart");
    EXPECT_EQ(observer.logThreads().front(), std::this_thread::get_id());
    EXPECT_TRUE(worker.isConvThreadWorking());
    worker.wait();

    // The unreadable file counts for progress like the others but has no "remove" event.
    // ConvertComplete comes before the end is told.
    const std::vector<std::string> expected{
        "ConvertStart",
        fileLine(first, "FileStart"),
        fileLine(first, "FileEnd"),
        "remove " + first.string(),
        "progress",
        fileLine(second, "FileStart"),
        fileLine(second, "FileX3F_CANNOT_READ"),
        fileLine(second, "FileCancel"),
        "progress",
        fileLine(third, "FileStart"),
        fileLine(third, "FileEnd"),
        "remove " + third.string(),
        "progress",
        "ConvertComplete",
        "finished",
    };
    EXPECT_EQ(observer.events(), expected);

    // The values are 33.33, 66.67 and 100. The text cuts the fraction off, so the second reads 66
    // and not 67.
    const std::vector<double> progress = observer.progressValues();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_DOUBLE_EQ(progress[0], 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(progress[1], 200.0 / 3.0);
    // Compared exactly, unlike the two above: the last value has to be 100 itself.
    EXPECT_EQ(progress[2], 100.0);
    EXPECT_EQ(progressText(progress[0]), QStringLiteral("33 ParcentFinished"));
    EXPECT_EQ(progressText(progress[1]), QStringLiteral("66 ParcentFinished"));
    EXPECT_EQ(progressText(progress[2]), QStringLiteral("100 ParcentFinished"));

    EXPECT_EQ(observer.live(), QStringList{qPath(second)});
    EXPECT_FALSE(worker.isConvThreadWorking());
    EXPECT_EQ(timeDigitsAt(first, timeOffset), correctedDigits);
    EXPECT_EQ(timeDigitsAt(third, timeOffset), correctedDigits);
    EXPECT_EQ(testing::readBytes(second), secondBefore);
    // Each corrected photo has its backup beside it under the .old name and its former file in the
    // Trash. The middle one has neither, as it failed before those steps.
    EXPECT_EQ(ScratchHome::entries(scratch.photos()),
              (std::set<std::string>{"IMG0001.X3F", "IMG0001.old", "IMG0002.X3F", "IMG0003.X3F", "IMG0003.old"}));
    EXPECT_EQ(ScratchHome::entries(scratch.trashFiles()), (std::set<std::string>{"IMG0001.X3F", "IMG0003.X3F"}));
}

// Two names that differ on disk can look the same as text. Opening whatever the text leads to
// would change a photo the user did not choose.
TEST_F(ConversionWorkerTest, ANameThatIsNotValidTextIsNotReadAsAnother)
{
    // "a<0xFF>.X3F" reaches the list as "a\uFFFD.X3F", whose bytes name the
    // other file here; that file must not be corrected in its place.
    const fs::path lookalike = correctable("a\xEF\xBF\xBD.X3F");
    const std::vector<std::uint8_t> before = testing::readBytes(lookalike);
    // The byte 0xFF is not valid UTF-8 and decodes to U+FFFD, whose own UTF-8 bytes are EF BF BD,
    // the name of the file written above.
    const QString garbled = QFile::decodeName(QByteArray::fromStdString((scratch.photos() / "a\xFF.X3F").string()));

    RecordingObserver observer({garbled});
    ConversionWorker worker(files, observer, quick);
    worker.start({garbled});
    worker.wait();

    const std::string shown = garbled.toStdString();
    const std::vector<std::string> expected{"ConvertStart",
                                            shown + " FileStart",
                                            shown + " FileX3F_CANNOT_READ",
                                            shown + " FileCancel",
                                            "progress",
                                            "ConvertComplete",
                                            "finished"};
    EXPECT_EQ(observer.events(), expected);
    EXPECT_EQ(testing::readBytes(lookalike), before);
    // No opening was tried at all: the name is refused before the file services are asked, and
    // does not merely fail there.
    EXPECT_EQ(files.calls(Operation::Open), 0);
}

// Fixes the order of the arithmetic as well as the rounding, since both show in the numbers the
// user reads.
TEST_F(ConversionWorkerTest, ProgressWithAHundredFilesDividesFirstAndTheTextTruncates)
{
    // Paths that do not exist: each file is done at once, and nothing on disk
    // changes.
    QStringList list;
    for (int i = 1; i <= 100; ++i)
        list.append(qPath(scratch.photos() / ("IMG" + std::to_string(1000 + i) + ".X3F")));
    RecordingObserver observer;
    ConversionWorker worker(files, observer, quick);
    worker.start(list);
    worker.wait();

    const std::vector<double> progress = observer.progressValues();
    ASSERT_EQ(progress.size(), 100u);
    // Exact equality is meant here. Dividing first, 29 / 100 * 100 gives a little less than 29,
    // whereas multiplying first would give 29 itself.
    for (std::size_t done = 1; done <= 100; ++done)
        EXPECT_EQ(progress[done - 1], static_cast<double>(done) / 100.0 * 100.0) << done;
    struct Case {
        std::size_t done;
        const char *text;
    };
    // The values after 29, 57 and 58 files fall just short of the whole number and are cut to 28,
    // 56 and 57. Those after 1, 99 and 100 files are not affected.
    const Case cases[] = {{1, "1 ParcentFinished"},  {29, "28 ParcentFinished"}, {57, "56 ParcentFinished"},
                          {58, "57 ParcentFinished"}, {99, "99 ParcentFinished"}, {100, "100 ParcentFinished"}};
    // The value after n files is at index n - 1.
    for (const Case &c : cases)
        EXPECT_EQ(progressText(progress[c.done - 1]).toStdString(), c.text) << c.done;
    // The bar gets the value as computed, not rounded.
    EXPECT_LT(progress[28], 29.0);
}

// The list in the window and the run's list are separate once the run has started. Removing a file
// from the window does not take it out of the work under way.
TEST_F(ConversionWorkerTest, TheRunKeepsItsCopyWhenTheListChanges)
{
    const fs::path first = correctable("IMG0001.X3F");
    const fs::path second = correctable("IMG0002.X3F");
    const fs::path third = correctable("IMG0003.X3F");
    QStringList list{qPath(first), qPath(second), qPath(third)};
    RecordingObserver observer(list);
    // While the first file is treated the user removes the other two.
    observer.onLogLine = [&](const QString &message) {
        // Acts on the first file's start line, when the other two have not been begun.
        if (message == QString::fromStdString(fileLine(first, "FileStart"))) {
            observer.removeFromLive(qPath(second));
            observer.removeFromLive(qPath(third));
        }
    };
    ConversionWorker worker(files, observer, quick);
    worker.start(list);
    // Empties the caller's list as well, so that a worker which only referred to it would lose its
    // files.
    list.clear();
    worker.wait();

    for (const fs::path &path : {first, second, third}) {
        const std::vector<std::string> events = observer.events();
        EXPECT_NE(std::find(events.begin(), events.end(), fileLine(path, "FileEnd")), events.end()) << path;
        EXPECT_EQ(timeDigitsAt(path, timeOffset), correctedDigits) << path;
    }
    // The first file was removed by its report and the others by hand. Their later removal reports
    // find nothing to remove and must do no harm.
    EXPECT_TRUE(observer.live().isEmpty());
}

TEST_F(ConversionWorkerTest, AnEmptyListLogsOnlyStartAndComplete)
{
    RecordingObserver observer;
    ConversionWorker worker(files, observer, quick);
    // With no files there is no progress report, so a division by the count of zero does not
    // arise. The end is still told, as a front end waits for it.
    worker.start({});
    worker.wait();
    EXPECT_EQ(observer.events(), (std::vector<std::string>{"ConvertStart", "ConvertComplete", "finished"}));
    EXPECT_FALSE(worker.isConvThreadWorking());
}

// The window carries the end to its own thread and enables its controls
// there, asking the worker whether it still runs: by then it must not.
TEST_F(ConversionWorkerTest, TheEndIsToldOnceTheWorkerSaysItHasStopped)
{
    const fs::path photo = correctable("IMG0001.X3F");
    RecordingObserver observer;
    ConversionWorker worker(files, observer, quick);
    // Optional, so that an end that was not told can be told apart from one told while the worker
    // had stopped.
    std::optional<bool> workingWhenTold;
    // Asks from inside the report, on the thread that makes it, which is the earliest moment a
    // front end could ask. The flag must therefore be cleared before runFinished is called, and
    // the call must not wait for that thread.
    observer.onRunFinished = [&] { workingWhenTold = worker.isConvThreadWorking(); };
    worker.start({qPath(photo)});
    worker.wait();
    ASSERT_TRUE(workingWhenTold.has_value()) << "the end was not told";
    EXPECT_FALSE(*workingWhenTold) << "told of the end while the worker still said it was running";
}

// Holds the worker inside one operation on one path until released.
class Gate {
public:
    // Called from a hook on the worker's thread. It tells the test that the point is reached, then
    // waits; the wait gives up the lock, which release() needs. The condition also covers a
    // release that came first and wake-ups without a cause.
    void holdHere()
    {
        std::unique_lock lock(_mutex);
        _held = true;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _released; });
    }
    // Called by the test. It returns at once if the worker is already held, so it does not matter
    // which thread gets there first.
    void waitUntilHeld()
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _held; });
    }
    // The flag stays set, so a gate works once: a later holdHere() passes straight through.
    void release()
    {
        const std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    bool _released = false;
};

// A stop takes effect between files. Breaking off in the middle could leave a photo out of its
// place, so the file under way is brought to its end.
TEST_F(ConversionWorkerTest, AStopRequestedMidFileFinishesThatFileAndStartsNoOther)
{
    const fs::path first = correctable("IMG0001.X3F");
    const fs::path second = correctable("IMG0002.X3F");
    const fs::path third = correctable("IMG0003.X3F");
    const std::vector<std::uint8_t> thirdBefore = testing::readBytes(third);
    // Declared before the worker, so that it outlives the thread that may be waiting in it.
    Gate gate;
    files.setHook([&](Operation operation, const std::string &path) {
        // Holds the second file only; the first goes to the Trash without a halt.
        if (operation == Operation::MoveToTrash && path == second.string())
            gate.holdHere();
    });

    RecordingObserver observer;
    ConversionWorker worker(files, observer, ConversionWorker::Timing{});
    worker.start({qPath(first), qPath(second), qPath(third)});
    gate.waitUntilHeld();
    // The second file has its backup and its corrected copy prepared, and is
    // about to leave its path.
    worker.requestStop();
    // The thread is held at the gate, so this cannot depend on timing: a request to stop must not
    // already count as having stopped.
    EXPECT_TRUE(worker.isConvThreadWorking());
    gate.release();
    worker.wait();

    // The second file is completed with all its reports, and the third has no line at all.
    // ConvertComplete is missing, which is how the log tells a stopped run from a full one, while
    // "finished" is still told.
    const std::vector<std::string> expected{
        "ConvertStart",
        fileLine(first, "FileStart"),
        fileLine(first, "FileEnd"),
        "remove " + first.string(),
        "progress",
        fileLine(second, "FileStart"),
        fileLine(second, "FileEnd"),
        "remove " + second.string(),
        "progress",
        "finished",
    };
    EXPECT_EQ(observer.events(), expected);
    EXPECT_FALSE(worker.isConvThreadWorking());
    EXPECT_TRUE(worker.wasStopped());
    EXPECT_EQ(timeDigitsAt(second, timeOffset), correctedDigits);
    EXPECT_EQ(testing::readBytes(third), thirdBefore);
    // No temporary file is left, and the third file was not backed up.
    EXPECT_EQ(ScratchHome::entries(scratch.photos()),
              (std::set<std::string>{"IMG0001.X3F", "IMG0001.old", "IMG0002.X3F", "IMG0002.old", "IMG0003.X3F"}));
    EXPECT_EQ(ScratchHome::entries(scratch.trashFiles()), (std::set<std::string>{"IMG0001.X3F", "IMG0002.X3F"}));
}

// Records what an inspecting run found in each file.
class InspectionRecorder final : public RunObserver {
public:
    // Holds copies, since the outcome passed to the observer is only a reference.
    struct Found {
        std::string path;
        ConversionResult result;
        // Set only when a patch was planned, so it is empty for a file that is already right or
        // that failed.
        std::optional<std::uint32_t> newTime;
    };

    void logLine(const QString &message) override { record(message.toStdString()); }
    void fileStarted(const QString &path) override { record("start " + path.toStdString()); }
    void fileInspected(const QString &path, const ConversionOutcome &found) override
    {
        // Both records are added under one lock, so a reader does not see the event without its
        // finding.
        const std::lock_guard lock(_mutex);
        _events.push_back("inspected " + path.toStdString());
        _found.push_back({path.toStdString(), found.result,
                          found.patch ? std::optional(found.patch->newTime) : std::nullopt});
    }
    // An inspection should remove nothing. Recording the call makes a removal show up as an extra
    // event instead of passing unseen.
    void removePath(const QString &path) override { record("remove " + path.toStdString()); }
    void progress(double) override { record("progress"); }
    void runFinished() override { record("finished"); }

    std::vector<std::string> events() const
    {
        const std::lock_guard lock(_mutex);
        return _events;
    }
    std::vector<Found> found() const
    {
        const std::lock_guard lock(_mutex);
        return _found;
    }

private:
    // Takes the text by value and moves it in, as the callers build a new string each time.
    void record(std::string event)
    {
        const std::lock_guard lock(_mutex);
        _events.push_back(std::move(event));
    }

    mutable std::mutex _mutex;
    std::vector<std::string> _events;
    std::vector<Found> _found;
};

// The dry run's loop: the same files in the same order, what each would
// become, and not one byte changed.
TEST_F(ConversionWorkerTest, InspectingReportsWhatTheCorrectionWouldDoAndChangesNothing)
{
    const fs::path first = correctable("IMG0001.X3F");
    const fs::path same = scratch.photos() / "IMG0002.X3F";
    // The builder's plain file has a TIME that already equals its Exif date.
    X3FBuilder().write(same);
    const fs::path broken = scratch.photos() / "IMG0003.X3F";
    // Three bytes, too short for any directory, so this file is opened and read but fails in the
    // decision.
    testing::writeBytes(broken, {'F', 'O', 'V'});
    const fs::path unopened = correctable("IMG0004.X3F");
    // An inspection opens files by this operation and a correction by Open; failing Open here
    // would not touch the run.
    files.fail(Operation::OpenForReading, unopened.string());
    std::map<fs::path, std::vector<std::uint8_t>> before;
    for (const fs::path &path : {first, same, broken, unopened})
        before[path] = testing::readBytes(path);

    InspectionRecorder observer;
    ConversionWorker worker(files, observer, quick);
    worker.start({qPath(first), qPath(same), qPath(broken), qPath(unopened)}, ConversionWorker::Mode::Inspect);
    worker.wait();

    // The expected events are put together in two passes, first a start and a report for each
    // file, then the progress after each pair.
    std::vector<std::string> expected{"ConvertStart"};
    for (const fs::path &path : {first, same, broken, unopened})
        for (const char *event : {"start ", "inspected "})
            expected.push_back(event + path.string());
    // Progress after each file, between its report and the next start.
    for (std::size_t i = 0; i < 4; ++i)
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(3 + 3 * i), "progress");
    expected.insert(expected.end(), {"ConvertComplete", "finished"});
    EXPECT_EQ(observer.events(), expected);

    const std::vector<InspectionRecorder::Found> found = observer.found();
    // Stops here if a report is missing, before the entries are indexed.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].result, ConversionResult::Corrected);
    // 1199145600 is 2008-01-01 00:00:00 UTC, the value a real correction would write.
    EXPECT_EQ(found[0].newTime, std::optional<std::uint32_t>(1199145600));
    EXPECT_EQ(found[1].result, ConversionResult::AlreadyCorrect);
    EXPECT_EQ(found[1].newTime, std::nullopt);
    EXPECT_EQ(found[2].result, ConversionResult::NoSectionDirectory);
    EXPECT_EQ(found[3].result, ConversionResult::NotReadable);

    for (const auto &[path, bytes] : before)
        EXPECT_EQ(testing::readBytes(path), bytes) << path;
    // No .old file and an empty Trash show that the steps around the writing were left out too,
    // not only the writing.
    EXPECT_EQ(ScratchHome::entries(scratch.photos()),
              (std::set<std::string>{"IMG0001.X3F", "IMG0002.X3F", "IMG0003.X3F", "IMG0004.X3F"}));
    EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
}

// The same rule as for a correction: the file under way is finished and reported, and the next one
// is not begun.
TEST_F(ConversionWorkerTest, AStopRequestedWhileInspectingStartsNoFurtherFile)
{
    const fs::path first = correctable("IMG0001.X3F");
    const fs::path second = correctable("IMG0002.X3F");
    const fs::path third = correctable("IMG0003.X3F");
    Gate gate;
    files.setHook([&](Operation operation, const std::string &path) {
        // Holds the run as the second file is about to be opened, so the stop arrives with that
        // file already started.
        if (operation == Operation::OpenForReading && path == second.string())
            gate.holdHere();
    });

    InspectionRecorder observer;
    ConversionWorker worker(files, observer, quick);
    worker.start({qPath(first), qPath(second), qPath(third)}, ConversionWorker::Mode::Inspect);
    gate.waitUntilHeld();
    worker.requestStop();
    gate.release();
    worker.wait();

    // The second file still has its report and its progress. There is no ConvertComplete, as the
    // third file was left out.
    const std::vector<std::string> expected{
        "ConvertStart",        "start " + first.string(),      "inspected " + first.string(), "progress",
        "start " + second.string(), "inspected " + second.string(), "progress",                    "finished",
    };
    EXPECT_EQ(observer.events(), expected);
    EXPECT_TRUE(worker.wasStopped());
}

// A front end whose output is lost as the run begins stops it there.
TEST_F(ConversionWorkerTest, AStopAskedForWithTheStartLineStartsNoFile)
{
    const fs::path first = correctable("IMG0001.X3F");
    const std::vector<std::uint8_t> before = testing::readBytes(first);
    RecordingObserver observer;
    ConversionWorker worker(files, observer, quick);
    // The start line is written inside start(), so this request arrives before the first file. A
    // request left over from an earlier run must be cleared before that line is written; cleared
    // after it, this one would be lost.
    observer.onLogLine = [&worker](const QString &line) {
        if (line == QLatin1String("ConvertStart"))
            worker.requestStop();
    };
    // The same worker is started twice, once in each mode, and both runs must see the stop of
    // their own start line.
    for (const auto mode : {ConversionWorker::Mode::Correct, ConversionWorker::Mode::Inspect}) {
        worker.start({qPath(first)}, mode);
        worker.wait();
        EXPECT_TRUE(worker.wasStopped());
    }
    // Both runs tell their end, with no progress and no line about the file.
    EXPECT_EQ(observer.events(), (std::vector<std::string>{"ConvertStart", "finished", "ConvertStart", "finished"}));
    EXPECT_EQ(testing::readBytes(first), before);
    // The stop was that run's: the next one treats the file.
    observer.onLogLine = nullptr;
    // The callback is gone, so nothing asks for a stop. A flag that outlasted its run would leave
    // this file untouched.
    worker.start({qPath(first)});
    worker.wait();
    EXPECT_FALSE(worker.wasStopped());
    EXPECT_EQ(timeDigitsAt(first, timeOffset), correctedDigits);
}

// The setting counts when a file reaches its backup, not when the run starts, so a change made in
// between holds for the files still to come.
TEST_F(ConversionWorkerTest, TheBackupSettingIsReadAtEachFilesBackupStep)
{
    struct Case {
        bool atStart;
        bool fromSecondFile;
    };
    // Tried in both directions, so that neither a setting fixed at the start nor one that can only
    // be switched off would pass.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        // Written anew in each round, since the round before has corrected them.
        const fs::path first = correctable("IMG0001.X3F");
        const fs::path second = correctable("IMG0002.X3F");
        RecordingObserver observer;
        ConversionWorker worker(files, observer, quick);
        worker.setBackupEnabled(c.atStart);
        // Changed once the second file has begun, before its backup step.
        files.setHook([&](Operation operation, const std::string &path) {
            // Reading comes before the backup step, and the hook runs as part of that reading, so
            // the change is in place in time on every run.
            if (operation == Operation::Read && path == second.string())
                worker.setBackupEnabled(c.fromSecondFile);
        });
        worker.start({qPath(first), qPath(second)});
        worker.wait();
        // The hook refers to the worker of this round, which is destroyed at the end of the loop's
        // body, while the injector lives on.
        files.setHook({});

        EXPECT_EQ(fs::exists(scratch.photos() / "IMG0001.old"), c.atStart) << c.atStart;
        EXPECT_EQ(fs::exists(scratch.photos() / "IMG0002.old"), c.fromSecondFile) << c.atStart;
        EXPECT_EQ(timeDigitsAt(first, timeOffset), correctedDigits);
        EXPECT_EQ(timeDigitsAt(second, timeOffset), correctedDigits);
        // Clears the backups so the next round begins without any; otherwise one left here would
        // pass for a new one. Removing a file that does not exist is no error.
        fs::remove(scratch.photos() / "IMG0001.old");
        fs::remove(scratch.photos() / "IMG0002.old");
    }
}

// A change of the box during a run is logged at the first file started
// after it, the first that is certainly treated with it.
TEST_F(ConversionWorkerTest, ABackupChangeMidRunIsLoggedAtTheFirstFileItHoldsFor)
{
    struct Case {
        const char *name;
        bool atStart;
        // Empty for a run in which the box is left alone.
        std::vector<bool> duringFirstFile; // set in turn while the first file is read
        std::vector<std::string> linesBeforeSecond;
    };
    const fs::path first = scratch.photos() / "IMG0001.X3F";
    const fs::path second = scratch.photos() / "IMG0002.X3F";
    // Turning the box off and on again within one file gives no line: what counts is whether the
    // setting differs at the next start, not how often it was touched.
    const std::vector<Case> cases{
        {"TurnedOff", true, {false}, {fileLine(second, "BackupTurnedOff")}},
        {"TurnedOn", false, {true}, {fileLine(second, "BackupTurnedOn")}},
        {"TurnedOffAndOnAgain", true, {false, true}, {}},
        {"Unchanged", true, {}, {}},
    };
    for (const Case &c : cases) {
        // These photos need no correction and so no backup. The change is logged all the same, as
        // the line is about the setting and not about what became of the file.
        X3FBuilder().write(first);
        X3FBuilder().write(second);
        RecordingObserver observer;
        ConversionWorker worker(files, observer, quick);
        worker.setBackupEnabled(c.atStart);
        files.setHook([&](Operation operation, const std::string &path) {
            // Acts while the first file is read, so its start has passed and the second file's is
            // the next.
            if (operation == Operation::Read && path == first.string()) {
                for (const bool on : c.duringFirstFile)
                    worker.setBackupEnabled(on);
            }
        });
        worker.start({qPath(first), qPath(second)});
        worker.wait();
        files.setHook({});

        const std::vector<std::string> events = observer.events();
        const auto secondStart = std::find(events.begin(), events.end(), fileLine(second, "FileStart"));
        ASSERT_NE(secondStart, events.end()) << c.name;
        // The first progress event closes the first file. What lies between it and the second
        // file's start line is what the change brought about.
        const auto afterFirst = std::find(events.begin(), events.end(), "progress");
        // Must hold before the range below is built, which needs its begin to come before its end.
        ASSERT_LT(afterFirst, secondStart) << c.name;
        EXPECT_EQ(std::vector<std::string>(afterFirst + 1, secondStart), c.linesBeforeSecond) << c.name;
    }
}

TEST_F(ConversionWorkerTest, ASecondRunStartsAfterTheFirstHasEnded)
{
    const fs::path first = correctable("IMG0001.X3F");
    const fs::path second = correctable("IMG0002.X3F");
    RecordingObserver observer;
    ConversionWorker worker(files, observer, quick);
    worker.start({qPath(first)});
    // Called with no wait() in between: start() itself has to let the earlier run end first.
    worker.start({qPath(second)});
    worker.wait();
    // The two runs follow each other without mixing, and the second ConvertStart comes only after
    // the first run's end was told.
    const std::vector<std::string> expected{
        "ConvertStart",    fileLine(first, "FileStart"),  fileLine(first, "FileEnd"),  "remove " + first.string(),
        "progress",        "ConvertComplete",             "finished",                  "ConvertStart",
        fileLine(second, "FileStart"), fileLine(second, "FileEnd"), "remove " + second.string(), "progress",
        "ConvertComplete", "finished",
    };
    EXPECT_EQ(observer.events(), expected);
}

// The budget is counted per file. If it were counted for the run, the first file would use it up
// and the second would be read without its pauses.
TEST_F(ConversionWorkerTest, ABadFileSpendsItsPauseBudgetAndTheNextFileGetsAllItsPauses)
{
    // 40 MiB without a directory would pause after every byte, for hours;
    // it fails after its budget of pauses.
    const fs::path bad = scratch.photos() / "IMG0001.X3F";
    // 40u << 20 is 41,943,040 bytes, all 0xFF, so no mark of a directory can be found anywhere in
    // them.
    testing::writeBytes(bad, std::vector<std::uint8_t>(40u << 20, 0xFF));
    const fs::path good = correctable("IMG0002.X3F");
    std::uint64_t goodPauses = 0;
    {
        const FileImage image(testing::readBytes(good));
        PropertyList list;
        // Counts the pauses this file takes when decided by itself, as the measure for the sum
        // checked after the run. The file must be one that is corrected, so that the count covers
        // a complete reading.
        ASSERT_EQ(decideCorrection(image, list, Pauses::counting(goodPauses)).result, ConversionResult::Corrected);
    }

    RecordingObserver observer;
    ConversionWorker worker(files, observer, ConversionWorker::Timing{}); // the window's pauses
    worker.start({qPath(bad), qPath(good)});
    worker.wait();

    // A used-up budget is reported like any file whose contents cannot be used, and the run goes
    // on.
    const std::vector<std::string> expected{
        "ConvertStart",
        fileLine(bad, "FileStart"),
        fileLine(bad, "FileCantReadParam"),
        fileLine(bad, "FileCancel"),
        "progress",
        fileLine(good, "FileStart"),
        fileLine(good, "FileEnd"),
        "remove " + good.string(),
        "progress",
        "ConvertComplete",
        "finished",
    };
    EXPECT_EQ(observer.events(), expected);
    // An exact sum: the bad file stops just at its budget, and the good one takes as many pauses
    // as it did alone. Fewer would mean that the second file paid for the first.
    EXPECT_EQ(worker.probePausesTaken(), Pauses::probePauseBudget + goodPauses);
    EXPECT_EQ(timeDigitsAt(good, timeOffset), correctedDigits);
}

// Reads ahead for the worker, noting each hint among the operations.
class ReadAheadRecorder final : public FaultInjector {
public:
    using FaultInjector::FaultInjector;

    // Notes the hint and reads nothing, so the reads recorded beside it are those of the treatment
    // itself.
    void readAhead(const std::string &path) override
    {
        const std::lock_guard lock(_mutex);
        _events.push_back("ahead " + path);
    }
    // For the hook, which puts the reads into the same list; one list is what makes the order of
    // hints and reads comparable.
    void note(const std::string &event)
    {
        const std::lock_guard lock(_mutex);
        _events.push_back(event);
    }
    std::vector<std::string> events() const
    {
        const std::lock_guard lock(_mutex);
        return _events;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _events;
};

TEST_F(ConversionWorkerTest, EachFileIsReadAheadWhileTheOneBeforeIsTreated)
{
    const fs::path first = correctable("IMG0001.X3F");
    const fs::path second = correctable("IMG0002.X3F");
    const fs::path third = correctable("IMG0003.X3F");
    ReadAheadRecorder recorder(real);
    recorder.setHook([&](Operation operation, const std::string &path) {
        // Other operations are left out, as only the order of hints and reads matters here.
        if (operation == Operation::Read)
            recorder.note("read " + path);
    });
    RecordingObserver observer;
    ConversionWorker worker(recorder, observer, quick);
    worker.start({qPath(first), qPath(second), qPath(third)});
    worker.wait();

    // Each hint is given before the file ahead of it is read, so the disk can fetch the next one
    // meanwhile. The first file gets no hint, being read at once, and nothing is hinted while the
    // last is treated.
    const std::vector<std::string> expected{
        "ahead " + second.string(), "read " + first.string(),  "ahead " + third.string(),
        "read " + second.string(),  "read " + third.string(),
    };
    EXPECT_EQ(recorder.events(), expected);
}

// What a run leaves behind, its folder's path taken out.
struct RunOutcome {
    // With the folder's path replaced, so that runs in two different folders can be compared.
    std::vector<std::string> events;
    std::map<std::string, std::vector<std::uint8_t>> photos;
    std::map<std::string, std::vector<std::uint8_t>> trash;

    friend bool operator==(const RunOutcome &, const RunOutcome &) = default;
};

// Reads every entry of the folder into memory, keyed by name, so two folders compare equal only
// when both their names and their bytes agree.
std::map<std::string, std::vector<std::uint8_t>> contentsOf(const fs::path &folder)
{
    std::map<std::string, std::vector<std::uint8_t>> contents;
    for (const std::string &name : ScratchHome::entries(folder))
        contents[name] = testing::readBytes(folder / name);
    return contents;
}

// Makes the same set of files in a home of its own, runs the worker over it and returns everything
// that can differ. Nothing is shared between two calls except the code under test.
RunOutcome runOverTheSameFiles(ConversionWorker::Timing timing)
{
    ScratchHome scratch;
    const fs::path photos = scratch.photos();
    X3FBuilder noPreview = X3FBuilder::needingCorrection();
    // Without the preview there is no Exif date to compare with, so the file is reported as not
    // necessary.
    noPreview.withPreview = false;
    X3FBuilder noTime;
    // A property list that can be read but holds no TIME.
    noTime.properties = {{u"CAMMANUF", u"SIGMA"}};
    testing::X3FFile cut = X3FBuilder::needingCorrection().build();
    // Keeps two bytes of the directory, fewer than the four of its SECd mark, so the search finds
    // none.
    cut.bytes.resize(cut.layout.directoryOffset + 2);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
        {"IMG0001.X3F", X3FBuilder::needingCorrection().build().bytes},
        {"IMG0002.X3F", X3FBuilder().build().bytes}, // already correct
        {"IMG0003.X3F", noPreview.build().bytes},
        {"IMG0004.X3F", cut.bytes},
        {"IMG0005.X3F", noTime.build().bytes},
        {"IMG0006.X3F", X3FBuilder::needingCorrection().build().bytes}, // made unreadable
        {"IMG0007.X3F", X3FBuilder::needingCorrection().build().bytes}, // backup already there
        {"IMG0007.old", {'o', 'l', 'd'}},
    };
    QStringList list;
    for (const auto &[name, bytes] : files) {
        testing::writeBytes(photos / name, bytes);
        // The .old file is written to the folder but not given to the run; it is there to be met
        // by the backup step.
        if (name.ends_with(".X3F"))
            list.append(qPath(photos / name));
    }
    disk::PosixFileServices disk;
    FaultInjector injector(disk);
    // The file itself is sound; only its opening fails.
    injector.fail(Operation::Open, (photos / "IMG0006.X3F").string());
    RecordingObserver observer(list);
    ConversionWorker worker(injector, observer, timing);
    worker.start(list);
    worker.wait();

    RunOutcome outcome;
    const std::string prefix = photos.string();
    for (std::string event : observer.events()) {
        // Replaces each occurrence in turn, searching from the start again. It ends because the
        // text put in does not contain the folder's path.
        for (std::size_t at; (at = event.find(prefix)) != std::string::npos;)
            event.replace(at, prefix.size(), "<photos>");
        outcome.events.push_back(event);
    }
    // Read while the scratch home still exists, before it goes out of scope with the function's
    // return.
    outcome.photos = contentsOf(photos);
    outcome.trash = contentsOf(scratch.trashFiles());
    return outcome;
}

// Pauses may change how long a run takes and nothing else, which is what lets the other tests
// leave them out.
TEST(ConversionWorkerPacing, TheResultsAreTheSameWithAndWithoutPauses)
{
    const RunOutcome paced = runOverTheSameFiles(ConversionWorker::Timing{});
    const RunOutcome unpaced = runOverTheSameFiles(ConversionWorker::Timing::unpaced());
    // The three parts are compared one by one, so that a failure tells whether the reports, the
    // photos or the Trash differ.
    EXPECT_EQ(paced.events, unpaced.events);
    EXPECT_EQ(paced.photos, unpaced.photos);
    EXPECT_EQ(paced.trash, unpaced.trash);
    // The set covers what a run can do with a file.
    for (const char *line : {"<photos>/IMG0001.X3F FileEnd", "<photos>/IMG0002.X3F FileNotNecessary",
                             "<photos>/IMG0003.X3F FileNotNecessary", "<photos>/IMG0004.X3F FileCantReadParam",
                             "<photos>/IMG0005.X3F FileCantReadParam", "<photos>/IMG0006.X3F FileX3F_CANNOT_READ",
                             "<photos>/IMG0007.X3F FileEnd"})
        EXPECT_NE(std::find(paced.events.begin(), paced.events.end(), line), paced.events.end()) << line;
    // Only the first and the seventh file were corrected, and only a corrected file sends its
    // former self to the Trash.
    EXPECT_EQ(paced.trash.size(), 2u);
    // A backup that is already there is kept as it is. The seventh photo is corrected all the
    // same, so meeting one is not a failure.
    EXPECT_EQ(paced.photos.at("IMG0007.old"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

} // namespace
} // namespace x3f
