/*
 * Runs the disk layer against real files in a scratch home and checks what it refuses, what it
 * reports, and what it leaves on disk. The first tests open unsuitable paths for reading and for
 * writing, then race the reading ahead against a link being swapped in. Those about permissions
 * need root: the parent lays out files, sets owners and modes, and lets a forked child drop to
 * another user and convert. The child returns its result as text through a pipe, because a gtest
 * failure recorded in a forked child never reaches the parent. The parent then compares that text
 * and inspects the files. The dry-run tests set a prediction against the real run that follows it.
 */
#include "disk/posix_file_services.h"

#include "tests/disk/posix_file_services_support.h"
#include "tests/disk/scratch_volume.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::DiskNote;
using disk::PosixFileServices;
using testing::fileName;
using testing::backupName;
using testing::otherGroup;
using testing::otherUser;
using testing::convert;
using testing::statusOf;
using testing::runningAsRoot;
using testing::swapsEntries;
using testing::ScratchHome;

// A plain read-only open of a FIFO waits until a writer comes, and none comes here, so a blocking
// open would show up as a hang, not as a failed expectation.
TEST(PosixFileServices, OnlyARegularFileIsOpenedAndNothingBlocks)
{
    ScratchHome scratch;
    const fs::path fifo = scratch.photos() / "pipe.X3F";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path folder = scratch.photos() / "folder.X3F";
    fs::create_directory(folder);
    const fs::path dangling = scratch.photos() / "dangling.X3F";
    fs::create_symlink(scratch.photos() / "nowhere", dangling);
    PosixFileServices files;
    for (const fs::path &path : {fifo, folder, dangling, fs::path("/dev/null"), scratch.photos() / "missing.X3F"}) {
        SCOPED_TRACE(path.string());
        for (const bool forWriting : {true, false}) {
            auto opened = forWriting ? files.open(path.string()) : files.openForReading(path.string());
            // ASSERT, not EXPECT: std::get on the next line would throw if the opening had
            // succeeded.
            ASSERT_TRUE(std::holds_alternative<ConversionResult>(opened));
            EXPECT_EQ(std::get<ConversionResult>(opened), ConversionResult::NotReadable);
        }
        files.readAhead(path.string()); // returns at once, even for the FIFO
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// What a refused opening is told with: the system's error, or the rule.
TEST(PosixFileServices, ARefusedOpeningSaysWhy)
{
    using Step = FailureCause::Step;
    using Rule = FailureCause::Rule;
    ScratchHome scratch;
    const fs::path fifo = scratch.photos() / "pipe.X3F";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(scratch.photos() / "folder.X3F");
    fs::create_symlink(scratch.photos() / "nowhere", scratch.photos() / "dangling.X3F");
    // The link names itself, relative to its own folder, so following it never ends and the system
    // answers ELOOP.
    fs::create_symlink("loop.X3F", scratch.photos() / "loop.X3F");
    // A regular file that one of the cases uses as if it were a folder: looking up a name below it
    // gives ENOTDIR, not ENOENT.
    testing::writeBytes(scratch.photos() / "file", {1});
    // A name longer than a file system takes.
    const std::string tooLong = (scratch.photos() / (std::string(300, 'n') + ".X3F")).string();
    struct Case {
        std::string path;
        FailureCause cause;
    };
    // A cause is either a system error at a step or a rule at a step. The two kinds of folder
    // differ: "/" is expected to give the system's EISDIR, a folder reached by name the
    // NotRegularFile rule. The over-long name has 304 bytes, where Linux file systems usually take
    // 255.
    const Case cases[] = {
        {(scratch.photos() / "missing.X3F").string(), FailureCause::at(Step::Open, ENOENT)},
        {(scratch.photos() / "missing" / fileName).string(), FailureCause::at(Step::Open, ENOENT)},
        {(scratch.photos() / "dangling.X3F").string(), FailureCause::at(Step::Open, ENOENT)},
        {(scratch.photos() / "file" / fileName).string(), FailureCause::at(Step::Open, ENOTDIR)},
        {(scratch.photos() / "loop.X3F").string(), FailureCause::at(Step::Open, ELOOP)},
        {tooLong, FailureCause::at(Step::Open, ENAMETOOLONG)},
        {"", FailureCause::at(Step::Open, ENOENT)},
        {"/", FailureCause::at(Step::Open, EISDIR)},
        {fifo.string(), FailureCause::refusedBy(Rule::NotRegularFile, Step::Open)},
        {(scratch.photos() / "folder.X3F").string(), FailureCause::refusedBy(Rule::NotRegularFile, Step::Open)},
        {"/dev/null", FailureCause::refusedBy(Rule::NotRegularFile, Step::Open)},
    };
    PosixFileServices files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.substr(0, 200));
        for (const bool forWriting : {true, false}) {
            // Fresh for each opening, so that a cause left by the one before cannot satisfy the
            // checks.
            FailureCause why;
            auto opened = forWriting ? files.open(c.path, why) : files.openForReading(c.path, why);
            ASSERT_TRUE(std::holds_alternative<ConversionResult>(opened));
            EXPECT_EQ(std::get<ConversionResult>(opened), ConversionResult::NotReadable);
            EXPECT_EQ(why.step, c.cause.step);
            EXPECT_EQ(why.rule, c.cause.rule);
            EXPECT_EQ(why.error, c.cause.error) << why.error.message();
        }
    }
}

// The detector is a thread blocked in opening the FIFO for writing: the system lets it go on only
// once somebody opens the reading end. If that happens while the loop still runs, the reading
// ahead followed the link.
TEST(PosixFileServices, ReadingAheadNeverOpensWhatALinkSwappedInNames)
{
    // Opening a device or a FIFO can do something of its own (a FIFO's
    // writer goes on, a watchdog starts). The next file's name keeps being
    // swapped with a link to a FIFO; the reading ahead must never open it.
    ScratchHome scratch;
    const fs::path fifo = scratch.photos() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path next = scratch.photos() / fileName;
    testing::writeBytes(next, testing::X3FBuilder::needingCorrection().build().bytes);
    fs::create_symlink(fifo, scratch.photos() / "swap");
    // Must come before the threads start: GTEST_SKIP returns from the test, and destroying a
    // std::thread that was not joined ends the process. The probe exchanges the names twice, so
    // the photo is back under its own name.
    if (!swapsEntries(scratch.photos(), fileName, "swap"))
        GTEST_SKIP() << "this file system cannot swap two entries (RENAME_EXCHANGE)";

    // Tells an opening during the loop from the deliberate one that releases the writer at the
    // end.
    std::atomic<bool> finished{false};
    std::atomic<bool> openedEarly{false};
    std::thread writer([&] {
        const int end = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); // until a reader opens it
        openedEarly = !finished.load();
        ::close(end);
    });
    std::atomic<bool> stop{false};
    // Each exchange is one atomic step, so the photo's name exists at every moment and stands for
    // either the photo or the link. The reading ahead can therefore meet the link between any two
    // of its own system calls.
    std::thread swapper([&] {
        const int folder = ::open(scratch.photos().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (!stop.load())
            ::renameat2(folder, fileName, folder, "swap", RENAME_EXCHANGE);
        ::close(folder);
    });
    PosixFileServices files;
    // Many rounds, because a single one seldom falls into the short moment between two calls; the
    // loop ends as soon as the writer has been let go.
    for (int i = 0; i < 20000 && !openedEarly.load(); ++i)
        files.readAhead(next.string());
    stop = true;
    swapper.join();
    // Set before the FIFO is opened below, or the release itself would be counted as an early
    // opening.
    finished = true;
    // Lets a writer that is still waiting finish, so that the join can return. O_NONBLOCK keeps
    // this open from waiting when the writer has already gone. The end stays open until after the
    // join, in case the writer has yet to reach its own open.
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(release);
    EXPECT_FALSE(openedEarly.load()) << "the FIFO was opened through the link";
}

// Runs `work` in a child process as the user nobody, whose exit status it
// returns along with what the child wrote to the pipe it gets.
std::pair<int, std::string> asOtherUser(const std::function<std::string()> &work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {-1, "pipe"};
    // The child works on a copy of the parent's memory: `work` can read what it captured, but its
    // changes come back only through the pipe or the disk. The child leaves by _exit, so no
    // destructor of the parent's objects and no exit handler runs in it.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The groups go first, since after the user id is given up the process may no longer
        // change them. Real, effective and saved ids are all set, so root cannot be regained. Exit
        // status 126 means this step failed, 125 that the text was not written whole.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(otherGroup, otherGroup, otherGroup) != 0 ||
            ::setresuid(otherUser, otherUser, otherUser) != 0)
            ::_exit(126);
        const std::string told = work();
        const bool written = ::write(pipeEnds[1], told.data(), told.size()) == ssize_t(told.size());
        ::_exit(written ? 0 : 125);
    }
    ::close(pipeEnds[1]);
    std::string told;
    char buffer[512];
    // Reading ends only when no writing end is left open, which is why the parent closed its own
    // first. It also comes before the wait: a child with more to say than the pipe holds would
    // otherwise block for ever.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, std::size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which no regular exit can.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, told};
}

// A scratch home whose home and photos belong to nobody.
void handToOtherUser(const ScratchHome &scratch)
{
    // Mode 0701: the other user can pass through the root to the paths below it but cannot list
    // it.
    fs::permissions(scratch.root(), fs::perms::owner_all | fs::perms::others_exec);
    for (const fs::path &top : {scratch.home(), scratch.photos()}) {
        ASSERT_EQ(::chown(top.c_str(), otherUser, otherGroup), 0);
        // The iterator does not yield the top folder itself, hence the chown before it. lchown
        // changes a link, not what it points to.
        for (const auto &entry : fs::recursive_directory_iterator(top))
            ASSERT_EQ(::lchown(entry.path().c_str(), otherUser, otherGroup), 0);
    }
}

// A photo needing correction, `fileName` in a scratch home handed to nobody,
// with the mode `mode`; the file as written.
testing::X3FFile writePhotoOfOtherUser(const ScratchHome &scratch, mode_t mode)
{
    const fs::path path = scratch.photos() / fileName;
    testing::X3FFile original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(path, original.bytes);
    // Set by chmod after the writing, so the umask has no say in it and a mode without write
    // permission does not hinder the writing.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    handToOtherUser(scratch);
    return original;
}

TEST(PosixFileServices, AnUnprivilegedUserCorrectsTheirOwnFileIntoTheirOwnTrash)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "making a child run as another user needs root";
    ScratchHome scratch;
    const fs::path path = scratch.photos() / fileName;
    const auto original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(path, original.bytes);
    handToOtherUser(scratch);
    // A capability is an attribute the owner may read but not set.
    // Revision 2, permitting CAP_NET_BIND_SERVICE (bit 10).
    const unsigned char capability[20] = {0, 0, 0, 2, 0, 4};
    // Set after the handing over, because a change of owner drops a file's capabilities. Where the
    // attribute cannot be set, the test goes on and expects no notes.
    const bool withCapability = ::setxattr(path.c_str(), "security.capability", capability, sizeof capability, 0) == 0;

    const auto [status, told] = asOtherUser([&] {
        std::string notes;
        PosixFileServices files({.observer = [&](const std::string &, DiskNote note, const std::string &detail) {
            if (note == DiskNote::AttributeNotKept)
                notes += detail + "\n";
        }});
        // `notes` is filled while convert runs; operator+ takes it by reference and reads it only
        // after the conversion has returned.
        return std::to_string(toInt(convert(files, path, true))) + "\n" + notes;
    });
    ASSERT_EQ(status, 0) << told;
    const std::string notes = withCapability ? "security.capability\n" : "";
    // With the capability set, the whole text is "200", then "security.capability" twice, each on
    // its own line; without it, just "200".
    EXPECT_EQ(told, "200\n" + notes + notes); // for the backup, then for the corrected file

    EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
    const fs::path inTrash = scratch.trashFiles() / fileName;
    EXPECT_EQ(testing::readBytes(inTrash), original.bytes);
    for (const fs::path &made : {path, scratch.photos() / backupName, scratch.trashFiles().parent_path()})
        EXPECT_EQ(statusOf(made).st_uid, otherUser) << made;
}

TEST(PosixFileServices, AccessIsDecidedForTheUserWhoRuns)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "making a child run as another user needs root";
    // The files belong to root, in a folder of nobody's.
    struct Case {
        const char *name;
        mode_t mode;
        ConversionResult expected;
    };
    // The child is neither root nor in root's group, so the last octal digit decides: 0444 lets it
    // read only, 0222 write only. With 0666 the correction succeeds although root owns the file,
    // as the folder is the child's own and its entries may be replaced.
    const Case cases[] = {
        {"readable, not writable", 0444, ConversionResult::NotWritable},
        {"writable, not readable", 0222, ConversionResult::NotReadable},
        {"neither readable nor writable", 0000, ConversionResult::NotReadable},
        {"readable and writable", 0666, ConversionResult::Corrected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path path = scratch.photos() / fileName;
        const testing::X3FFile original = writePhotoOfOtherUser(scratch, c.mode);
        // Takes back only the file, which the helper has just handed over with everything else;
        // the permission bits stay.
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);

        const auto [status, told] = asOtherUser([&] {
            PosixFileServices files;
            return std::to_string(toInt(convert(files, path, true)));
        });
        ASSERT_EQ(status, 0);
        EXPECT_EQ(told, std::to_string(toInt(c.expected)));
        if (c.expected != ConversionResult::Corrected) {
            EXPECT_EQ(testing::readBytes(path), original.bytes);
        }
    }
}

// What a dry run predicts of the run's writes is what the run then meets,
// for the user who runs: a file of another's they may only read, a folder
// of another's they may not write in, with and without the backup.
TEST(PosixFileServices, ADryRunPredictsWhatTheRunsWritesMeet)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "making a child run as another user needs root";
    using R = ConversionResult;
    struct Case {
        const char *name;
        bool rootsFile;   // the file root's, 0644; else nobody's
        bool rootsFolder; // the folder root's, 0755; else nobody's
        bool backupOn;
        R expected;
    };
    // In another's folder the file itself is writable, so the first step that needs a new entry
    // fails: the backup when it is on, otherwise the corrected copy. That is why the same folder
    // gives two results.
    const Case cases[] = {
        {"another's file, backup on", true, false, true, R::NotWritable},
        {"another's file, backup off", true, false, false, R::NotWritable},
        {"another's folder, backup on", false, true, true, R::BackupOrTrashFailed},
        {"another's folder, backup off", false, true, false, R::WriteFailed},
        {"their own file and folder", false, false, true, R::Corrected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path path = scratch.photos() / fileName;
        writePhotoOfOtherUser(scratch, 0644);
        if (c.rootsFile) {
            ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
        }
        if (c.rootsFolder) {
            // Only the folder changes owner; the photo in it still belongs to the other user.
            ASSERT_EQ(::chown(scratch.photos().c_str(), 0, 0), 0);
        }

        const auto [status, told] = asOtherUser([&] {
            PosixFileServices files;
            X3FDateConverter converter(files, Pauses::none());
            PropertyList properties;
            // The prediction is taken before the conversion, which would change the file it
            // judges. A dry run that changed anything could also spoil the second result.
            const ConversionOutcome predicted = converter.inspectX3FDate(path.string(), properties, c.backupOn);
            return std::to_string(toInt(predicted.result)) + " " +
                   std::to_string(toInt(convert(files, path, c.backupOn)));
        });
        ASSERT_EQ(status, 0);
        const std::string expected = std::to_string(toInt(c.expected));
        EXPECT_EQ(told, expected + " " + expected) << "predicted, then met";
    }
}

// A read-only disk refuses every user, root included, and a dry run says so.
TEST(PosixFileServices, ADryRunSaysADiskIsReadOnly)
{
    ScratchHome scratch;
    const fs::path writable = scratch.photos() / "writable";
    const fs::path readOnly = scratch.photos() / "read-only";
    fs::create_directories(writable);
    fs::create_directories(readOnly);
    testing::X3FBuilder::needingCorrection().write(writable / fileName);
    // The same folder seen through a second, read-only mount: the photo is written through the
    // first path and its mode still permits writing, so only the mount can be the reason for
    // EROFS.
    const testing::ScratchVolume volume = testing::ScratchVolume::readOnlyBind(writable, readOnly);
    if (!volume.mounted())
        GTEST_SKIP() << volume.error();
    PosixFileServices files;
    X3FDateConverter converter(files, Pauses::none());
    PropertyList properties;
    const ConversionOutcome predicted = converter.inspectX3FDate((readOnly / fileName).string(), properties, false);
    EXPECT_EQ(predicted.result, ConversionResult::NotWritable);
    EXPECT_EQ(predicted.cause, FailureCause::at(FailureCause::Step::Open, EROFS));
    EXPECT_EQ(convert(files, readOnly / fileName, false), ConversionResult::NotWritable);
}

} // namespace
} // namespace x3f
