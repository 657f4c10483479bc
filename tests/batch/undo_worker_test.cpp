/*
 * Undoes recorded runs with an UndoWorker and checks what its observer is told and in which order.
 * correctedRun() first corrects new files in a scratch home and returns the id of their record,
 * which is all the worker gets besides the number of files. The worker reports from its own thread
 * to a Collected, which stores the calls under a mutex. The test thread sleeps in waitForTheEnd()
 * until undoFinished() has come, and only then reads what was stored.
 */
#include "batch/undo_worker.h"

#include "batch/message_catalogue.h"
#include "batch/undo_lines.h"
#include "core/converter.h"
#include "disk/posix_file_services.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;

// What the worker told, in order, from whichever thread.
class Collected final : public UndoObserver {
public:
    void logLine(const QString &message) override
    {
        const std::lock_guard lock(_mutex);
        lines.push_back(message);
    }
    void progress(double percent) override
    {
        const std::lock_guard lock(_mutex);
        percents.push_back(percent);
    }
    // The result is stored before done is set, both under the lock, so a waiter that sees done
    // also sees the whole result.
    void undoFinished(const disk::UndoRunResult &finished) override
    {
        const std::lock_guard lock(_mutex);
        result = finished;
        done = true;
        _ended.notify_all();
    }
    // The predicate covers both an end that came before the wait began and a wakeup without cause.
    // Returning means that the last report is in, not that the thread has ended; worker.wait() is
    // for that.
    void waitForTheEnd()
    {
        std::unique_lock lock(_mutex);
        _ended.wait(lock, [this] { return done; });
    }

    // Public and read without the lock, so a test may look at these only after waitForTheEnd().
    std::vector<QString> lines;
    std::vector<double> percents;
    disk::UndoRunResult result;
    bool done = false;

private:
    std::mutex _mutex;
    std::condition_variable _ended;
};

// A run over `count` files, recorded; gives the record's name.
std::string correctedRun(const ScratchHome &home, int count)
{
    // Declared before the options and the services that point to it, so it is destroyed after
    // them.
    disk::RunRecord record;
    disk::PosixFileServices::Options options;
    options.record = &record;
    disk::PosixFileServices files(options);
    X3FDateConverter converter(files, Pauses::none());
    for (int i = 0; i < count; ++i) {
        // Appended: GCC 12 warns falsely (-Wrestrict) on "F" + to_string().
        std::string name("F");
        name.append(std::to_string(i)).append(".X3F");
        const fs::path path = home.photos() / name;
        testing::X3FBuilder::needingCorrection().write(path);
        PropertyList properties;
        const std::atomic<bool> backup(true);
        // ADD_FAILURE() because the fatal ASSERT macros return nothing and cannot be used in a
        // function that returns a string.
        if (converter.convertX3FDate(path.string(), properties, backup) != ConversionResult::Corrected)
            ADD_FAILURE() << "not corrected: " << path;
    }
    return record.id();
}

TEST(UndoWorker, TellsEachFileAndTheEndFromItsThread)
{
    ScratchHome home;
    const std::string id = correctedRun(home, 3);
    Collected told;
    UndoWorker worker(told);
    worker.start(id, 3);
    told.waitForTheEnd();
    // The end is told from inside the worker's thread, so isWorking() could still be true here
    // without this wait.
    worker.wait();
    EXPECT_FALSE(worker.isWorking());
    EXPECT_EQ(told.result.status, disk::UndoRunStatus::Done);
    EXPECT_EQ(told.result.restored, 3u);
    const QString restored = MessageCatalogue::text(keys::UndoFileRestored);
    // The files come back in reverse order of correction: F0, F1, F2 were corrected, F2, F1, F0
    // are undone. The texts are taken from the catalogue on both sides, so no language needs to be
    // installed.
    const std::vector<QString> expected = {
        MessageCatalogue::text(keys::UndoStart),
        QString::fromStdString((home.photos() / "F2.X3F").string()) + QLatin1Char(' ') + restored,
        QString::fromStdString((home.photos() / "F1.X3F").string()) + QLatin1Char(' ') + restored,
        QString::fromStdString((home.photos() / "F0.X3F").string()) + QLatin1Char(' ') + restored,
        MessageCatalogue::text(keys::UndoComplete),
    };
    EXPECT_EQ(told.lines, expected);
    ASSERT_EQ(told.percents.size(), 3u);
    EXPECT_DOUBLE_EQ(told.percents.back(), 100.0);
    EXPECT_LT(told.percents.front(), told.percents.back());
}

TEST(UndoWorker, AStopFinishesTheFileBeingPutBackAndStartsNoOther)
{
    ScratchHome home;
    const std::string id = correctedRun(home, 4);
    // Stopped as soon as the first file is told, as Ctrl+C would.
    class StopAtFirst final : public UndoObserver {
    public:
        // The worker needs its observer when it is built, so the pointer back to it is filled in
        // afterwards, and before start(), as fileUndone() uses it.
        UndoWorker *worker = nullptr;
        Collected &inner;
        explicit StopAtFirst(Collected &collected) : inner(collected) {}
        void logLine(const QString &message) override { inner.logLine(message); }
        void fileUndone(const disk::UndoFileReport &report) override
        {
            // This override takes the report itself, so it has to pass the file's line on.
            inner.logLine(undoFileMessage(report));
            worker->requestStop();
        }
        void progress(double percent) override { inner.progress(percent); }
        void undoFinished(const disk::UndoRunResult &result) override { inner.undoFinished(result); }
    };
    Collected told;
    StopAtFirst stopping(told);
    UndoWorker worker(stopping);
    stopping.worker = &worker;
    worker.start(id, 4);
    told.waitForTheEnd();
    worker.wait();
    EXPECT_EQ(told.result.status, disk::UndoRunStatus::Stopped);
    // The stop is asked for while the first of four files is being told, so exactly one is
    // restored and three are left.
    EXPECT_EQ(told.result.restored, 1u);
    EXPECT_EQ(told.lines.back(), MessageCatalogue::text(keys::UndoStopped));

    // The next undo puts back the rest.
    Collected again;
    // Given the same id and the full count of 4, though one file is already undone; only the other
    // 3 count as restored.
    UndoWorker second(again);
    second.start(id, 4);
    again.waitForTheEnd();
    EXPECT_EQ(again.result.restored, 3u);
}

} // namespace
} // namespace x3f
