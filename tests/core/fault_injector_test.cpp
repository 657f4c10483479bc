/*
 * Puts a wrapper in front of the real disk services and checks that it can fail or hold chosen
 * operations on files in a scratch directory. One test gives two paths different faults and reads
 * the call counts; the other parks a read on a second thread inside a hook until the main thread
 * lets it go.
 */
#include "tests/support/fault_injector.h"
#include "disk/posix_file_services.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::FaultInjector;
using testing::ScratchHome;
using Operation = FaultInjector::Operation;

// A refusal becomes a null pointer and its code is lost, so the test that needs the code calls
// open() itself.
std::unique_ptr<OpenedFile> opened(FileServices &files, const fs::path &path)
{
    auto result = files.open(path.string());
    auto *file = std::get_if<std::unique_ptr<OpenedFile>>(&result);
    return file ? std::move(*file) : nullptr;
}

TEST(FaultInjector, FaultLimitedToOnePathSparesTheOthers)
{
    ScratchHome scratch;
    const fs::path first = scratch.photos() / "IMG0001.X3F";
    const fs::path second = scratch.photos() / "IMG0002.X3F";
    testing::writeBytes(first, {1});
    testing::writeBytes(second, {2});
    disk::PosixFileServices disk;
    FaultInjector files(disk);
    files.fail(Operation::Read, first.string());
    files.fail(Operation::Open, second.string());
    files.setOpenRefusal(ConversionResult::NotWritable);

    const auto firstFile = opened(files, first);
    ASSERT_NE(firstFile, nullptr);
    EXPECT_EQ(firstFile->read().length(), 0u);
    const auto refused = files.open(second.string());
    ASSERT_TRUE(std::holds_alternative<ConversionResult>(refused));
    EXPECT_EQ(std::get<ConversionResult>(refused), ConversionResult::NotWritable);
    // The other operation on each path is not failed.
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<OpenedFile>>(files.openForReading(second.string())));
    // The refused open counts like the one that worked; openForReading() would make it three if it
    // counted as an Open.
    EXPECT_EQ(files.calls(Operation::Open), 2);
    EXPECT_EQ(files.calls(Operation::Read), 1);
}

TEST(FaultInjector, HookCanHoldAnOperationUntilReleased)
{
    ScratchHome scratch;
    const fs::path path = scratch.photos() / "IMG0001.X3F";
    testing::writeBytes(path, {1, 2, 3});
    disk::PosixFileServices disk;
    FaultInjector files(disk);

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    files.setHook([&](Operation operation, const std::string &) {
        // The main thread opens the file before the worker exists, so a hook that also held Open
        // would wait for ever.
        if (operation != Operation::Read)
            return;
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        // Waiting gives up the mutex, which the main thread needs in order to set `released`.
        changed.wait(lock, [&] { return released; });
    });

    const auto file = opened(files, path);
    ASSERT_NE(file, nullptr);
    std::thread worker([&] { EXPECT_EQ(file->read().length(), 3u); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
        released = true;
        changed.notify_all();
    }
    worker.join();
    EXPECT_EQ(files.calls(Operation::Read), 1);
}

} // namespace
} // namespace x3f
