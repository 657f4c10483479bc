#include "disk/posix_opened_file.h"

#include "disk/corrected_copy.h"
#include "disk/piece_read.h"
#include "disk/run_record.h"

#include "tests/disk/posix_file_services_support.h"
#include "tests/support/scratch_home.h"
#include "tests/disk/scratch_volume.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::DiskNote;
using disk::PosixFileServices;
using testing::fileName;
using testing::backupName;
using testing::Note;
using testing::Notes;
using testing::convert;
using testing::runningAsRoot;
using testing::ScratchHome;
using testing::ScratchVolume;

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
    EXPECT_EQ(convert(files, path, false), ConversionResult::Corrected);

    EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
    EXPECT_EQ(testing::readBytes(otherName), original.bytes);
    EXPECT_EQ(notes.told, (std::vector<Note>{{path.string(), DiskNote::OtherNamesKeepOldBytes, "1"}}));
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

TEST(PosixFileServices, TheBackupAndTheCorrectedFileAreTheFileAsReadWhateverIsWrittenToItAfterTheRead)
{
    // The backup and the corrected copy are made by the kernel from the open
    // file, with only the TIME digits written from memory; a file written to
    // after the read must still give what was read as the backup, and
    // corrected at the path, and nothing of the later bytes.
    struct Case {
        const char *name;
        std::ptrdiff_t sizeChange; // of the rewrite after the read; none when absent
        bool rewritten;
    };
    const Case cases[] = {
        {"unchanged", 0, false},
        {"rewritten, same size", 0, true},
        {"rewritten, grown", 1, true},
        {"rewritten, shrunk", -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path path = scratch.photos() / fileName;
        testing::X3FBuilder builder = testing::X3FBuilder::needingCorrection();
        builder.rawDataBytes = 3 << 20;
        const auto original = builder.build();
        testing::writeBytes(path, original.bytes);
        builder.fillerSeed = 7;
        std::vector<std::uint8_t> later = builder.build().bytes;
        later.resize(std::size_t(std::ptrdiff_t(later.size()) + c.sizeChange), 0x5A);

        PosixFileServices files;
        auto opened = files.open(path.string());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<OpenedFile>>(opened));
        const auto file = std::get<std::unique_ptr<OpenedFile>>(std::move(opened));
        FileImage image = file->read();
        ASSERT_EQ(image.length(), original.bytes.size());
        if (c.rewritten)
            testing::writeBytes(path, later);
        FailureCause why;
        ASSERT_EQ(file->makeBackup(image, why), OpenedFile::Backup::Made);

        PropertyList properties;
        const CorrectionDecision decision = decideCorrection(image, properties, Pauses::none());
        ASSERT_EQ(decision.result, ConversionResult::Corrected);
        const auto patch = planTimePatch(decision, image);
        ASSERT_TRUE(patch);
        applyTimePatch(image, *patch);
        ASSERT_TRUE(file->prepareReplacement(image, ChangedRange{patch->valueAddress, 22}));
        ASSERT_TRUE(file->moveToTrash());
        ASSERT_TRUE(file->commit());

        const std::vector<std::uint8_t> corrected(image.bytes().begin(), image.bytes().end());
        EXPECT_TRUE(testing::readBytes(path) == corrected);
        EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
        EXPECT_TRUE(testing::readBytes(scratch.photos() / backupName) == original.bytes);
    }
}

TEST(PosixFileServices, ALargeFileIsReadAPieceAtATimeAndItsCopiesAreRefusedOnceItChanges)
{
    // Larger than a file held whole: its bytes are not in memory, so a copy
    // the kernel makes of a file changed since the read cannot be set right
    // from them. It is refused, and nothing of it is left.
    enum class Rewrite { Never, BeforeTheBackup, BeforeTheCopy };
    struct Case {
        const char *name;
        Rewrite rewrite;
        std::ptrdiff_t sizeChange;
    };
    const Case cases[] = {
        {"unchanged", Rewrite::Never, 0},
        {"rewritten before the backup, same size", Rewrite::BeforeTheBackup, 0},
        {"rewritten before the backup, grown", Rewrite::BeforeTheBackup, 1},
        {"rewritten before the corrected copy, shrunk", Rewrite::BeforeTheCopy, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path path = scratch.photos() / fileName;
        testing::X3FBuilder builder = testing::X3FBuilder::needingCorrection();
        builder.rawDataBytes = std::size_t(disk::largestFileHeldWhole) + (2 << 20);
        const auto original = builder.build();
        testing::writeBytes(path, original.bytes);
        // Settled, as a user has a file: one written in the last few clock
        // ticks is held whole, for its copies to be compared with.
        std::this_thread::sleep_for(disk::unsettledChangeOnLocalDisk + std::chrono::milliseconds(10));
        builder.fillerSeed = 7;
        std::vector<std::uint8_t> later = builder.build().bytes;
        later.resize(std::size_t(std::ptrdiff_t(later.size()) + c.sizeChange), 0x5A);

        PosixFileServices files;
        auto opened = files.open(path.string());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<OpenedFile>>(opened));
        const auto file = std::get<std::unique_ptr<OpenedFile>>(std::move(opened));
        FileImage image = file->read();
        ASSERT_EQ(image.length(), original.bytes.size());
        EXPECT_FALSE(image.inMemory());
        PropertyList properties;
        const CorrectionDecision decision = decideCorrection(image, properties, Pauses::none());
        ASSERT_EQ(decision.result, ConversionResult::Corrected);
        EXPECT_FALSE(image.failure().known());

        const FailureCause changed = FailureCause::refusedBy(FailureCause::Rule::ChangedWhileRead,
                                                             FailureCause::Step::BackupCopy);
        if (c.rewrite == Rewrite::BeforeTheBackup)
            testing::writeBytes(path, later);
        FailureCause why;
        const OpenedFile::Backup backup = file->makeBackup(image, why);
        if (c.rewrite == Rewrite::BeforeTheBackup) {
            EXPECT_EQ(backup, OpenedFile::Backup::Failed);
            EXPECT_EQ(why, changed);
            EXPECT_EQ(image.failure().rule, FailureCause::Rule::ChangedWhileRead);
            EXPECT_EQ(ScratchHome::entries(scratch.photos()), std::set<std::string>{fileName});
            continue;
        }
        ASSERT_EQ(backup, OpenedFile::Backup::Made);
        const auto patch = planTimePatch(decision, image);
        ASSERT_TRUE(patch);
        applyTimePatch(image, *patch);
        if (c.rewrite == Rewrite::BeforeTheCopy)
            testing::writeBytes(path, later);
        const Result<void> prepared = file->prepareReplacement(image, ChangedRange{patch->valueAddress, 22});
        if (c.rewrite == Rewrite::BeforeTheCopy) {
            EXPECT_EQ(prepared.cause(), FailureCause::refusedBy(FailureCause::Rule::ChangedWhileRead,
                                                                FailureCause::Step::TemporaryFile));
            // The backup stays: a true copy of the file as it was read.
            EXPECT_EQ(file->keepBackup(), (scratch.photos() / backupName).string());
            EXPECT_EQ(ScratchHome::entries(scratch.photos()), (std::set<std::string>{fileName, backupName}));
            EXPECT_TRUE(testing::readBytes(scratch.photos() / backupName) == original.bytes);
            EXPECT_TRUE(testing::readBytes(path) == later);
            continue;
        }
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(file->moveToTrash());
        ASSERT_TRUE(file->commit());
        std::vector<std::uint8_t> corrected = original.bytes;
        std::vector<std::uint8_t> digits(22);
        ASSERT_TRUE(image.readInto(patch->valueAddress, digits));
        std::copy(digits.begin(), digits.end(), corrected.begin() + std::ptrdiff_t(patch->valueAddress));
        EXPECT_TRUE(testing::readBytes(path) == corrected);
        EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
        EXPECT_TRUE(testing::readBytes(scratch.photos() / backupName) == original.bytes);
    }
}

// How many of the file's bytes lie in extents it shares with another file.
std::uint64_t sharedBytes(const fs::path &path)
{
    constexpr unsigned most = 256;
    std::vector<std::uint8_t> room(sizeof(fiemap) + most * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(room.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = most;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    std::uint64_t shared = 0;
    for (unsigned i = 0; mapped && i < map->fm_mapped_extents; ++i) {
        if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
            shared += map->fm_extents[i].fe_length;
    }
    return shared;
}

TEST(PosixFileServices, WhereTheFileSystemSharesBlocksTheBackupAndTheCorrectedFileAreClones)
{
    // On XFS and btrfs the kernel's copy shares the file's blocks: the
    // backup takes no room, and the corrected file only the block its TIME
    // digits were written into (not the 32 that XFS reserves for a write
    // into a shared extent by default). Their bytes are exactly those of a
    // copy and of a full write all the same, for a file changed just before
    // (whose copy is compared) and for one changed a while ago (whose is
    // not).
    if (!runningAsRoot())
        GTEST_SKIP() << "mounting an image needs root";
    struct Case {
        const char *name;
        const char *mkfs;
        std::uintmax_t size;
        bool settled;
    };
    const Case cases[] = {
        {"XFS, just written", "mkfs.xfs -q -f -m reflink=1", 512u << 20, false},
        {"XFS, written a while ago", "mkfs.xfs -q -f -m reflink=1", 512u << 20, true},
        {"btrfs, just written", "mkfs.btrfs -q -f", 256u << 20, false},
        {"btrfs, written a while ago", "mkfs.btrfs -q -f", 256u << 20, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path volume = scratch.root() / "volume";
        const ScratchVolume mounted = ScratchVolume::loopImage(scratch.root() / "image", volume, c.mkfs, c.size);
        if (!mounted.mounted())
            GTEST_SKIP() << mounted.error();
        // 4 MiB in all, as a camera's files are whole blocks: XFS reserves
        // the 32 blocks that end the file for the digits' write, where in a
        // file ending just after them it would stop at its end.
        testing::X3FBuilder builder = testing::X3FBuilder::needingCorrection();
        builder.rawDataBytes = 0;
        builder.rawDataBytes = std::uint32_t((4u << 20) - builder.build().bytes.size());
        const auto original = builder.build();
        const auto usedBytes = [&volume] {
            ::sync();
            struct statvfs space {};
            EXPECT_EQ(::statvfs(volume.c_str(), &space), 0);
            return std::uint64_t(space.f_blocks - space.f_bfree) * space.f_frsize;
        };
        const std::uint64_t usedBefore = usedBytes();
        const fs::path path = volume / fileName;
        testing::writeBytes(path, original.bytes);
        if (c.settled)
            std::this_thread::sleep_for(disk::unsettledChangeOnLocalDisk * 4);

        PosixFileServices files;
        ASSERT_EQ(convert(files, path, true), ConversionResult::Corrected);
        // The file, then the digits' block, the Trash's folders and note, and
        // nothing of the 128 KiB XFS would reserve.
        EXPECT_LE(usedBytes() - usedBefore, original.bytes.size() + (std::uint64_t(100) << 10));

        std::vector<std::uint8_t> corrected = original.bytes;
        for (std::size_t i = 0; i < 10; ++i)
            corrected[original.layout.timeValueOffset + 2 * i] = std::uint8_t(testing::correctedDigits[i]);
        corrected[original.layout.timeValueOffset + 20] = 0;
        corrected[original.layout.timeValueOffset + 21] = 0;
        EXPECT_TRUE(testing::readBytes(path) == corrected);
        EXPECT_TRUE(testing::readBytes(volume / backupName) == original.bytes);
        // All but the block (of at most 64 KiB) that took the digits.
        const std::uint64_t size = original.bytes.size();
        EXPECT_GE(sharedBytes(volume / backupName) + 65536, size);
        EXPECT_GE(sharedBytes(path) + 2 * 65536, size);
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
    EXPECT_EQ(convert(files, path, true), ConversionResult::Corrected);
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
    EXPECT_EQ(convert(files, path, true), ConversionResult::Corrected);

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

// ---------------------------------------------------------------------------
// The run's record

struct RecordedCase {
    const char *what;
    bool backupOn;
    bool backupThereBefore;
};

TEST(PosixFileServices, EachCorrectedFileIsRecordedWithWhereItsOriginalWent)
{
    const std::vector<RecordedCase> cases = {
        {"with a backup", true, false},
        {"without a backup", false, false},
        {"with another run's backup there", true, true},
    };
    for (const RecordedCase &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchHome scratch;
        // The data folder reached through a link, and the file through a
        // relative path: the record holds both resolved, and the path as given.
        fs::rename(scratch.dataHome(), scratch.root() / "data");
        fs::create_directory_symlink(scratch.root() / "data", scratch.dataHome());
        const fs::path path = scratch.photos() / fileName;
        const auto original = testing::X3FBuilder::needingCorrection().build();
        testing::writeBytes(path, original.bytes);
        if (c.backupThereBefore)
            testing::writeBytes(scratch.photos() / backupName, {1, 2, 3});
        const struct stat before = testing::statusOf(path);
        const fs::path cwd = fs::current_path();
        fs::current_path(scratch.root());

        std::string id;
        {
            disk::RunRecord record;
            PosixFileServices::Options options;
            options.record = &record;
            PosixFileServices files(options);
            const ConversionResult result = convert(files, fs::path("photos") / fileName, c.backupOn);
            fs::current_path(cwd);
            ASSERT_EQ(result, ConversionResult::Corrected);
            id = record.id();
        }
        std::error_code error;
        const disk::UniqueFd runs = disk::openRunsFolder(false, error);
        ASSERT_TRUE(runs) << error.message();
        const auto contents = disk::readRunRecord(runs.get(), id, error);
        ASSERT_TRUE(contents) << error.message();
        ASSERT_EQ(contents->entries.size(), 1u);
        const disk::RunEntry &entry = contents->entries[0];
        EXPECT_EQ(entry.givenPath, (fs::path("photos") / fileName).string());
        EXPECT_EQ(entry.folder, fs::canonical(scratch.photos()).string());
        EXPECT_EQ(entry.name, fileName);
        EXPECT_EQ(entry.trashFolder, (scratch.root() / "data" / "Trash").string());
        EXPECT_EQ(entry.trashName, fileName);
        EXPECT_FALSE(entry.moved);
        EXPECT_EQ(entry.original, disk::stampOf(before));
        EXPECT_EQ(entry.corrected, disk::stampOf(testing::statusOf(path)));
        EXPECT_EQ(entry.digits, testing::correctedDigits);
        EXPECT_EQ(entry.digitsOffset, original.layout.timeValueOffset);
        if (c.backupOn && !c.backupThereBefore) {
            EXPECT_EQ(entry.backupName, backupName);
            EXPECT_EQ(entry.backup, disk::stampOf(testing::statusOf(scratch.photos() / backupName)));
        } else {
            EXPECT_EQ(entry.backupName, "") << "a backup this run did not make was recorded as its own";
        }
    }
}

TEST(PosixFileServices, AFileIsCorrectedEvenWhenItsRecordCannotBeWritten)
{
    // The original is still in the Trash, so the correction goes on, and the
    // user is told, with the cause, that this one cannot be undone.
    struct Case {
        const char *what;
        std::errc cause;
    };
    const std::vector<Case> cases = {
        {"the state folder is a file", std::errc::not_a_directory},
        {"the state folder is full", std::errc::no_space_on_device},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchHome scratch;
        const fs::path state = scratch.root() / "state";
        std::optional<ScratchVolume> full;
        if (c.cause == std::errc::not_a_directory) {
            testing::writeBytes(state, {0});
        } else {
            full.emplace(ScratchVolume::tmpfs(state, "size=4k,mode=0700"));
            if (!full->mounted()) {
                std::cout << "skipped: " << full->error() << std::endl;
                continue;
            }
            std::vector<std::uint8_t> filler(4096, 0);
            testing::writeBytes(state / "filler", filler);
        }
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        const fs::path path = scratch.photos() / fileName;
        const auto original = testing::X3FBuilder::needingCorrection().build();
        testing::writeBytes(path, original.bytes);

        disk::RunRecord record;
        Notes notes;
        PosixFileServices::Options options;
        options.observer = notes.observer();
        options.record = &record;
        PosixFileServices files(options);
        EXPECT_EQ(convert(files, path, false), ConversionResult::Corrected);
        EXPECT_EQ(testing::timeDigitsAt(path, original.layout.timeValueOffset), testing::correctedDigits);
        EXPECT_EQ(testing::readBytes(scratch.trashFiles() / fileName), original.bytes);
        EXPECT_EQ(record.error(), c.cause) << record.error().message();
        EXPECT_EQ(notes.told, (std::vector<Note>{{path.string(), DiskNote::NotUndoable, record.error().message()}}));
    }
}

std::unique_ptr<OpenedFile> opened(PosixFileServices &files, const fs::path &path)
{
    auto result = files.open(path.string());
    if (!std::holds_alternative<std::unique_ptr<OpenedFile>>(result))
        return nullptr;
    return std::get<std::unique_ptr<OpenedFile>>(std::move(result));
}

// The names in `folder` that hold `part`.
std::vector<std::string> namesHolding(const fs::path &folder, const std::string &part)
{
    std::vector<std::string> found;
    for (const std::string &name : ScratchHome::entries(folder))
        if (name.find(part) != std::string::npos)
            found.push_back(name);
    return found;
}

TEST(PosixOpenedFile, AFileAnotherUserPutUnderAHiddenNameIsNeverPublished)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "running the other user needs root";
    // The folder is another user's, who may rename its entries: between
    // the steps, they put a file of theirs under the hidden name of the
    // backup or of the corrected copy. Their bytes must end neither at the
    // path nor as the backup, and the run must not say it corrected the file.
    enum class After { Backup, Replacement, Trash };
    struct Case {
        const char *name;
        After after;
        const char *hiddenPart; // of the name they replace
    };
    const Case cases[] = {
        {"the backup's copy, once made", After::Backup, ".old.x3f-timefix-"},
        {"the corrected copy, once written", After::Replacement, ".X3F.x3f-timefix-"},
        {"the corrected copy, once the file is in the Trash", After::Trash, ".X3F.x3f-timefix-"},
    };
    const std::vector<std::uint8_t> theirs{'t', 'h', 'e', 'i', 'r', 's'};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        fs::permissions(scratch.root(), fs::perms::others_exec, fs::perm_options::add);
        ASSERT_EQ(::chown(scratch.photos().c_str(), testing::otherUser, testing::otherGroup), 0);
        const fs::path path = scratch.photos() / fileName;
        const auto original = testing::X3FBuilder::needingCorrection().build();
        testing::writeBytes(path, original.bytes);
        const auto swapIn = [&] {
            EXPECT_TRUE(testing::doneByOtherUser([&] {
                const std::vector<std::string> hidden = namesHolding(scratch.photos(), c.hiddenPart);
                if (hidden.size() != 1)
                    return false;
                const fs::path made = scratch.photos() / "theirs";
                testing::writeBytes(made, theirs);
                return ::rename(made.c_str(), (scratch.photos() / hidden.front()).c_str()) == 0;
            }));
        };

        PosixFileServices files;
        const auto file = opened(files, path);
        ASSERT_NE(file, nullptr);
        const FileImage image = file->read();
        ASSERT_EQ(image.length(), original.bytes.size());
        FailureCause why;
        ASSERT_EQ(file->makeBackup(image, why), OpenedFile::Backup::Made);
        if (c.after == After::Backup)
            swapIn();
        const auto corrected = testing::X3FBuilder().build().bytes;
        ASSERT_TRUE(file->prepareReplacement(FileImage(corrected), ChangedRange{0, corrected.size()}));
        if (c.after == After::Replacement)
            swapIn();
        const Result<void> trashed = file->moveToTrash();
        if (c.after == After::Trash) {
            ASSERT_TRUE(trashed);
            swapIn();
        }
        const Result<void> committed = trashed ? file->commit() : trashed;
        EXPECT_FALSE(committed) << "the run vouched for another user's bytes";
        EXPECT_EQ(committed.cause().rule, FailureCause::Rule::CopyReplaced);
        EXPECT_EQ(testing::readBytes(path), original.bytes);
        if (fs::exists(fs::symlink_status(scratch.photos() / backupName))) {
            EXPECT_EQ(testing::readBytes(scratch.photos() / backupName), original.bytes);
        }
        EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
    }
}

TEST(PosixOpenedFile, ASaveLandingWhileTheCopyReplacesTheFileIsNeverLost)
{
    // Another program saves the file (a new file renamed over the path)
    // just as the corrected copy takes its place. Whichever comes first, the
    // save must end at the path: before the check, the correction is
    // refused; after the replace, it replaces the corrected file; in
    // between, the exchange brings it back out.
    ScratchHome scratch;
    const fs::path volume = scratch.root() / "volume";
    const ScratchVolume tmpfs = ScratchVolume::tmpfs(volume, "size=8m,mode=0755");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.error() << ")";
    const fs::path path = volume / fileName;
    const fs::path save = volume / "save.tmp";
    const auto original = testing::X3FBuilder::needingCorrection().build();
    const std::vector<std::uint8_t> saved{'s', 'a', 'v', 'e', 'd'};
    const auto corrected = testing::X3FBuilder().build().bytes;

    int lost = 0;
    int refused = 0;
    for (int round = 0; round < 3000 && lost == 0; ++round) {
        fs::remove_all(volume / (".Trash-" + std::to_string(::geteuid())));
        testing::writeBytes(path, original.bytes);
        testing::writeBytes(save, saved);
        PosixFileServices files;
        const auto file = opened(files, path);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->read().length(), original.bytes.size());
        ASSERT_TRUE(file->prepareReplacement(FileImage(corrected), ChangedRange{0, corrected.size()}));
        ASSERT_TRUE(file->moveToTrash());
        std::atomic<bool> ready{false};
        std::atomic<bool> go{false};
        const auto delay = std::chrono::nanoseconds(10 * (round % 400));
        std::thread saver([&] {
            ready = true;
            while (!go.load()) {
            }
            const auto until = std::chrono::steady_clock::now() + delay;
            while (std::chrono::steady_clock::now() < until) {
            }
            ::rename(save.c_str(), path.c_str());
        });
        // The saver spins before the commit begins: on a loaded machine a
        // thread that is only being started would land every save after it.
        while (!ready.load()) {
        }
        go = true;
        refused += !file->commit();
        saver.join();
        lost += testing::readBytes(path) != saved;
    }
    EXPECT_EQ(lost, 0) << "a save was replaced by the corrected copy";
    EXPECT_GT(refused, 0) << "no save ever landed before the replace";
}

} // namespace
} // namespace x3f
