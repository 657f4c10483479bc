/*
 * Moves a file on a freshly mounted tmpfs to the Trash and checks which Trash folder of that
 * volume takes it, or that none does. Each row prepares the volume, then names the folder to be
 * used, one that must stay empty and, for a refusal, the rule behind it. Rows write UID where the
 * user's id belongs, and the test body fills it in, since the id is known only at run time. The
 * volume has to be mounted and prepared before the file is opened and moved.
 */
#include "disk/trash_choice.h"

#include "tests/disk/trash_location.h"
#include "tests/disk/trash_support.h"
#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using x3f::disk::moveToTrash;
using x3f::testing::OpenedLocation;
using x3f::testing::ScratchHome;
using x3f::testing::otherUser;
using x3f::testing::readFile;
using x3f::testing::inodeOf;
using x3f::testing::uidText;
using x3f::testing::percentDecoded;
using x3f::testing::readTrashInfo;
using x3f::testing::trashInfosUnder;
using x3f::testing::VolumeTest;
using x3f::testing::makeFolder;

struct TopdirCase {
    const char *label;
    std::function<void(const fs::path &volume)> prepare;
    const char *chosen;     // the Trash used, relative to the volume; nullptr: none may be
    const char *untouched;  // a folder the move must not write into
    // Why none may be: the rule's own words, never an error no call made.
    x3f::FailureCause::Rule refusal = x3f::FailureCause::Rule::None;
};

// GoogleTest finds this through the type of its argument and prints the label in a failure message
// instead of the row's raw bytes.
void PrintTo(const TopdirCase &row, std::ostream *out)
{
    *out << row.label;
}

class TopdirTrash : public VolumeTest, public ::testing::TestWithParam<TopdirCase> {};

TEST_P(TopdirTrash, UsesOnlyATrashThatIsSafe)
{
    // A tmpfs is a device of its own, so a hard link from it into the home Trash cannot work and
    // the choice has to fall on a folder of the volume.
    if (!mountVolume("size=1m,nr_inodes=256"))
        GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs->error() << ")";
    const TopdirCase &topdirCase = GetParam();
    // Made for every row: some link to it, others name it as the folder that must stay empty.
    fs::create_directories(volume / "elsewhere");
    topdirCase.prepare(volume);
    const OpenedLocation file(original);

    x3f::FailureCause why;
    const auto entry = moveToTrash(file.get(), {}, &why);

    // For user id 1000, ".Trash/UID" becomes ".Trash/1000". Text without UID, such as "elsewhere",
    // comes back unchanged.
    auto resolve = [](std::string text) {
        if (const auto at = text.find("UID"); at != std::string::npos)
            text.replace(at, 3, uidText());
        return text;
    };
    EXPECT_TRUE(ScratchHome::entries(home.trashFiles()).empty()) << "the home Trash is on another device";
    EXPECT_TRUE(ScratchHome::entries(volume / resolve(topdirCase.untouched)).empty());
    if (!topdirCase.chosen) {
        EXPECT_EQ(entry, nullptr);
        // Inode and bytes together show that the file was neither moved away nor replaced by a
        // copy.
        EXPECT_EQ(inodeOf(original), file.get().inode);
        EXPECT_EQ(readFile(original), "raw bytes");
        EXPECT_TRUE(trashInfosUnder(volume).empty());
        EXPECT_EQ(why, x3f::FailureCause::refusedBy(topdirCase.refusal, x3f::FailureCause::Step::TrashEntry));
        return;
    }
    ASSERT_NE(entry, nullptr);
    const fs::path trash = volume / resolve(topdirCase.chosen);
    EXPECT_EQ(entry->pathInTrash(), (trash / "files/IMG_0001.X3F").string());
    EXPECT_EQ(entry->infoPath(), (trash / "info/IMG_0001.X3F.trashinfo").string());
    // The same inode shows that the file itself is in the Trash, not a copy of its bytes.
    EXPECT_EQ(inodeOf(entry->pathInTrash()), file.get().inode);
    EXPECT_EQ(percentDecoded(readTrashInfo(entry->infoPath()).path), "photos/IMG_0001.X3F")
        << "Path= is relative to the volume's top folder";
    // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so the mode must
    // be 0700 exactly.
    for (const fs::path &folder : {trash, trash / "files", trash / "info"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    entry->keep();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopdirTrash,
    ::testing::Values(
        TopdirCase{"NothingThereYet", [](const fs::path &) {}, ".Trash-UID", "elsewhere"},
        TopdirCase{"ForeignOwnTrash",
                   [](const fs::path &volume) { makeFolder(volume / (".Trash-" + uidText()), 0777, otherUser); },
                   nullptr, ".Trash-UID", x3f::FailureCause::Rule::TrashOfAnotherUser},
        // The shared Trash is no Trash of the user's without its sticky bit;
        // the user's own one says why it was refused.
        TopdirCase{"ForeignOwnTrashBesideASharedOneWithoutStickyBit",
                   [](const fs::path &volume) {
                       makeFolder(volume / ".Trash", 0777, 0);
                       makeFolder(volume / (".Trash-" + uidText()), 0777, otherUser);
                   },
                   nullptr, ".Trash-UID", x3f::FailureCause::Rule::TrashOfAnotherUser},
        TopdirCase{"OwnTrashLinksElsewhere",
                   [](const fs::path &volume) {
                       // The link leads to a real folder on the same volume, so it is the link
                       // itself that has to be refused.
                       fs::create_directory_symlink(volume / "elsewhere", volume / (".Trash-" + uidText()));
                   },
                   nullptr, "elsewhere", x3f::FailureCause::Rule::TrashNotAFolder},
        TopdirCase{"StickySharedTrash", [](const fs::path &volume) { makeFolder(volume / ".Trash", 01777, 0); },
                   ".Trash/UID", "elsewhere"},
        // Its owner could rename the user's folder in it away, and put one
        // of theirs in its place.
        TopdirCase{"StickySharedTrashOfAnotherUser",
                   [](const fs::path &volume) { makeFolder(volume / ".Trash", 01777, otherUser); }, ".Trash-UID",
                   ".Trash"},
        TopdirCase{"SharedTrashWithoutStickyBit",
                   [](const fs::path &volume) { makeFolder(volume / ".Trash", 0777, 0); }, ".Trash-UID", ".Trash"},
        TopdirCase{"SharedTrashLinksElsewhere",
                   [](const fs::path &volume) {
                       ::chmod((volume / "elsewhere").c_str(), 01777);
                       // The target has just been given 01777, the mode of a usable shared Trash,
                       // so its mode cannot be what rules it out.
                       fs::create_directory_symlink(volume / "elsewhere", volume / ".Trash");
                   },
                   ".Trash-UID", "elsewhere"},
        TopdirCase{"ForeignFolderInSharedTrash",
                   [](const fs::path &volume) {
                       // The shared folder is the same as in StickySharedTrash. Only the user's
                       // folder inside it has a foreign owner, which sends the choice on to
                       // .Trash-UID.
                       makeFolder(volume / ".Trash", 01777, 0);
                       makeFolder(volume / ".Trash" / uidText(), 0777, otherUser);
                   },
                   ".Trash-UID", ".Trash/UID"}),
    [](const auto &test) { return std::string(test.param.label); });

} // namespace
