#include "batch/file_selection.h"

#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <unistd.h>

#include <cstdio>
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
    fs::permissions(scratch.root(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path top = scratch.photos();
    const fs::path ours = scratch.root() / "ours";
    fs::create_directories(top / "sub");
    fs::create_directories(ours);
    for (const fs::path &path : {top / "sub" / "theirs.X3F", ours / "ours.X3F"})
        std::fclose(std::fopen(path.c_str(), "w"));
    for (const fs::path &path : {top, top / "sub", top / "sub" / "theirs.X3F"})
        ASSERT_EQ(::lchown(path.c_str(), testing::otherUser, testing::otherGroup), 0);

    fs::create_directory_symlink(ours, top / "swap");
    ASSERT_EQ(::lchown((top / "swap").c_str(), testing::otherUser, testing::otherGroup), 0);
    const int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    testing::OtherUserLoop swapper([&] {
        ::renameat2(folder, "sub", folder, "swap", RENAME_EXCHANGE);
    });
    ASSERT_TRUE(swapper.running());
    int theirsSelected = 0;
    int oursSelected = 0;
    for (int walk = 0; walk < 20000 && theirsSelected < 500 && oursSelected == 0; ++walk) {
        const FileSelection selection({top.string()});
        for (const QString &path : selection.paths) {
            theirsSelected += path.endsWith(QStringLiteral("/theirs.X3F"));
            oursSelected += path.endsWith(QStringLiteral("/ours.X3F"));
        }
    }
    const long swaps = swapper.stop();
    ::close(folder);
    ASSERT_GT(swaps, 0) << "the other user never swapped the folder";
    EXPECT_GT(theirsSelected, 0);
    EXPECT_EQ(oursSelected, 0) << "a file behind a swapped-in link was selected";
}

} // namespace
} // namespace x3f
