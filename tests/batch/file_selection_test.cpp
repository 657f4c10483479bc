#include "batch/file_selection.h"

#include "tests/support/scratch_home.h"
#include "tests/support/swapped_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

} // namespace
} // namespace x3f
