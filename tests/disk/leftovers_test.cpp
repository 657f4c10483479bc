#include "disk/leftovers.h"

#include "tests/disk/trash_support.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::writeFile;

TEST(Leftovers, OnlyOurOwnHiddenFilesThatNoRunHoldsAreRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ScratchHome scratch;
    const fs::path folder = scratch.photos();
    // Held as a running program holds its copies, for as long as the test runs.
    const int held = ::open((folder / ".IMG3.X3F.x3f-timefix-Held01").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> make;
        bool removed;
    };
    const auto file = [](const fs::path &path) { writeFile(path, "copy"); };
    const Case cases[] = {
        {".IMG1.X3F.x3f-timefix-AbC123", file, true},  // a corrected copy left by a killed run
        {".IMG2.old.x3f-timefix-Xy9876", file, true},  // a backup left unnamed
        {".IMG3.X3F.x3f-timefix-Held01", [](const fs::path &) {}, false}, // a running program's
        {".IMG4.X3F.x3f-timefix-Other1",
         [&](const fs::path &path) {
             file(path);
             ASSERT_EQ(::chown(path.c_str(), testing::otherUser, testing::otherGroup), 0);
         },
         false}, // another user's file under such a name is theirs
        {".IMG5.X3F.x3f-timefix-Link01", [](const fs::path &path) { fs::create_symlink("IMG5.X3F", path); }, false},
        {".IMG6.X3F.x3f-timefix-Fold01", [](const fs::path &path) { fs::create_directory(path); }, false},
        {".IMG7.X3F.x3f-timefix-AB", file, false},     // not a name of ours
        {".IMG8.X3F.x3f-timefix-AB_DEF", file, false}, // nor this
        {"IMG9.X3F.x3f-timefix-ABCDEF", file, false},  // not hidden
        {"IMG1.X3F", file, false},
    };
    std::set<std::string> kept;
    for (const Case &c : cases) {
        c.make(folder / c.name);
        if (!c.removed)
            kept.insert(c.name);
    }

    disk::settleFolder(folder.string());
    EXPECT_EQ(ScratchHome::entries(folder), kept);
    ::close(held);
}

} // namespace
} // namespace x3f
