#include "disk/trash.h"

#include "tests/disk/scratch_volume.h"
#include "tests/disk/trash_location.h"
#include "tests/disk/trash_support.h"
#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using x3f::disk::moveToTrash;
using x3f::disk::TrashEntry;
using x3f::testing::OpenedLocation;
using x3f::testing::ScratchHome;
using x3f::testing::ScratchVolume;
using x3f::testing::otherUser;
using x3f::testing::readFile;
using x3f::testing::writeFile;
using x3f::testing::inodeOf;
using x3f::testing::uidText;
using x3f::testing::percentDecoded;
using x3f::testing::TrashInfo;
using x3f::testing::readTrashInfo;
using x3f::testing::trashInfosUnder;
using x3f::testing::VolumeTest;
using x3f::testing::makeFolder;

// Sets TZ for one test, so that a date written in UTC shows.
class ZoneOverride {
public:
    explicit ZoneOverride(const char *zone)
    {
        if (const char *previous = std::getenv("TZ"))
            _previous = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneOverride()
    {
        if (_previous)
            ::setenv("TZ", _previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> _previous;
};

// The local time of `when` in a zone `offset` ahead of UTC, worked out
// without the C library's zone handling.
std::string dateAt(std::chrono::system_clock::time_point when, std::chrono::seconds offset)
{
    const std::time_t shifted = std::chrono::system_clock::to_time_t(when + offset);
    std::tm fields {};
    ::gmtime_r(&shifted, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    return text;
}

// Runs `command` and gives its exit status; a program that has not ended
// after 60 s is killed, which shows as 137.
int run(const std::vector<std::string> &command)
{
    std::vector<std::string> bounded = {"timeout", "--signal=KILL", "60"};
    bounded.insert(bounded.end(), command.begin(), command.end());
    std::vector<char *> argv;
    for (auto &argument : bounded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void chownTree(const fs::path &root, uid_t user)
{
    if (::lchown(root.c_str(), user, user) != 0)
        throw std::runtime_error("cannot chown " + root.string());
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (::lchown(entry.path().c_str(), user, user) != 0)
            throw std::runtime_error("cannot chown " + entry.path().string());
}

// ---------------------------------------------------------------------------
// The home Trash

TEST(HomeTrash, LinksTheFileAndRecordsWhereItWasAndWhen)
{
    ScratchHome home;
    // Five hours and 45 minutes east of UTC: a date in UTC cannot pass.
    const ZoneOverride zone("NPT-05:45");
    const auto offset = std::chrono::hours(5) + std::chrono::minutes(45);
    const fs::path original = home.photos() / "IMG_%41 ü.X3F";
    writeFile(original, "raw bytes");
    const OpenedLocation file(original);

    const auto before = std::chrono::system_clock::now();
    const auto entry = moveToTrash(file.get());
    const auto after = std::chrono::system_clock::now();
    ASSERT_NE(entry, nullptr);

    EXPECT_EQ(entry->kind(), TrashEntry::Kind::Linked);
    EXPECT_EQ(entry->pathInTrash(), (home.trashFiles() / "IMG_%41 ü.X3F").string());
    EXPECT_EQ(entry->infoPath(), (home.dataHome() / "Trash/info/IMG_%41 ü.X3F.trashinfo").string());
    EXPECT_EQ(inodeOf(entry->pathInTrash()), file.get().inode);
    EXPECT_EQ(inodeOf(original), file.get().inode) << "a hard link leaves the file at its path";

    const TrashInfo info = readTrashInfo(entry->infoPath());
    ASSERT_EQ(info.lines.size(), 3u);
    EXPECT_EQ(info.lines[0], "[Trash Info]");
    EXPECT_EQ(info.path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()/%"),
              std::string::npos)
        << "Path= is percent-encoded: " << info.path;
    EXPECT_EQ(percentDecoded(info.path), file.get().absolutePath);
    EXPECT_TRUE(std::regex_match(info.deletionDate, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
        << info.deletionDate;
    EXPECT_TRUE(info.deletionDate == dateAt(before, offset) || info.deletionDate == dateAt(after, offset))
        << "DeletionDate is local time: " << info.deletionDate << ", expected " << dateAt(before, offset);

    struct stat trashFolder {};
    struct stat infoFile {};
    ASSERT_EQ(::stat((home.dataHome() / "Trash").c_str(), &trashFolder), 0);
    ASSERT_EQ(::stat(entry->infoPath().c_str(), &infoFile), 0);
    EXPECT_EQ(trashFolder.st_mode & 07777, 0700u);
    EXPECT_EQ(infoFile.st_mode & 07777, 0600u);
    EXPECT_TRUE(entry->sync(x3f::disk::Durability::EachSync));
    entry->keep();
}

// Another user swaps the name for a link to (or a copy of) something else
// after the file was opened: the Trash takes nothing in its place.
TEST(HomeTrash, RefusesANameThatNoLongerNamesTheOpenedFile)
{
    for (const bool swapInLink : {true, false}) {
        SCOPED_TRACE(swapInLink ? "link" : "other file");
        ScratchHome home;
        const fs::path original = home.photos() / "IMG_0001.X3F";
        const fs::path victim = home.root() / "victim";
        writeFile(original, "raw bytes");
        writeFile(victim, "another file");
        const OpenedLocation file(original);
        // Kept elsewhere, as the open file keeps it: its inode is not reused.
        fs::rename(original, home.root() / "opened");
        if (swapInLink)
            fs::create_symlink(victim, original);
        else
            writeFile(original, "another file");

        EXPECT_EQ(moveToTrash(file.get()), nullptr);
        EXPECT_TRUE(ScratchHome::entries(home.trashFiles()).empty());
        EXPECT_TRUE(trashInfosUnder(home.root()).empty());
        EXPECT_EQ(readFile(victim), "another file");
        EXPECT_EQ(fs::is_symlink(original), swapInLink);
    }
}

// An info/ that cannot take a .trashinfo ends the move at once, with nothing
// left behind. Run in a child with a time limit, since the failure this
// guards against is a move that never ends.
struct BrokenInfoCase {
    const char *label;
    bool unprivileged; // run as another user: root may write anywhere
    std::function<void(const fs::path &trash, const fs::path &elsewhere)> breakInfo;
};

void PrintTo(const BrokenInfoCase &row, std::ostream *out)
{
    *out << row.label;
}

class BrokenInfoFolder : public ::testing::TestWithParam<BrokenInfoCase> {};

TEST_P(BrokenInfoFolder, FailsPromptlyAndLeavesNothing)
{
    const BrokenInfoCase &broken = GetParam();
    if (broken.unprivileged && ::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    ScratchHome home;
    const fs::path trash = home.dataHome() / "Trash";
    const fs::path elsewhere = home.root() / "elsewhere";
    fs::create_directories(trash / "files");
    fs::create_directories(elsewhere);
    const fs::path original = home.photos() / "IMG_0001.X3F";
    writeFile(original, "raw bytes");
    const fs::path probe = home.root() / "trash_probe";
    fs::copy_file(X3F_TRASH_PROBE, probe);
    broken.breakInfo(trash, elsewhere);
    if (broken.unprivileged)
        chownTree(home.root(), otherUser);
    const ino_t inode = inodeOf(original);

    std::vector<std::string> command;
    if (broken.unprivileged)
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.push_back(probe.string());
    command.push_back(original.string());
    EXPECT_EQ(run(command), 1) << "1: no Trash entry; 137: it never ended";

    EXPECT_EQ(inodeOf(original), inode);
    EXPECT_EQ(readFile(original), "raw bytes");
    EXPECT_TRUE(ScratchHome::entries(trash / "files").empty());
    EXPECT_TRUE(ScratchHome::entries(elsewhere).empty());
    EXPECT_TRUE(trashInfosUnder(home.root()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInfoFolder,
    ::testing::Values(
        BrokenInfoCase{"PlainFile", false,
                       [](const fs::path &trash, const fs::path &) { writeFile(trash / "info", "not a folder"); }},
        BrokenInfoCase{"ReadOnly", true,
                       [](const fs::path &trash, const fs::path &) {
                           fs::create_directories(trash / "info");
                           fs::permissions(trash / "info", fs::perms::owner_read | fs::perms::owner_exec);
                       }},
        BrokenInfoCase{"LinkToElsewhere", false,
                       [](const fs::path &trash, const fs::path &elsewhere) {
                           fs::create_directory_symlink(elsewhere, trash / "info");
                       }}),
    [](const auto &test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------
// A volume of its own, with no room left

// A volume with no room for the .trashinfo's bytes, or with one inode left
// (taken by the .trashinfo or a Trash folder, so that the hard link, which
// needs one on tmpfs, fails): the move fails at once and leaves nothing, not
// even an empty .trashinfo.
struct ExhaustedCase {
    const char *label;
    bool trashReady; // files/ and info/ made beforehand
    bool inodes;     // one inode left, rather than no space
};

void PrintTo(const ExhaustedCase &row, std::ostream *out)
{
    *out << row.label;
}

class ExhaustedVolume : public VolumeTest, public ::testing::TestWithParam<ExhaustedCase> {};

TEST_P(ExhaustedVolume, FailsAndLeavesNothing)
{
    if (!mountVolume("size=256k,nr_inodes=64"))
        GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs->error() << ")";
    const ExhaustedCase &exhausted = GetParam();
    const fs::path ownTrash = volume / (".Trash-" + uidText());
    if (exhausted.trashReady) {
        makeFolder(ownTrash, 0700);
        makeFolder(ownTrash / "files", 0700);
        makeFolder(ownTrash / "info", 0700);
    }
    const OpenedLocation file(original);

    if (exhausted.inodes) {
        std::vector<fs::path> spares;
        for (int i = 0; i < 1000; ++i) {
            const fs::path spare = volume / ("spare-" + std::to_string(i));
            const int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                break;
            ::close(fd);
            spares.push_back(spare);
        }
        ASSERT_FALSE(spares.empty());
        fs::remove(spares.back());
        struct statvfs counts {};
        ASSERT_EQ(::statvfs(volume.c_str(), &counts), 0);
        ASSERT_EQ(counts.f_ffree, 1u);
    } else {
        const int filler = ::open((volume / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        const int spare = ::open((volume / "spare").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(spare, 0);
        errno = 0;
        EXPECT_EQ(::write(spare, "x", 1), -1);
        EXPECT_EQ(errno, ENOSPC) << "the volume is full";
        ::close(spare);
        fs::remove(volume / "spare");
    }
    const auto entriesBefore = ScratchHome::entries(volume);

    EXPECT_EQ(moveToTrash(file.get()), nullptr);

    EXPECT_EQ(inodeOf(original), file.get().inode);
    EXPECT_EQ(readFile(original), "raw bytes");
    EXPECT_EQ(ScratchHome::entries(volume), entriesBefore);
    EXPECT_TRUE(trashInfosUnder(volume).empty());
    if (exhausted.trashReady) {
        EXPECT_TRUE(ScratchHome::entries(ownTrash / "files").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExhaustedVolume,
                         ::testing::Values(ExhaustedCase{"FullTrashReady", true, false},
                                           ExhaustedCase{"FullNoTrashYet", false, false},
                                           ExhaustedCase{"OneInodeTrashReady", true, true},
                                           ExhaustedCase{"OneInodeNoTrashYet", false, true}),
                         [](const auto &test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------
// A camera card: FAT has no hard links, so the file itself goes to the Trash

// A FAT image mounted through a loop device, or through fusefat where the
// kernel has no vfat; unmounted when it goes.
class FatCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        card = home.root() / "card";
        volume.emplace(ScratchVolume::fatCard(home.root() / "card.img", card));
        if (!volume->mounted())
            GTEST_SKIP() << volume->error();
        struct stat cardRoot {};
        struct stat parent {};
        ASSERT_EQ(::stat(card.c_str(), &cardRoot), 0);
        ASSERT_EQ(::stat(home.root().c_str(), &parent), 0);
        ASSERT_NE(cardRoot.st_dev, parent.st_dev) << "the card is mounted";
        fs::create_directories(card / "DCIM");
        original = card / "DCIM/IMG_0001.X3F";
        writeFile(original, "raw bytes");
    }
    ScratchHome home;
    fs::path card;
    fs::path original;

private:
    std::optional<ScratchVolume> volume;
};

TEST_F(FatCard, MovesTheFileIntoTheCardsTrashAndBack)
{
    const OpenedLocation file(original);
    const auto entry = moveToTrash(file.get());
    ASSERT_NE(entry, nullptr);

    EXPECT_EQ(entry->kind(), TrashEntry::Kind::Moved);
    const fs::path trash = card / (".Trash-" + uidText());
    EXPECT_EQ(entry->pathInTrash(), (trash / "files/IMG_0001.X3F").string());
    EXPECT_FALSE(fs::exists(original));
    EXPECT_EQ(readFile(entry->pathInTrash()), "raw bytes");
    EXPECT_EQ(percentDecoded(readTrashInfo(entry->infoPath()).path), "DCIM/IMG_0001.X3F");
    EXPECT_TRUE(ScratchHome::entries(home.trashFiles()).empty());

    EXPECT_TRUE(entry->undo());
    EXPECT_EQ(readFile(original), "raw bytes");
    EXPECT_TRUE(ScratchHome::entries(trash / "files").empty());
    EXPECT_TRUE(ScratchHome::entries(trash / "info").empty());
}

// The file leaves its path only once the caller has what takes its place on
// disk, and its .trashinfo is written; a caller that cannot say so stops the
// move, and nothing of the entry remains.
TEST_F(FatCard, MovesTheFileOnlyOnceTheCallerIsReady)
{
    const fs::path trash = card / (".Trash-" + uidText());
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "caller ready" : "caller not ready");
        const OpenedLocation file(original);
        int asked = 0;
        const auto entry = moveToTrash(file.get(), [&](const x3f::disk::TrashEntry &) {
            ++asked;
            EXPECT_EQ(readFile(original), "raw bytes");
            const auto infos = ScratchHome::entries(trash / "info");
            EXPECT_EQ(infos.size(), 1u);
            if (infos.size() == 1) {
                EXPECT_EQ(percentDecoded(readTrashInfo(trash / "info" / *infos.begin()).path), "DCIM/IMG_0001.X3F");
            }
            return ready;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(entry != nullptr, ready);
        EXPECT_EQ(fs::exists(original), !ready);
        if (!entry) {
            EXPECT_EQ(readFile(original), "raw bytes");
            EXPECT_TRUE(ScratchHome::entries(trash / "files").empty());
            EXPECT_TRUE(ScratchHome::entries(trash / "info").empty());
            continue;
        }
        EXPECT_TRUE(entry->sync(x3f::disk::Durability::EachSync));
        EXPECT_TRUE(entry->undo());
    }
}

// Undo never puts the file back over one that has taken its name since; the
// file then stays in the Trash with its .trashinfo, so it can be restored.
TEST_F(FatCard, UndoNeverReplacesWhatNowStandsAtThePath)
{
    const OpenedLocation file(original);
    const auto entry = moveToTrash(file.get());
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->kind(), TrashEntry::Kind::Moved);
    writeFile(original, "corrected bytes");

    EXPECT_FALSE(entry->undo());
    EXPECT_EQ(readFile(original), "corrected bytes");
    EXPECT_EQ(readFile(entry->pathInTrash()), "raw bytes");
    EXPECT_TRUE(fs::exists(entry->infoPath()));
    entry->keep();
}

} // namespace
