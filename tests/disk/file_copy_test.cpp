/*
 * Converts scratch files with a backup beside them and checks that both new files let in the same
 * people as the original did. The first test compares owner, mode, tags, ACL and times with a
 * status taken before the conversion. The second sets a default ACL on the folder, which new files
 * would inherit, and expects no trace of it. The last forks a child that becomes another user and
 * keeps trying to open the temporary copies while the parent converts; one pipe tells it to stop,
 * another brings back its count.
 */
#include "disk/file_copy.h"

#include "tests/disk/posix_file_services_support.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::PosixFileServices;
using testing::fileName;
using testing::backupName;
using testing::otherUser;
using testing::otherGroup;
using testing::Notes;
using testing::convert;
using testing::attribute;
using testing::statusOf;
using testing::accessAcl;
using testing::sameTime;
using testing::runningAsRoot;
using testing::ScratchHome;

TEST(PosixFileServices, CorrectedFileAndBackupKeepWhatMadeTheFileTheUsers)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "giving a file another user's owner needs root";
    // The first entry is the access time, the second the modification time, which is the one
    // compared below. It lies so far back that a file written now is later by whole seconds.
    const timespec longAgo[2] = {{1262304000, 123456789}, {1262304000, 987654321}}; // 2010-01-01
    struct Case {
        const char *name;
        mode_t mode;
        // Concerns the corrected file alone; the backup has to keep the old time in every row.
        bool preserveTime;
    };
    const Case cases[] = {
        {"read-only for everyone", 0444, false},
        {"setgid, group-writable", 02664, false},
        {"owner and group only, time kept", 0640, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path path = scratch.photos() / fileName;
        const fs::path backup = scratch.photos() / backupName;
        const auto original = testing::X3FBuilder::needingCorrection().build();
        testing::writeBytes(path, original.bytes);
        // The order of these steps matters: a change of owner may clear the setgid bit, so the
        // mode follows it, and the times come after the write, which would set the modification
        // time to now.
        ASSERT_EQ(::chown(path.c_str(), otherUser, otherGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const std::string tags = "red,keep";
        ASSERT_EQ(::setxattr(path.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0), 0) << std::strerror(errno);
        const std::string acl = accessAcl(c.mode, 1234);
        ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
            << std::strerror(errno);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
        const struct stat before = statusOf(path);
        // Setting an access ACL also rewrites the permission bits, so the mode is checked once
        // more before it serves as the measure. The mask 07777 keeps the setgid bit of 02664 in
        // the comparison.
        ASSERT_EQ(before.st_mode & 07777, c.mode);

        Notes notes;
        PosixFileServices files({.preserveModificationTime = c.preserveTime, .observer = notes.observer()});
        EXPECT_EQ(convert(files, path, true), ConversionResult::Corrected);

        for (const fs::path &made : {path, backup}) {
            SCOPED_TRACE(made.filename().string());
            const struct stat now = statusOf(made);
            // Another inode number shows that this is a new file and not the original under one of
            // the names, so its metadata had to be put there.
            EXPECT_NE(now.st_ino, before.st_ino);
            EXPECT_EQ(now.st_uid, otherUser);
            EXPECT_EQ(now.st_gid, otherGroup);
            EXPECT_EQ(now.st_mode & 07777, c.mode);
            EXPECT_EQ(attribute(made, "user.xdg.tags"), tags);
            EXPECT_EQ(attribute(made, "system.posix_acl_access"), acl);
        }
        EXPECT_TRUE(sameTime(statusOf(backup).st_mtim, before.st_mtim));
        EXPECT_EQ(sameTime(statusOf(path).st_mtim, before.st_mtim), c.preserveTime);
        if (!c.preserveTime) {
            EXPECT_GT(statusOf(path).st_mtim.tv_sec, before.st_mtim.tv_sec);
        }
        // A conversion that carried everything over has nothing to tell the observer.
        EXPECT_TRUE(notes.told.empty());
    }
}

TEST(PosixFileServices, ANewFileTakesNoAclTheOriginalDidNotHave)
{
    // The folder's default ACL would give another user read access to the
    // corrected copy of a file that was the owner's alone.
    ScratchHome scratch;
    const fs::path path = scratch.photos() / fileName;
    testing::X3FBuilder::needingCorrection().write(path);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // Set only after the original was written, because a default ACL acts when a file is created:
    // the original has inherited nothing, while files made in the folder from here on would.
    const std::string inherited = accessAcl(0750, 1234);
    if (::setxattr(scratch.photos().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no default ACL: " << std::strerror(errno);

    PosixFileServices files;
    EXPECT_EQ(convert(files, path, true), ConversionResult::Corrected);
    for (const char *made : {fileName, backupName}) {
        // No attribute at all is wanted, not merely an ACL that grants nothing.
        EXPECT_EQ(attribute(scratch.photos() / made, "system.posix_acl_access"), std::nullopt) << made;
        EXPECT_EQ(statusOf(scratch.photos() / made).st_mode & 07777, 0600u) << made;
    }
}

TEST(PosixFileServices, NoOneTheOriginalKeptOutCanOpenItsCopiesWhileTheyAreMade)
{
    // The folder's default ACL grants another user read access; the files
    // themselves do not. Their copies are written in full before their
    // metadata is set: at no moment in between may that user open one.
    if (!runningAsRoot())
        GTEST_SKIP() << "making a child run as another user needs root";
    ScratchHome scratch;
    // The other user must be able to pass through the root and to list the folder. Without these
    // rights every open would fail for that reason, and a count of 0 would prove nothing about the
    // copies.
    fs::permissions(scratch.root(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(scratch.photos(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string inherited = accessAcl(0755, otherUser);
    if (::setxattr(scratch.photos().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no default ACL: " << std::strerror(errno);
    std::vector<fs::path> paths;
    for (int i = 0; i < 100; ++i) {
        paths.push_back(scratch.photos() / ("IMG" + std::to_string(i) + ".X3F"));
        // Created under the default ACL, these files inherit it, so it is taken off again. Mode
        // 0640 then leaves nothing to a user who is neither the owner nor in the group.
        testing::X3FBuilder::needingCorrection().write(paths.back());
        ::removexattr(paths.back().c_str(), "system.posix_acl_access");
        ASSERT_EQ(::chmod(paths.back().c_str(), 0640), 0);
    }

    int stopEnds[2];
    int countEnds[2];
    ASSERT_EQ(::pipe(stopEnds), 0);
    ASSERT_EQ(::pipe(countEnds), 0);
    const pid_t spy = ::fork();
    // The child leaves only through _exit, so it runs none of the exit handlers it inherited from
    // the test program and flushes none of its buffers.
    if (spy == 0) {
        // Groups first and the user last: once root is given up, the groups can no longer be
        // changed. Dropping the supplementary groups matters too, since one of them could open a
        // 0640 file.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(otherGroup, otherGroup, otherGroup) != 0
            || ::setresuid(otherUser, otherUser, otherUser) != 0)
            ::_exit(126);
        ::fcntl(stopEnds[0], F_SETFL, O_NONBLOCK);
        int opened = 0;
        char stopByte;
        // The read end does not block, so an empty pipe gives -1 and the folder is scanned again;
        // the parent's single byte ends the loop.
        while (::read(stopEnds[0], &stopByte, 1) < 0) {
            std::error_code error;
            // Files appear and vanish during the listing. The error code keeps this from throwing;
            // an error ends the scan, and the outer loop starts a new one.
            for (fs::directory_iterator entry(scratch.photos(), error), end; !error && entry != end;
                 entry.increment(error)) {
                // Only temporary names count, not the originals or the finished backups.
                if (entry->path().filename().string().find(".x3f-timefix-") == std::string::npos)
                    continue;
                const int fd = ::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC);
                opened += fd >= 0;
                if (fd >= 0)
                    ::close(fd);
            }
        }
        ::_exit(::write(countEnds[1], &opened, sizeof opened) == sizeof opened ? 0 : 125);
    }
    PosixFileServices files;
    const auto bytes = testing::X3FBuilder::needingCorrection().build().bytes;
    // Five rounds over 100 files give 500 conversions, and so many short moments in which the
    // child could catch a copy.
    for (int round = 0; round < 5; ++round) {
        for (const fs::path &path : paths) {
            EXPECT_EQ(convert(files, path, true), ConversionResult::Corrected);
            fs::remove(fs::path(path).replace_extension("old"));
            testing::writeBytes(path, bytes); // the same file, needing the correction again
        }
    }
    const char stopByte = 0;
    EXPECT_EQ(::write(stopEnds[1], &stopByte, 1), 1);
    // Starts at -1, so a read that brings nothing cannot pass for a count of 0.
    int opened = -1;
    EXPECT_EQ(::read(countEnds[0], &opened, sizeof opened), ssize_t(sizeof opened));
    int status = 0;
    ::waitpid(spy, &status, 0);
    for (int fd : {stopEnds[0], stopEnds[1], countEnds[0], countEnds[1]})
        ::close(fd);
    // Only status 0 says that the child wrote its whole count; the 0 expected below means
    // something only together with it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(opened, 0) << "copies of files closed to that user were opened by them";
}

} // namespace
} // namespace x3f
