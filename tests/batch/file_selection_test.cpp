#include "batch/file_selection.h"

#include "core/converter.h"
#include "disk/posix_file_services.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"
#include "tests/support/swapped_tree.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <atomic>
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

// A tree of another user's, listed; they then rename its subfolder away and
// put in its place a link to a folder of ours that holds a file of the same
// name. The run opens the listed path again: it must find the folder the
// walk entered there, or leave the file, and never correct ours.
TEST(FileSelection, AWalkedFolderSwappedForALinkAfterTheWalkIsNotTreated)
{
    ScratchHome scratch;
    const fs::path top = scratch.photos();
    const fs::path ours = scratch.root() / "ours";
    fs::create_directories(top / "sub");
    fs::create_directories(ours);
    const auto theirs = testing::X3FBuilder::needingCorrection();
    auto oursBuilder = testing::X3FBuilder::needingCorrection();
    oursBuilder.fillerSeed = 7;
    theirs.write(top / "sub" / "A.X3F");
    oursBuilder.write(ours / "A.X3F");
    const auto oursBefore = testing::readBytes(ours / "A.X3F");
    // As root, the tree and the link are another user's, whose links in
    // their own folder are followed to a folder of theirs (where a file of
    // ours may stand); as anyone else, the user's own.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        fs::permissions(scratch.root(), fs::perms::others_exec, fs::perm_options::add);
        for (const fs::path &path : {top, top / "sub", top / "sub" / "A.X3F", ours})
            ASSERT_EQ(::lchown(path.c_str(), testing::otherUser, testing::otherGroup), 0);
    }

    const FileSelection selection({top.string()});
    const QString listed = QString::fromStdString((top / "sub" / "A.X3F").string());
    ASSERT_EQ(selection.paths, QStringList{listed});
    fs::rename(top / "sub", top / "was");
    fs::create_directory_symlink(ours, top / "sub");
    if (asRoot) {
        ASSERT_EQ(::lchown((top / "sub").c_str(), testing::otherUser, testing::otherGroup), 0);
    }

    disk::PosixFileServices::Options options;
    options.walked = &selection.walked;
    disk::PosixFileServices files(options);
    X3FDateConverter converter(files, Pauses::none());
    PropertyList properties;
    const std::atomic<bool> backup(true);
    ConversionOutcome outcome;
    EXPECT_EQ(converter.convertX3FDate(listed.toStdString(), properties, backup, outcome), ConversionResult::NotReadable);
    EXPECT_EQ(outcome.cause, FailureCause::refusedBy(FailureCause::Rule::FolderReplaced, FailureCause::Step::Open));
    EXPECT_EQ(testing::readBytes(ours / "A.X3F"), oursBefore) << "a file behind the swapped-in link was corrected";

    // Put back, the folder the walk entered is treated.
    fs::remove(top / "sub");
    fs::rename(top / "was", top / "sub");
    EXPECT_EQ(converter.convertX3FDate(listed.toStdString(), properties, backup, outcome), ConversionResult::Corrected);
}

// The same, with the other user swapping the folder and the link all the
// while: whenever the run comes to the listed file, it finds their folder
// or leaves the file, and a file of ours of the same name is never
// corrected.
TEST(FileSelection, AWalkedFolderSwappedWhileTheRunGoesIsNeverTreatedAsOurs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the swapper as another user needs root";
    ScratchHome scratch;
    testing::SwappedTree tree(scratch);
    ASSERT_TRUE(tree.swapping());
    testing::X3FBuilder::needingCorrection().write(tree.ours / "theirs.X3F");
    const auto oursBefore = testing::readBytes(tree.ours / "theirs.X3F");
    // Their link is followed to a folder of theirs: only the folder's
    // identity keeps our file in it from the run.
    ASSERT_EQ(::lchown(tree.ours.c_str(), testing::otherUser, testing::otherGroup), 0);
    int treated = 0;
    for (int walk = 0; walk < 2000 && treated < 200; ++walk) {
        const FileSelection selection({tree.top.string()});
        disk::PosixFileServices::Options options;
        options.walked = &selection.walked;
        disk::PosixFileServices files(options);
        X3FDateConverter converter(files, Pauses::none());
        for (const QString &path : selection.paths) {
            PropertyList properties;
            const std::atomic<bool> backup(false);
            converter.convertX3FDate(path.toStdString(), properties, backup);
            ++treated;
        }
        ASSERT_EQ(testing::readBytes(tree.ours / "theirs.X3F"), oursBefore)
            << "a file behind the swapped-in link was corrected";
    }
    EXPECT_GT(tree.stop(), 0) << "the other user never swapped the folder";
    EXPECT_GT(treated, 0);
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

// A named path that cannot be looked at may be a folder all the same: it is
// told with why (a loop of links fails for root too), where a path that is
// not there, or is something else, is told as not treated.
TEST(FileSelection, ANamedPathThatCannotBeLookedAtSaysWhy)
{
    ScratchHome scratch;
    const fs::path top = scratch.photos();
    fs::create_directories(top);
    fs::create_symlink(top / "loop", top / "loop");
    std::fclose(std::fopen((top / "notes.txt").c_str(), "w"));
    struct Case {
        std::string named;
        int error; // 0: refused as neither an X3F file nor a folder
    };
    for (const Case &c : {Case{(top / "loop").string(), ELOOP}, Case{(top / "notes.txt").string(), 0},
                          Case{(top / "gone").string(), 0}}) {
        const FileSelection selection({c.named});
        EXPECT_TRUE(selection.paths.isEmpty()) << c.named;
        if (c.error == 0) {
            EXPECT_EQ(selection.refused, std::vector<std::string>{c.named});
            EXPECT_TRUE(selection.unreadable.empty()) << c.named;
            continue;
        }
        EXPECT_TRUE(selection.refused.empty()) << c.named;
        ASSERT_EQ(selection.unreadable.size(), 1) << c.named;
        EXPECT_EQ(selection.unreadable[0].path, c.named);
        EXPECT_EQ(selection.unreadable[0].cause.error, std::error_code(c.error, std::generic_category()));
    }
}

} // namespace
} // namespace x3f
