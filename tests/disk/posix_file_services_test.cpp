#include "disk/posix_file_services.h"

#include "core/converter.h"
#include "tests/support/scratch_home.h"
#include "scratch_volume.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <iterator>
#include <fstream>
#include <thread>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::DiskNote;
using disk::PosixFileServices;
using testing::ScratchHome;
using testing::ScratchVolume;

constexpr const char *fileName = "IMG0001.X3F";
constexpr const char *backupName = "IMG0001.old";
constexpr uid_t otherUser = 65534; // nobody
constexpr gid_t otherGroup = 65534;

struct Note {
    std::string path;
    DiskNote note;
    std::string detail;
    bool operator<(const Note &other) const
    {
        return std::tie(path, note, detail) < std::tie(other.path, other.note, other.detail);
    }
    bool operator==(const Note &) const = default;
};

// What the disk layer told, collected.
struct Notes {
    std::vector<Note> told;
    disk::NoteObserver observer()
    {
        return [this](const std::string &path, DiskNote note, const std::string &detail) {
            told.push_back({path, note, detail});
        };
    }
};

ConversionResult convert(FileServices &files, const fs::path &path, bool backupOn)
{
    X3FDateConverter converter(files, Pauses::none());
    PropertyList properties;
    const std::atomic<bool> backupEnabled(backupOn);
    return converter.convertX3FDate(path.string(), properties, backupEnabled);
}

std::optional<std::string> attribute(const fs::path &path, const char *name)
{
    char value[4096];
    const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, std::size_t(size));
}

struct stat statusOf(const fs::path &path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        ADD_FAILURE() << "no " << path;
    return status;
}

// An access ACL as the kernel stores it in system.posix_acl_access: the
// mode's three classes, a mask equal to the group class, and read for one
// named user.
std::string accessAcl(mode_t mode, uid_t namedUser)
{
    std::string acl;
    const auto le16 = [&](unsigned v) { acl += char(v & 0xFF), acl += char(v >> 8 & 0xFF); };
    const auto le32 = [&](std::uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
    const auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) { le16(tag), le16(perm), le32(id); };
    constexpr std::uint32_t undefinedId = 0xFFFFFFFF;
    le32(2); // version
    entry(0x01, mode >> 6 & 7, undefinedId); // owner
    entry(0x02, 4, namedUser);               // a named user
    entry(0x04, mode >> 3 & 7, undefinedId); // owning group
    entry(0x10, mode >> 3 & 7, undefinedId); // mask
    entry(0x20, mode & 7, undefinedId);      // others
    return acl;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

TEST(PosixFileServices, CorrectedFileAndBackupKeepWhatMadeTheFileTheUsers)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "giving a file another user's owner needs root";
    const timespec longAgo[2] = {{1262304000, 123456789}, {1262304000, 987654321}}; // 2010-01-01
    struct Case {
        const char *name;
        mode_t mode;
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
        ASSERT_EQ(::chown(path.c_str(), otherUser, otherGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const std::string tags = "red,keep";
        ASSERT_EQ(::setxattr(path.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0), 0) << std::strerror(errno);
        const std::string acl = accessAcl(c.mode, 1234);
        ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
            << std::strerror(errno);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
        const struct stat before = statusOf(path);
        ASSERT_EQ(before.st_mode & 07777, c.mode);

        Notes notes;
        PosixFileServices files({.preserveModificationTime = c.preserveTime, .observer = notes.observer()});
        EXPECT_EQ(convert(files, path, true), ConversionResult::Converted);

        for (const fs::path &made : {path, backup}) {
            SCOPED_TRACE(made.filename().string());
            const struct stat now = statusOf(made);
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
    const std::string inherited = accessAcl(0750, 1234);
    if (::setxattr(scratch.photos().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no default ACL: " << std::strerror(errno);

    PosixFileServices files;
    EXPECT_EQ(convert(files, path, true), ConversionResult::Converted);
    for (const char *made : {fileName, backupName}) {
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
    fs::permissions(scratch.root(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(scratch.photos(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string inherited = accessAcl(0755, otherUser);
    if (::setxattr(scratch.photos().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no default ACL: " << std::strerror(errno);
    std::vector<fs::path> paths;
    for (int i = 0; i < 100; ++i) {
        paths.push_back(scratch.photos() / ("IMG" + std::to_string(i) + ".X3F"));
        testing::X3FBuilder::needingCorrection().write(paths.back());
        ::removexattr(paths.back().c_str(), "system.posix_acl_access");
        ASSERT_EQ(::chmod(paths.back().c_str(), 0640), 0);
    }

    int stopEnds[2];
    int countEnds[2];
    ASSERT_EQ(::pipe(stopEnds), 0);
    ASSERT_EQ(::pipe(countEnds), 0);
    const pid_t spy = ::fork();
    if (spy == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(otherGroup, otherGroup, otherGroup) != 0
            || ::setresuid(otherUser, otherUser, otherUser) != 0)
            ::_exit(126);
        ::fcntl(stopEnds[0], F_SETFL, O_NONBLOCK);
        int opened = 0;
        char stopByte;
        while (::read(stopEnds[0], &stopByte, 1) < 0) {
            std::error_code error;
            for (fs::directory_iterator entry(scratch.photos(), error), end; !error && entry != end;
                 entry.increment(error)) {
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
    for (int round = 0; round < 5; ++round) {
        for (const fs::path &path : paths) {
            EXPECT_EQ(convert(files, path, true), ConversionResult::Converted);
            fs::remove(fs::path(path).replace_extension("old"));
            testing::writeBytes(path, bytes); // the same file, needing the correction again
        }
    }
    const char stopByte = 0;
    EXPECT_EQ(::write(stopEnds[1], &stopByte, 1), 1);
    int opened = -1;
    EXPECT_EQ(::read(countEnds[0], &opened, sizeof opened), ssize_t(sizeof opened));
    int status = 0;
    ::waitpid(spy, &status, 0);
    for (int fd : {stopEnds[0], stopEnds[1], countEnds[0], countEnds[1]})
        ::close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(opened, 0) << "copies of files closed to that user were opened by them";
}

TEST(PosixFileServices, OtherNamesOfTheFileKeepTheOldBytesAndTheUserIsTold)
{
    ScratchHome scratch;
    const fs::path path = scratch.photos() / fileName;
    const fs::path otherName = scratch.photos() / "linked" / "SDIM0001.X3F";
    const auto original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(path, original.bytes);
    fs::create_directories(otherName.parent_path());
    fs::create_hard_link(path, otherName);

    Notes notes;
    PosixFileServices files({.observer = notes.observer()});
    EXPECT_EQ(convert(files, path, false), ConversionResult::Converted);

    EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
    EXPECT_EQ(testing::readBytes(otherName), original.bytes);
    EXPECT_EQ(notes.told, (std::vector<Note>{{path.string(), DiskNote::OtherNamesKeepOldBytes, "1"}}));
}

TEST(PosixFileServices, AFileWithTheLongestNameIsCorrected)
{
    // The temporary copy's name, longer than the file's, is shortened to
    // what the file system takes.
    ScratchHome scratch;
    const fs::path path = scratch.photos() / (std::string(251, 'n') + ".X3F");
    const auto original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(path, original.bytes);
    PosixFileServices files;
    EXPECT_EQ(convert(files, path, true), ConversionResult::Converted);
    EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
    EXPECT_EQ(ScratchHome::entries(scratch.photos()),
              (std::set<std::string>{path.filename().string(), std::string(251, 'n') + ".old"}));
}

TEST(PosixFileServices, ReadsExactlyTheFileAsItWasOpened)
{
    // A file that shrinks or grows between the opening and the read is not
    // of one moment: its image is empty, so nothing is written from it.
    ScratchHome scratch;
    const fs::path path = scratch.photos() / fileName;
    const std::vector<std::uint8_t> bytes{'r', 'a', 'w', 0, 1, 2, 3, 4};
    struct Case {
        const char *name;
        std::uintmax_t newSize; // after the opening
        std::uint64_t expectedLength;
    };
    const Case cases[] = {
        {"unchanged", bytes.size(), bytes.size()},
        {"shrunk", 3, 0},
        {"grown", bytes.size() + 1, 0},
        {"emptied", 0, 0},
    };
    PosixFileServices files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeBytes(path, bytes);
        auto opened = files.open(path.string());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<OpenedFile>>(opened));
        fs::resize_file(path, c.newSize);
        const FileImage image = std::get<std::unique_ptr<OpenedFile>>(opened)->read();
        EXPECT_EQ(image.length(), c.expectedLength);
        if (c.expectedLength) {
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.bytes().begin(), image.bytes().end()));
        }
    }
}

TEST(PosixFileServices, AFileLargerThanAnyX3FFileIsNotReadIntoMemory)
{
    // A sparse file costs its maker no disk space, whatever its length.
    ScratchHome scratch;
    const fs::path path = scratch.photos() / fileName;
    testing::writeBytes(path, testing::X3FBuilder::needingCorrection().build().bytes);
    const std::uintmax_t length = (std::uintmax_t(1) << 30) + 1;
    fs::resize_file(path, length);
    Notes notes;
    PosixFileServices files({.observer = notes.observer()});
    EXPECT_EQ(convert(files, path, true), ConversionResult::NoSectionDirectory);
    EXPECT_EQ(fs::file_size(path), length);
    EXPECT_EQ(ScratchHome::entries(scratch.photos()), std::set<std::string>{fileName});
    EXPECT_EQ(notes.told, (std::vector<Note>{{path.string(), DiskNote::TooLargeToRead, std::to_string(length)}}));
}

TEST(PosixFileServices, ALinkAnotherUserPutInAFolderNotTheirsIsNotFollowed)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "giving a link to another user needs root";
    // The victim's file that a link would send the correction to.
    ScratchHome scratch;
    const auto original = testing::X3FBuilder::needingCorrection().build();
    const fs::path victim = scratch.root() / "victim" / fileName;
    fs::create_directories(victim.parent_path());
    struct Case {
        const char *name;
        bool linkIsTheFolder; // a link to the victim's folder, not to the file
        uid_t linkOwner;
        uid_t folderOwner;    // of the folder the link stands in
        ConversionResult expected;
    };
    const Case cases[] = {
        {"another user's link in our folder", false, otherUser, 0, ConversionResult::NotReadable},
        {"another user's link to a folder, in our folder", true, otherUser, 0, ConversionResult::NotReadable},
        {"the folder owner's own link", false, otherUser, otherUser, ConversionResult::Converted},
        {"our own link", false, 0, otherUser, ConversionResult::Converted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeBytes(victim, original.bytes);
        const fs::path shared = scratch.root() / "shared";
        fs::remove_all(shared);
        fs::create_directories(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        const fs::path link = shared / (c.linkIsTheFolder ? "card" : fileName);
        fs::create_symlink(c.linkIsTheFolder ? victim.parent_path() : victim, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        const fs::path path = c.linkIsTheFolder ? link / fileName : link;

        Notes notes;
        PosixFileServices files({.observer = notes.observer()});
        EXPECT_EQ(convert(files, path, false), c.expected);
        if (c.expected == ConversionResult::Converted) {
            EXPECT_EQ(testing::timeDigitsAt(victim, original.layout.timeValueOffset), testing::correctedDigits);
        } else {
            EXPECT_EQ(testing::readBytes(victim), original.bytes);
            EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
            EXPECT_EQ(notes.told, (std::vector<Note>{{path.string(), DiskNote::LinkOfAnotherUser, ""}}));
        }
        fs::remove_all(scratch.trashFiles().parent_path());
    }
}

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
            ASSERT_TRUE(std::holds_alternative<ConversionResult>(opened));
            EXPECT_EQ(std::get<ConversionResult>(opened), ConversionResult::NotReadable);
        }
        files.readAhead(path.string()); // returns at once, even for the FIFO
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Whether `folder` lets two of its entries be swapped in one step, as the
// tests that race a swapper need; they are left as they were.
bool swapsEntries(const fs::path &folder, const char *a, const char *b)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool swapped = fd >= 0 && ::renameat2(fd, a, fd, b, RENAME_EXCHANGE) == 0
        && ::renameat2(fd, a, fd, b, RENAME_EXCHANGE) == 0;
    if (fd >= 0)
        ::close(fd);
    return swapped;
}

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
    if (!swapsEntries(scratch.photos(), fileName, "swap"))
        GTEST_SKIP() << "this file system cannot swap two entries (RENAME_EXCHANGE)";

    std::atomic<bool> finished{false};
    std::atomic<bool> openedEarly{false};
    std::thread writer([&] {
        const int end = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); // until a reader opens it
        openedEarly = !finished.load();
        ::close(end);
    });
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const int folder = ::open(scratch.photos().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (!stop.load())
            ::renameat2(folder, fileName, folder, "swap", RENAME_EXCHANGE);
        ::close(folder);
    });
    PosixFileServices files;
    for (int i = 0; i < 20000 && !openedEarly.load(); ++i)
        files.readAhead(next.string());
    stop = true;
    swapper.join();
    finished = true;
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(release);
    EXPECT_FALSE(openedEarly.load()) << "the FIFO was opened through the link";
}

TEST(PosixFileServices, AFolderSwappedForALinkWhileTheFileIsOpenedIsNotFollowed)
{
    // Someone who may rename `shared/album` keeps swapping it with a link to
    // another user's folder that holds a file of the same name. Whichever
    // file is opened, it must be the one in the folder that the path named
    // when it was resolved: the one the log names, and the one that the
    // Trash entry's Path= would restore to.
    ScratchHome scratch;
    const fs::path shared = scratch.photos() / "shared";
    const fs::path victim = scratch.photos() / "victim";
    fs::create_directories(shared / "album");
    fs::create_directories(victim);
    fs::create_directory_symlink(victim, shared / "swap");
    testing::X3FBuilder builder = testing::X3FBuilder::needingCorrection();
    const auto theirs = builder.build();
    builder.fillerSeed = 2;
    const auto victims = builder.build();
    testing::writeBytes(shared / "album" / fileName, theirs.bytes);
    testing::writeBytes(victim / fileName, victims.bytes);
    if (!swapsEntries(shared, "album", "swap"))
        GTEST_SKIP() << "this file system cannot swap two entries (RENAME_EXCHANGE)";

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const int folder = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (!stop.load())
            ::renameat2(folder, "album", folder, "swap", RENAME_EXCHANGE);
        ::close(folder);
    });
    const fs::path info = scratch.dataHome() / "Trash" / "info" / (std::string(fileName) + ".trashinfo");
    const std::string throughTheSwap = "Path=" + (shared / "album" / fileName).string() + "\n";
    PosixFileServices files;
    int victimFilesSeen = 0;
    int misplaced = 0;
    for (int attempt = 0; attempt < 5000 && victimFilesSeen < 100 && misplaced == 0; ++attempt) {
        auto opened = files.open((shared / "album" / fileName).string());
        if (!std::holds_alternative<std::unique_ptr<OpenedFile>>(opened))
            continue;
        const auto file = std::get<std::unique_ptr<OpenedFile>>(std::move(opened));
        const FileImage image = file->read();
        if (!std::equal(image.bytes().begin(), image.bytes().end(), victims.bytes.begin(), victims.bytes.end()))
            continue;
        // The other user's file: right only when the path was resolved
        // through the link, and so names it.
        ++victimFilesSeen;
        ASSERT_TRUE(file->prepareReplacement(image.bytes()));
        if (!file->moveToTrash())
            continue;
        std::ifstream in(info);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        misplaced += text.find(throughTheSwap) != std::string::npos;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(misplaced, 0) << "another user's file was opened as " << (shared / "album" / fileName);
    EXPECT_EQ(testing::readBytes(victim / fileName), victims.bytes);
}

// Runs `work` in a child process as the user nobody, whose exit status it
// returns along with what the child wrote to the pipe it gets.
std::pair<int, std::string> asOtherUser(const std::function<std::string()> &work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {-1, "pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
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
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, std::size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, told};
}

// A scratch home whose home and photos belong to nobody.
void handToOtherUser(const ScratchHome &scratch)
{
    fs::permissions(scratch.root(), fs::perms::owner_all | fs::perms::others_exec);
    for (const fs::path &top : {scratch.home(), scratch.photos()}) {
        ASSERT_EQ(::chown(top.c_str(), otherUser, otherGroup), 0);
        for (const auto &entry : fs::recursive_directory_iterator(top))
            ASSERT_EQ(::lchown(entry.path().c_str(), otherUser, otherGroup), 0);
    }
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
    const bool withCapability = ::setxattr(path.c_str(), "security.capability", capability, sizeof capability, 0) == 0;

    const auto [status, told] = asOtherUser([&] {
        std::string notes;
        PosixFileServices files({.observer = [&](const std::string &, DiskNote note, const std::string &detail) {
            if (note == DiskNote::AttributeNotKept)
                notes += detail + "\n";
        }});
        return std::to_string(toInt(convert(files, path, true))) + "\n" + notes;
    });
    ASSERT_EQ(status, 0) << told;
    const std::string notes = withCapability ? "security.capability\n" : "";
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
    const Case cases[] = {
        {"readable, not writable", 0444, ConversionResult::NotWritable},
        {"writable, not readable", 0222, ConversionResult::NotReadable},
        {"neither readable nor writable", 0000, ConversionResult::NotReadable},
        {"readable and writable", 0666, ConversionResult::Converted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path path = scratch.photos() / fileName;
        const auto original = testing::X3FBuilder::needingCorrection().build();
        testing::writeBytes(path, original.bytes);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        handToOtherUser(scratch);
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);

        const auto [status, told] = asOtherUser([&] {
            PosixFileServices files;
            return std::to_string(toInt(convert(files, path, true)));
        });
        ASSERT_EQ(status, 0);
        EXPECT_EQ(told, std::to_string(toInt(c.expected)));
        if (c.expected != ConversionResult::Converted) {
            EXPECT_EQ(testing::readBytes(path), original.bytes);
        }
    }
}

TEST(PosixFileServices, AFullDiskFailsTheStepAndLeavesTheFileAsItWas)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Room for the file and a little more, not for a second copy of it.
    struct Case {
        const char *name;
        bool backupOn;
        ConversionResult expected;
    };
    const Case cases[] = {
        {"backup does not fit", true, ConversionResult::BackupOrTrashFailed},
        {"corrected copy does not fit", false, ConversionResult::WriteFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path card = scratch.root() / "card";
        const ScratchVolume tmpfs = ScratchVolume::tmpfs(card, "size=1m,mode=0755");
        if (!tmpfs.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.error() << ")";
        testing::X3FBuilder builder = testing::X3FBuilder::needingCorrection();
        builder.rawDataBytes = 640 * 1024;
        const auto original = builder.build();
        const fs::path path = card / fileName;
        testing::writeBytes(path, original.bytes);

        PosixFileServices files;
        EXPECT_EQ(convert(files, path, c.backupOn), c.expected);
        EXPECT_EQ(testing::readBytes(path), original.bytes);
        EXPECT_EQ(ScratchHome::entries(card), std::set<std::string>{fileName});
        EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
    }
}

TEST(PosixFileServices, ARunEndedWhileTheBackupIsCopiedLeavesNoBackupUnderItsName)
{
    // Every later run takes what stands under the backup's name for the
    // backup, and makes none: a half copy there would be all the user has.
    ScratchHome scratch;
    testing::X3FBuilder builder = testing::X3FBuilder::needingCorrection();
    builder.rawDataBytes = 4 << 20;
    const auto original = builder.build();
    const fs::path path = scratch.photos() / fileName;
    testing::writeBytes(path, original.bytes);

    const pid_t child = ::fork();
    if (child == 0) {
        // The system ends the process (SIGXFSZ) once the copy reaches half
        // the file: as a kill or a crash would, in the middle of it.
        const rlimit none{0, 0};
        const rlimit half{original.bytes.size() / 2, original.bytes.size() / 2};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &half);
        PosixFileServices files;
        convert(files, path, true);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the run was not ended inside the copy";
    EXPECT_EQ(testing::readBytes(path), original.bytes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.photos() / backupName)));

    PosixFileServices files;
    EXPECT_EQ(convert(files, path, true), ConversionResult::Converted);
    EXPECT_EQ(testing::readBytes(scratch.photos() / backupName), original.bytes);
}

TEST(PosixFileServices, ACorrectionOnAFatCardWorksAndTrashesOnTheCard)
{
    ScratchHome scratch;
    const fs::path card = scratch.root() / "card";
    const ScratchVolume fat = ScratchVolume::fatCard(scratch.root() / "card.img", card);
    if (!fat.mounted())
        GTEST_SKIP() << fat.error();

    const fs::path path = card / "DCIM" / fileName;
    fs::create_directories(path.parent_path());
    const auto original = testing::X3FBuilder::needingCorrection().build();
    testing::writeBytes(path, original.bytes);

    Notes notes;
    PosixFileServices files({.observer = notes.observer()});
    EXPECT_EQ(convert(files, path, true), ConversionResult::Converted);

    EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
    EXPECT_EQ(testing::readBytes(card / "DCIM" / backupName), original.bytes);
    const fs::path cardTrash = card / (".Trash-" + std::to_string(::geteuid()));
    EXPECT_EQ(testing::readBytes(cardTrash / "files" / fileName), original.bytes);
    EXPECT_EQ(ScratchHome::entries(cardTrash / "info"), std::set<std::string>{std::string(fileName) + ".trashinfo"});
    EXPECT_EQ(ScratchHome::entries(path.parent_path()), (std::set<std::string>{fileName, backupName}));
    EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
    // A card has no owners, modes or attributes to lose, so nothing is said.
    EXPECT_TRUE(notes.told.empty());
}

} // namespace
} // namespace x3f
