#include "fault_injector.h"
#include "qt_file_services.h"
#include "scratch_home.h"
#include "x3f_fixture.h"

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

TEST(FaultInjector, FaultLimitedToOnePathSparesTheOthers)
{
    ScratchHome scratch;
    const fs::path first = scratch.photos() / "IMG0001.X3F";
    const fs::path second = scratch.photos() / "IMG0002.X3F";
    testing::writeBytes(first, {1});
    testing::writeBytes(second, {2});
    QtFileServices disk;
    FaultInjector files(disk);
    files.fail(Operation::MoveToTrash, first.string());

    EXPECT_FALSE(files.moveToTrash(first.string()));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(files.moveToTrash(second.string()));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(files.calls(Operation::MoveToTrash), 2);
}

TEST(FaultInjector, HookCanHoldAnOperationUntilReleased)
{
    ScratchHome scratch;
    const fs::path path = scratch.photos() / "IMG0001.X3F";
    testing::writeBytes(path, {1});
    QtFileServices disk;
    FaultInjector files(disk);

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    files.setHook([&](Operation operation, const std::string &) {
        if (operation != Operation::MoveToTrash)
            return;
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });

    std::thread worker([&] { EXPECT_TRUE(files.moveToTrash(path.string())); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
        // Held before the move: the file is still in place.
        EXPECT_TRUE(fs::exists(path));
        released = true;
        changed.notify_all();
    }
    worker.join();
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace x3f
