#include "batch/file_selection.h"

#include "tests/support/scratch_home.h"
#include "tests/support/swapped_tree.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;

TEST(FileSelection, AFolderSwappedForALinkWhileItIsWalkedBringsNoFileOfTheLinksIntoTheRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the swapper as another user needs root";
    // A tree of another user's, whose subfolder they keep swapping with a
    // link to a folder of ours: our file must never be selected, under any
    // name, or the run would correct it as if it were theirs.
    ScratchHome scratch;
    testing::SwappedTree tree(scratch);
    ASSERT_TRUE(tree.swapping());
    int theirsSelected = 0;
    int oursSelected = 0;
    for (int walk = 0; walk < 20000 && theirsSelected < 500 && oursSelected == 0; ++walk) {
        const FileSelection selection({tree.top.string()});
        for (const QString &path : selection.paths) {
            theirsSelected += path.endsWith(QStringLiteral("/theirs.X3F"));
            oursSelected += path.endsWith(QStringLiteral("/ours.X3F"));
        }
    }
    const long swaps = tree.stop();
    ASSERT_GT(swaps, 0) << "the other user never swapped the folder";
    EXPECT_GT(theirsSelected, 0);
    EXPECT_EQ(oursSelected, 0) << "a file behind a swapped-in link was selected";
}

// The photo folder mounted again inside itself: each photo is reached by
// two paths, as the same entry of the same folder, and is listed once. Two
// names of one file (a hard link) are two entries, each listed.
TEST(FileSelection, AFileReachedTwiceIsListedOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a bind mount needs root";
    ScratchHome scratch;
    const fs::path top = scratch.photos();
    fs::create_directories(top / "again");
    std::fclose(std::fopen((top / "A.X3F").c_str(), "w"));
    fs::create_hard_link(top / "A.X3F", top / "B.X3F");
    if (::mount(top.c_str(), (top / "again").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{top / "again"};

    for (const std::vector<std::string> &named :
         {std::vector<std::string>{top.string()}, {top.string(), (top / "again").string()},
          {(top / "A.X3F").string(), (top / "again" / "A.X3F").string(), (top / "again" / "B.X3F").string()}}) {
        const FileSelection selection(named);
        ASSERT_EQ(selection.paths.size(), 2) << selection.paths.join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(selection.paths[0].section(QLatin1Char('/'), -1), selection.paths[1].section(QLatin1Char('/'), -1));
    }
}

} // namespace
} // namespace x3f
