/*
 * Checks how an entry made by moveToTrash ends and which name it takes, in the Trash of a scratch
 * home. Each test writes a photo, opens it as an OpenedLocation, moves it, and compares inodes,
 * contents and folder listings with what is expected. Matching inodes show that the entry is the
 * photo itself and not a copy. The file in the Trash and its .trashinfo have to share one name,
 * whatever name is picked.
 */
#include "disk/trash_entry.h"

#include "tests/disk/trash_location.h"
#include "tests/disk/trash_support.h"
#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using x3f::disk::moveToTrash;
using x3f::testing::OpenedLocation;
using x3f::testing::ScratchHome;
using x3f::testing::readFile;
using x3f::testing::writeFile;
using x3f::testing::inodeOf;
using x3f::testing::percentDecoded;
using x3f::testing::readTrashInfo;
using x3f::testing::isValidUtf8;

// Destruction stands for an entry that goes away with neither undo() nor keep() called on it.
enum class Ending { Undo, Destruction, Keep };

const char *nameOf(Ending ending)
{
    return ending == Ending::Undo ? "Undo" : ending == Ending::Keep ? "Keep" : "Destruction";
}

void PrintTo(Ending ending, std::ostream *out)
{
    *out << nameOf(ending);
}

class HomeTrashEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(HomeTrashEnding, RemovesBothEntriesUnlessKept)
{
    ScratchHome home;
    const fs::path original = home.photos() / "IMG_0001.X3F";
    writeFile(original, "raw bytes");
    const OpenedLocation file(original);

    auto entry = moveToTrash(file.get());
    ASSERT_NE(entry, nullptr);
    // Both paths are copied out now, because the entry is gone by the time they are checked.
    const fs::path inTrash = entry->pathInTrash();
    const fs::path infoPath = entry->infoPath();
    switch (GetParam()) {
    case Ending::Undo:
        EXPECT_TRUE(entry->undo());
        break;
    case Ending::Keep:
        entry->keep();
        break;
    case Ending::Destruction:
        break;
    }
    // The entry is destroyed in all three cases, so Keep also shows that destruction after keep()
    // leaves both files alone.
    entry.reset();

    const bool kept = GetParam() == Ending::Keep;
    EXPECT_EQ(fs::exists(inTrash), kept);
    EXPECT_EQ(fs::exists(infoPath), kept);
    // The counts catch a stray file under some other name, which the two checks by path would
    // miss.
    EXPECT_EQ(ScratchHome::entries(home.trashFiles()).size(), kept ? 1u : 0u);
    EXPECT_EQ(ScratchHome::entries(home.dataHome() / "Trash/info").size(), kept ? 1u : 0u);
    // The photo stays at its path however the entry ends. The inode was recorded before the move,
    // so a copy put back in its place would fail here.
    EXPECT_EQ(inodeOf(original), file.get().inode);
    EXPECT_EQ(readFile(original), "raw bytes");
}

INSTANTIATE_TEST_SUITE_P(Endings, HomeTrashEnding, ::testing::Values(Ending::Undo, Ending::Destruction, Ending::Keep),
                         [](const auto &test) { return std::string(nameOf(test.param)); });

// A name already taken in info/ (another entry) or only in files/ (an entry
// whose .trashinfo was lost) is passed over; neither is touched.
TEST(HomeTrash, PassesOverTakenNames)
{
    for (const char *takenIn : {"info", "files"}) {
        SCOPED_TRACE(takenIn);
        ScratchHome home;
        const fs::path trash = home.dataHome() / "Trash";
        fs::create_directories(trash / "info");
        fs::create_directories(trash / "files");
        const fs::path taken = std::string(takenIn) == "info" ? trash / "info/IMG_0001.X3F.trashinfo"
                                                              : trash / "files/IMG_0001.X3F";
        writeFile(taken, "someone else's entry");
        const fs::path original = home.photos() / "IMG_0001.X3F";
        writeFile(original, "raw bytes");
        const OpenedLocation file(original);

        const auto entry = moveToTrash(file.get());
        ASSERT_NE(entry, nullptr);
        const fs::path inTrash = entry->pathInTrash();
        // The replacement name is left open: it has to differ, keep its extension and match its
        // .trashinfo.
        EXPECT_NE(inTrash.filename(), "IMG_0001.X3F");
        EXPECT_EQ(inTrash.extension(), ".X3F");
        EXPECT_EQ(fs::path(entry->infoPath()).filename(), inTrash.filename().string() + ".trashinfo");
        EXPECT_EQ(inodeOf(inTrash), file.get().inode);
        EXPECT_EQ(percentDecoded(readTrashInfo(entry->infoPath()).path), file.get().absolutePath);
        EXPECT_EQ(readFile(taken), "someone else's entry");
        const bool inInfo = std::string(takenIn) == "info";
        // With the name taken in info/, that folder ends with two files and files/ with one. With
        // it taken in files/ the counts swap, so a .trashinfo made for the taken name and then
        // given up must have been removed.
        EXPECT_EQ(ScratchHome::entries(trash / "info").size(), inInfo ? 2u : 1u) << "no .trashinfo left for the taken name";
        EXPECT_EQ(ScratchHome::entries(trash / "files").size(), inInfo ? 1u : 2u);
        entry->keep();
    }
}

// 250 bytes: NAME.trashinfo would exceed the 255 a name may have, so NAME is
// cut, between characters, keeping its extension.
TEST(HomeTrash, ShortensANameTooLongForItsTrashinfo)
{
    ScratchHome home;
    // The cut falls inside the first "ü" (bytes 240 and 241).
    const std::string name = std::string(240, 'a') + "üüü" + ".X3F";
    // 240 letters, three two-byte characters and a four-byte extension make 250, and ".trashinfo"
    // would bring that to 260. The limit leaves 255 - 10 - 4 = 241 bytes before the extension, one
    // byte into the first "ü", so a clean cut has to step back to 240.
    ASSERT_EQ(name.size(), 250u);
    const fs::path original = home.photos() / name;
    writeFile(original, "raw bytes");
    const OpenedLocation file(original);

    const auto entry = moveToTrash(file.get());
    ASSERT_NE(entry, nullptr);
    const std::string infoName = fs::path(entry->infoPath()).filename().string();
    const std::string trashName = fs::path(entry->pathInTrash()).filename().string();
    EXPECT_LE(infoName.size(), 255u);
    EXPECT_EQ(infoName, trashName + ".trashinfo");
    EXPECT_TRUE(isValidUtf8(trashName)) << "cut inside a character";
    EXPECT_EQ(fs::path(trashName).extension(), ".X3F");
    // All 240 letters must survive, so a name cut much shorter than needed fails too.
    EXPECT_EQ(trashName.substr(0, 240), std::string(240, 'a'));
    EXPECT_EQ(inodeOf(entry->pathInTrash()), file.get().inode);
    // Path= still records the full name, so shortening the name in the Trash loses nothing.
    EXPECT_EQ(percentDecoded(readTrashInfo(entry->infoPath()).path), file.get().absolutePath);
    entry->keep();
}

} // namespace
