/*
 * Runs QtFileServices against real files in a temporary home and judges each call both by its
 * result and by what is on disk afterwards. Each test builds its own ScratchHome, writes small
 * files into it and calls the service with plain path strings. A replacement takes two steps: it
 * is prepared, then either committed or dropped by its destructor. The Trash tests also move the
 * working folder, which the whole process shares, so their guard has to be declared after the
 * ScratchHome it points into.
 */
#include "qt_file_services.h"
#include "scratch_home.h"
#include "x3f_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;

// The zero byte in the middle would cut the content short if it were ever handled as a C string.
const std::vector<std::uint8_t> someBytes{'r', 'a', 'w', 0, 1, 2};

// Runs with the scratch root as the working folder, where a misplaced
// Trash would show up as ./files and ./info.
class InScratchFolder {
public:
    // The old folder is read in the initializer, before the body changes it.
    explicit InScratchFolder(const ScratchHome &scratch) : _previous(fs::current_path())
    {
        fs::current_path(scratch.root());
    }
    // Objects are destroyed in reverse order, so the process leaves the scratch folder before the
    // ScratchHome declared ahead of this guard goes away.
    ~InScratchFolder() { fs::current_path(_previous); }

private:
    fs::path _previous;
};

TEST(QtFileServices, TrashesIntoTheDataFolderEvenBeforeItExists)
{
    ScratchHome scratch({.createDataHome = false});
    InScratchFolder here(scratch);
    // Confirms the starting point: with a data folder already there, the test would pass without
    // showing that one gets made.
    ASSERT_FALSE(fs::exists(scratch.dataHome()));
    const fs::path path = scratch.photos() / "IMG0001.X3F";
    testing::writeBytes(path, someBytes);

    QtFileServices services;
    EXPECT_TRUE(services.moveToTrash(path.string()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(testing::readBytes(scratch.trashFiles() / "IMG0001.X3F"), someBytes);
    EXPECT_FALSE(fs::exists(scratch.root() / "files"));
    EXPECT_FALSE(fs::exists(scratch.root() / "info"));
}

TEST(QtFileServices, FailedMoveToTrashReportsFalseAndKeepsTheFile)
{
    ScratchHome scratch;
    InScratchFolder here(scratch);
    const fs::path path = scratch.photos() / "IMG0001.X3F";
    testing::writeBytes(path, someBytes);
    QtFileServices services;

    // No file to move.
    EXPECT_FALSE(services.moveToTrash((scratch.photos() / "missing.X3F").string()));

    // A data folder that cannot be made: a plain file stands in its way.
    const fs::path blocker = scratch.root() / "blocker";
    // No folder can be created below a regular file, so making blocker/share fails whatever the
    // user's rights.
    testing::writeBytes(blocker, {});
    ::setenv("XDG_DATA_HOME", (blocker / "share").c_str(), 1);
    EXPECT_FALSE(services.moveToTrash(path.string()));
    EXPECT_EQ(testing::readBytes(path), someBytes);
    EXPECT_FALSE(fs::exists(scratch.root() / "files"));
}

TEST(QtFileServices, CopyNeverReplacesAFile)
{
    ScratchHome scratch;
    const fs::path source = scratch.photos() / "IMG0001.X3F";
    const fs::path backup = scratch.photos() / "IMG0001.old";
    testing::writeBytes(source, someBytes);
    QtFileServices services;

    EXPECT_TRUE(services.copyFile(source.string(), backup.string()));
    EXPECT_EQ(testing::readBytes(backup), someBytes);

    // The backup gets content unlike the source; with equal bytes, a copy that replaced it would
    // go unnoticed.
    testing::writeBytes(backup, {'k', 'e', 'e', 'p'});
    EXPECT_FALSE(services.copyFile(source.string(), backup.string()));
    EXPECT_EQ(testing::readBytes(backup), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));

    // A copy that fails for want of a source must not leave an empty target behind either.
    EXPECT_FALSE(services.copyFile((scratch.photos() / "missing").string(), (scratch.photos() / "x").string()));
    EXPECT_FALSE(fs::exists(scratch.photos() / "x"));
}

TEST(QtFileServices, ReplacementStaysAsideUntilCommitted)
{
    ScratchHome scratch;
    const fs::path path = scratch.photos() / "IMG0001.X3F";
    testing::writeBytes(path, someBytes);
    // Mode 0640, unlike the 0600 usual for temporary files, so a commit that kept a temporary
    // file's mode would fail the check below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<std::uint8_t> corrected{'n', 'e', 'w'};
    QtFileServices services;

    {
        // The inner scope ends the replacement's life without a commit.
        auto dropped = services.prepareReplacement(path.string(), corrected);
        ASSERT_NE(dropped, nullptr);
        EXPECT_EQ(testing::readBytes(path), someBytes);
    }
    // Dropped without commit: nothing changed, nothing left beside the file.
    EXPECT_EQ(testing::readBytes(path), someBytes);
    // Comparing the whole listing catches a leftover temporary file under whatever name.
    EXPECT_EQ(ScratchHome::entries(scratch.photos()), std::set<std::string>{"IMG0001.X3F"});

    auto replacement = services.prepareReplacement(path.string(), corrected);
    ASSERT_NE(replacement, nullptr);
    EXPECT_TRUE(replacement->commit());
    EXPECT_EQ(testing::readBytes(path), corrected);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ScratchHome::entries(scratch.photos()), std::set<std::string>{"IMG0001.X3F"});

    // A missing folder shows as null already at the prepare step, and the folder is not created on
    // the way.
    EXPECT_EQ(services.prepareReplacement((scratch.root() / "no-folder" / "IMG0001.X3F").string(), corrected),
              nullptr);
    EXPECT_FALSE(fs::exists(scratch.root() / "no-folder"));
}

TEST(QtFileServices, AccessAndReadingOfAMissingFile)
{
    ScratchHome scratch;
    const std::string missing = (scratch.photos() / "missing.X3F").string();
    QtFileServices services;
    EXPECT_FALSE(services.isReadable(missing));
    EXPECT_FALSE(services.isWritable(missing));
    EXPECT_FALSE(services.exists(missing));
    // A failed read gives an empty vector, which by itself cannot be told from an empty file.
    EXPECT_TRUE(services.readFile(missing).empty());

    const fs::path path = scratch.photos() / "IMG0001.X3F";
    testing::writeBytes(path, someBytes);
    EXPECT_TRUE(services.isReadable(path.string()));
    EXPECT_TRUE(services.isWritable(path.string()));
    EXPECT_EQ(services.readFile(path.string()), someBytes);
}

} // namespace
} // namespace x3f
