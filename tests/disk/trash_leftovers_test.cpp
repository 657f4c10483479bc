/*
 * Sets up, row by row, what may lie in the home Trash for one photo, calls
 * disk::settleTrashEntries for the photo's folder and name, and compares the photo's path and both
 * Trash folders with what the row expects. The rows set leftovers that must go, such as a hard
 * link to a photo still at its path, against entries that must stay, such as a file the user
 * trashed by hand. A row may leave a lock in heldInfo, which the test body releases after the
 * call.
 */
#include "disk/trash_leftovers.h"

#include "disk/run_record.h"

#include "tests/disk/trash_support.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::inodeOf;
using testing::readFile;
using testing::writeFile;

constexpr const char *photoName = "IMG0001.X3F";

// A .trashinfo held open and locked, as the run making its entry holds it.
int heldInfo = -1;

// folder and photo are built on the real path of the photos folder, so the Path= a row writes
// agrees with the folder given to settleTrashEntries even if the scratch home is reached through a
// symbolic link.
struct Left {
    fs::path folder; // resolved
    fs::path photo;
    fs::path files;
    fs::path info;
};

struct Case {
    const char *label;
    // What an interrupted run (or anyone else) left in the Trash.
    std::function<void(const Left &)> leave;
    bool photoAtPath;             // afterwards, with its bytes
    std::set<std::string> files;  // afterwards, in files/
    std::set<std::string> infos;  // afterwards, in info/
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.label; }

// The path is written as it stands, not percent-encoded, so it has to be free of characters such
// as % that a reader would decode.
std::string infoFor(const fs::path &path)
{
    return "[Trash Info]\nPath=" + path.string() + "\nDeletionDate=2026-12-18T23:00:00\n";
}

// The entry a run's record names for the photo, as a run writes it before
// it moves the file into the Trash (`moved`) or once it has linked it there.
void recordEntry(const Left &l, bool moved)
{
    // The stamp comes from the file in files/, so a row must put the photo there before it calls
    // this. A failed ASSERT leaves only this function; the row and the test body go on.
    struct stat status {};
    ASSERT_EQ(::stat((l.files / photoName).c_str(), &status), 0);
    disk::RunEntry entry;
    entry.givenPath = l.photo.string();
    entry.folder = l.folder.string();
    entry.name = photoName;
    entry.trashFolder = l.files.parent_path().string();
    entry.trashName = photoName;
    entry.moved = moved;
    // There is just one file to take a stamp from, the photo now in the Trash, so both fields get
    // the same one.
    entry.original = entry.corrected = disk::stampOf(status);
    entry.digits = "1199145600";
    disk::RunRecord record;
    // The entry has to be added before it is synced, and && skips the sync when adding failed.
    ASSERT_TRUE(record.add(entry) && record.sync()) << record.error().message();
    record.end();
}

class TrashLeftovers : public ::testing::TestWithParam<Case> {};

TEST_P(TrashLeftovers, TakesBackOnlyWhatAnInterruptedCorrectionLeft)
{
    const Case &c = GetParam();
    ScratchHome scratch;
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(scratch.photos().c_str(), resolved), nullptr);
    const fs::path trash = scratch.dataHome() / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    const Left left{resolved, fs::path(resolved) / photoName, trash / "files", trash / "info"};
    // Written before the row runs, since rows link or rename this very file.
    writeFile(left.photo, "raw bytes");
    c.leave(left);
    // GTEST_SKIP inside a row's function returns from that function alone, so the test body has to
    // look for the skip itself.
    if (IsSkipped())
        return;

    const int folder = ::open(left.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    disk::settleTrashEntries(folder, left.folder.string(), photoName);
    ::close(folder);
    // The lock must last through the call above, so it is released only here. Putting -1 back
    // keeps the next row from closing a descriptor that is no longer its own.
    if (heldInfo >= 0)
        ::close(std::exchange(heldInfo, -1));

    // A photo that exists with other bytes counts as absent, the same as a missing one.
    EXPECT_EQ(fs::exists(left.photo) && readFile(left.photo) == "raw bytes", c.photoAtPath);
    EXPECT_EQ(ScratchHome::entries(left.files), c.files);
    EXPECT_EQ(ScratchHome::entries(left.info), c.infos);
}

// infoName is built from entryName and so must follow it: within a file, such constants are
// initialized in the order they stand.
const std::string entryName = photoName;
const std::string infoName = entryName + ".trashinfo";

INSTANTIATE_TEST_SUITE_P(
    Cases, TrashLeftovers,
    ::testing::Values(
        Case{"ALinkForACorrectionThatNeverCame",
             [](const Left &l) {
                 // The photo is still at its path and the Trash holds a second name for the same
                 // inode, so removing that name loses no bytes.
                 fs::create_hard_link(l.photo, l.files / entryName);
                 writeFile(l.info / infoName, infoFor(l.photo));
             },
             true, {}, {}},
        Case{"ALinkUnderALaterName",
             [](const Left &l) {
                 // Both entries give the same Path=, but the file under the plain name is another
                 // inode than the photo. Only the numbered pair may go.
                 writeFile(l.files / entryName, "trashed long ago");
                 writeFile(l.info / infoName, infoFor(l.photo));
                 fs::create_hard_link(l.photo, l.files / "IMG0001.2.X3F");
                 writeFile(l.info / "IMG0001.2.X3F.trashinfo", infoFor(l.photo));
             },
             true, {entryName}, {infoName}},
        Case{"ATrashInfoWhoseFileNeverCame",
             [](const Left &l) { writeFile(l.info / infoName, infoFor(l.photo)); }, true, {}, {}},
        Case{"AnEmptyTrashInfo", [](const Left &l) { writeFile(l.info / infoName, ""); }, true, {}, {}},
        Case{"AFileMovedOutOfAPathLeftEmpty",
             [](const Left &l) {
                 // The path is now empty, and the record says with moved = true that a run emptied
                 // it, so the file has to come back.
                 fs::rename(l.photo, l.files / entryName);
                 writeFile(l.info / infoName, infoFor(l.photo));
                 recordEntry(l, true);
             },
             true, {}, {}},
        // Trashed by hand in a file manager, which moves the file there as
        // a run does where there are no hard links: no record says a run
        // moved it, and it stays in the Trash.
        Case{"AFileTheUserTrashed",
             [](const Left &l) {
                 fs::rename(l.photo, l.files / entryName);
                 writeFile(l.info / infoName, infoFor(l.photo));
             },
             false, {entryName}, {infoName}},
        Case{"AFileTheUserTrashedWhereARunHadLinkedIt",
             [](const Left &l) {
                 fs::rename(l.photo, l.files / entryName);
                 writeFile(l.info / infoName, infoFor(l.photo));
                 // With moved = false the record speaks only of a link, so the empty path is not
                 // the run's doing and the file stays in the Trash.
                 recordEntry(l, false);
             },
             false, {entryName}, {infoName}},
        // What a power cut left of a link made for a correction that never
        // came: the .trashinfo without its text, or the link without it.
        Case{"AnEmptyTrashInfoOfALink",
             [](const Left &l) {
                 fs::create_hard_link(l.photo, l.files / entryName);
                 writeFile(l.info / infoName, "");
             },
             true, {}, {}},
        Case{"ATrashInfoWhoseTextNeverCameOfALink",
             [](const Left &l) {
                 fs::create_hard_link(l.photo, l.files / entryName);
                 // The file has a length but holds only zero bytes, so looking for an empty file
                 // would not be enough to recognize it.
                 writeFile(l.info / infoName, std::string(105, '\0'));
             },
             true, {}, {}},
        Case{"ALinkWithoutItsTrashInfo", [](const Left &l) { fs::create_hard_link(l.photo, l.files / entryName); },
             true, {}, {}},
        Case{"AnotherFileWithoutItsTrashInfo", [](const Left &l) { writeFile(l.files / entryName, "theirs"); }, true,
             {entryName}, {}},
        Case{"AnEmptyTrashInfoOfAFileThatLeftItsPath",
             [](const Left &l) {
                 // An empty .trashinfo names no path, and the file beside it differs from the
                 // photo. It may be the last copy of its bytes, so both stay.
                 writeFile(l.files / entryName, "the file as it was");
                 writeFile(l.info / infoName, "");
             },
             true, {entryName}, {infoName}},
        Case{"AFileThatLeftItsPathForGood",
             [](const Left &l) {
                 // This is how things stand after a completed correction: one file at the path,
                 // and another in the Trash that came from there.
                 writeFile(l.files / entryName, "the file as it was");
                 writeFile(l.info / infoName, infoFor(l.photo));
             },
             true, {entryName}, {infoName}},
        Case{"AnotherFoldersFileOfTheSameName",
             [](const Left &l) {
                 // The link shares the photo's inode, yet its Path= names a file one folder up, so
                 // the entry belongs to another path and must stay.
                 fs::create_hard_link(l.photo, l.files / entryName);
                 writeFile(l.info / infoName, infoFor(l.folder.parent_path() / photoName));
             },
             true, {entryName}, {infoName}},
        Case{"AnEntryARunningProgramHolds",
             [](const Left &l) {
                 fs::create_hard_link(l.photo, l.files / entryName);
                 writeFile(l.info / infoName, infoFor(l.photo));
                 // An flock lock belongs to the open file description, so it also conflicts with a
                 // second open in the same process. That lets the test stand in for another
                 // running program.
                 heldInfo = ::open((l.info / infoName).c_str(), O_RDONLY | O_CLOEXEC);
                 ASSERT_GE(heldInfo, 0);
                 ASSERT_EQ(::flock(heldInfo, LOCK_EX | LOCK_NB), 0);
             },
             true, {entryName}, {infoName}},
        Case{"AnotherUsersTrashInfo",
             [](const Left &l) {
                 // Apart from its owner this is the entry of ATrashInfoWhoseFileNeverCame, which
                 // is removed. The foreign owner alone must keep it here.
                 writeFile(l.info / infoName, infoFor(l.photo));
                 if (::geteuid() != 0)
                     GTEST_SKIP() << "giving a file to another user needs root";
                 ASSERT_EQ(::chown((l.info / infoName).c_str(), testing::otherUser, testing::otherGroup), 0);
             },
             true, {}, {infoName}}),
    [](const auto &test) { return std::string(test.param.label); });

} // namespace
} // namespace x3f
