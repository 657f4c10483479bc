/*
 * Walks small real trees and checks which kind the visitor is told for each path and which folders
 * are entered. The visitor's return value decides whether the walk goes into a folder; `walked`
 * says yes to real folders and collects what it was shown in a map. The first test compares that
 * map with a tree holding files, links and a pipe. The second repeats the walk while another user
 * keeps swapping a folder with a link, and counts what appeared under the two names.
 */
#include "disk/folder_walk.h"

#include "tests/support/scratch_home.h"
#include "tests/support/swapped_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::WalkedKind;
using testing::ScratchHome;

// What one walk visited, by path; every folder entered.
std::map<std::string, WalkedKind> walked(const fs::path &top)
{
    // Keyed by path, so the comparisons do not depend on the order in which a folder lists its
    // entries.
    std::map<std::string, WalkedKind> seen;
    disk::walkFolder(top.string(), [&](const std::string &path, const std::string &, WalkedKind kind, const disk::WalkedFolder &) {
        seen[path] = kind;
        return kind == WalkedKind::Folder;
    });
    return seen;
}

void touch(const fs::path &path)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    // A failure here ends only this helper; the test that called it carries on.
    ASSERT_NE(file, nullptr) << path;
    std::fclose(file);
}

TEST(FolderWalk, TellsEachEntryByWhatItIsAndEntersOnlyRealFolders)
{
    ScratchHome scratch;
    const fs::path top = scratch.photos();
    fs::create_directories(top / "sub" / "deeper");
    // Lies outside the walked folder, so its file can show up only if the walk went through the
    // link.
    fs::create_directories(scratch.root() / "elsewhere");
    touch(top / "a.X3F");
    touch(top / "sub" / "deeper" / "b.X3F");
    touch(scratch.root() / "elsewhere" / "c.X3F");
    fs::create_directory_symlink(scratch.root() / "elsewhere", top / "link-to-folder");
    fs::create_symlink(top / "a.X3F", top / "link-to-file");
    fs::create_symlink(top / "missing", top / "dangling");
    // Opening a pipe that has no writer blocks a plain reader, so a walk that opened every entry
    // would hang here.
    ASSERT_EQ(::mkfifo((top / "pipe").c_str(), 0600), 0);
    fs::create_symlink(top / "pipe", top / "link-to-pipe");

    // The whole map is compared, so an extra path fails as well: neither the top folder nor
    // anything below `link-to-folder` may appear. A link to a file or a pipe takes the kind of its
    // target; links to folders and dangling links have kinds of their own.
    const std::map<std::string, WalkedKind> expected{
        {(top / "a.X3F").string(), WalkedKind::File},
        {(top / "sub").string(), WalkedKind::Folder},
        {(top / "sub" / "deeper").string(), WalkedKind::Folder},
        {(top / "sub" / "deeper" / "b.X3F").string(), WalkedKind::File},
        {(top / "link-to-folder").string(), WalkedKind::LinkToFolder},
        {(top / "link-to-file").string(), WalkedKind::File},
        {(top / "dangling").string(), WalkedKind::DanglingLink},
        {(top / "pipe").string(), WalkedKind::Other},
        {(top / "link-to-pipe").string(), WalkedKind::Other},
    };
    EXPECT_EQ(walked(top), expected);

    // A folder the visitor declines is not entered, and one that does not
    // exist is said to be unreadable.
    std::map<std::string, WalkedKind> declined;
    disk::walkFolder(top.string(), [&](const std::string &path, const std::string &, WalkedKind kind, const disk::WalkedFolder &) {
        declined[path] = kind;
        return false;
    });
    // `deeper` stands inside `sub`, so it could be seen only if `sub` had been entered against the
    // visitor's answer.
    EXPECT_EQ(declined.count((top / "sub" / "deeper").string()), 0u);
    EXPECT_EQ(walked(top / "missing"),
              (std::map<std::string, WalkedKind>{{(top / "missing").string(), WalkedKind::Unreadable}}));
    // With the system's word for why.
    FailureCause why;
    disk::walkFolder((top / "missing").string(),
                     [&](const std::string &, const std::string &, WalkedKind, const disk::WalkedFolder &in) {
                         // The cause comes with the folder argument and not with the kind, so the
                         // visitor has to copy it out.
                         why = in.unreadable;
                         return false;
                     });
    EXPECT_EQ(why, FailureCause::systemError(ENOENT));
}

TEST(FolderWalk, AFolderSwappedForALinkWhileTheTreeIsWalkedIsNeverEntered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the swapper as another user needs root";
    // Another user owns the walked tree and keeps swapping its subfolder
    // with a link to a folder of ours; the walk must only ever show the
    // subfolder's own file under the subfolder's name.
    ScratchHome scratch;
    testing::SwappedTree tree(scratch);
    ASSERT_TRUE(tree.swapping());
    const fs::path &top = tree.top;
    int linkSeen = 0;
    int entered = 0;
    int oursShown = 0;
    // Goes on until both outcomes were met 200 times, and stops at the first wrong entry or after
    // 20000 walks, so a slow machine still finishes.
    for (int walk = 0; walk < 20000 && (linkSeen < 200 || entered < 200) && oursShown == 0; ++walk) {
        const auto seen = walked(top);
        const auto count = [&](const fs::path &path) { return static_cast<int>(seen.count(path.string())); };
        // The count guards `at`, which would throw if this walk had not shown `sub`. The result
        // adds 0 or 1.
        linkSeen += count(top / "sub") && seen.at((top / "sub").string()) == WalkedKind::LinkToFolder;
        entered += count(top / "sub" / "theirs.X3F");
        // The folder and the link trade names, so our file is looked for under both.
        oursShown += count(top / "sub" / "ours.X3F") + count(top / "swap" / "ours.X3F");
    }
    const long swaps = tree.stop();
    // Without a single swap, finding nothing of ours would prove nothing.
    ASSERT_GT(swaps, 0) << "the other user never swapped the folder";
    EXPECT_GT(linkSeen + entered, 0);
    EXPECT_EQ(oursShown, 0) << "a folder swapped for a link was entered";
}

} // namespace
} // namespace x3f
