/*
 * Checks when a path that leads through a symbolic link may be converted, and that an opened file
 * belongs to the folder its path named. The first test goes through combinations of owners for the
 * link, its folder and its target, converts through the link, and looks at the target, the Trash
 * and the notes told. The second lets a thread exchange a folder with a link while the main thread
 * opens the same path again and again; the Trash record then shows under which path each file was
 * taken.
 */
#include "disk/path_resolution.h"

#include "tests/disk/posix_file_services_support.h"
#include "tests/support/scratch_home.h"
#include "tests/support/x3f_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::DiskNote;
using disk::PosixFileServices;
using testing::fileName;
using testing::otherUser;
using testing::Note;
using testing::Notes;
using testing::convert;
using testing::runningAsRoot;
using testing::swapsEntries;
using testing::ScratchHome;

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
        uid_t targetOwner;    // of the file and the folder the link leads to
        ConversionResult expected;
    };
    // Uid 0 is the user running the test. In these rows our own link is followed wherever it
    // stands, while another user's link is followed only if that user owns both the folder it
    // stands in and what it leads to.
    const Case cases[] = {
        {"another user's link in our folder", false, otherUser, 0, 0, ConversionResult::NotReadable},
        {"another user's link to a folder, in our folder", true, otherUser, 0, 0, ConversionResult::NotReadable},
        {"the folder owner's own link to their own file", false, otherUser, otherUser, otherUser,
         ConversionResult::Corrected},
        {"the folder owner's own link to their own folder", true, otherUser, otherUser, otherUser,
         ConversionResult::Corrected},
        {"the folder owner's own link to our file", false, otherUser, otherUser, 0, ConversionResult::NotReadable},
        {"the folder owner's own link to our folder", true, otherUser, otherUser, 0, ConversionResult::NotReadable},
        {"our own link", false, 0, otherUser, 0, ConversionResult::Corrected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes and owners are set anew for each row, since a row that ends in a correction
        // changes the file.
        testing::writeBytes(victim, original.bytes);
        ASSERT_EQ(::chown(victim.c_str(), c.targetOwner, c.targetOwner), 0);
        ASSERT_EQ(::chown(victim.parent_path().c_str(), c.targetOwner, c.targetOwner), 0);
        const fs::path shared = scratch.root() / "shared";
        fs::remove_all(shared);
        fs::create_directories(shared);
        // Sticky and writable for everyone, like a shared temporary folder, where any user may
        // leave a link.
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        const fs::path link = shared / (c.linkIsTheFolder ? "card" : fileName);
        fs::create_symlink(c.linkIsTheFolder ? victim.parent_path() : victim, link);
        // Changes the owner of the link itself; chown would follow it and give away the victim's
        // file or folder.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        // A link to the folder stands in the middle of the path, as in `shared/card/` plus the
        // file name; a link to the file is its last part. Both positions have to be judged.
        const fs::path path = c.linkIsTheFolder ? link / fileName : link;

        Notes notes;
        PosixFileServices files({.observer = notes.observer()});
        EXPECT_EQ(convert(files, path, false), c.expected);
        if (c.expected == ConversionResult::Corrected) {
            // Read through the victim's own path: the correction must reach the target, not put a
            // new file in the link's place.
            EXPECT_EQ(testing::timeDigitsAt(victim, original.layout.timeValueOffset), testing::correctedDigits);
        } else {
            EXPECT_EQ(testing::readBytes(victim), original.bytes);
            EXPECT_TRUE(ScratchHome::entries(scratch.trashFiles()).empty());
            // Exactly one note, naming the path as the caller gave it and not the link's target.
            EXPECT_EQ(notes.told, (std::vector<Note>{{path.string(), DiskNote::LinkOfAnotherUser, ""}}));
        }
        // Cleared for the next row, whose check for an empty Trash would otherwise find this row's
        // file.
        fs::remove_all(scratch.trashFiles().parent_path());
    }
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
    // Another seed gives the second file different bytes. Both have the same name, so the content
    // alone tells which one was opened.
    builder.fillerSeed = 2;
    const auto victims = builder.build();
    testing::writeBytes(shared / "album" / fileName, theirs.bytes);
    testing::writeBytes(victim / fileName, victims.bytes);
    if (!swapsEntries(shared, "album", "swap"))
        GTEST_SKIP() << "this file system cannot swap two entries (RENAME_EXCHANGE)";

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const int folder = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The exchange is a single step, so `album` is at no moment missing: it is either the real
        // folder or the link.
        while (!stop.load())
            ::renameat2(folder, "album", folder, "swap", RENAME_EXCHANGE);
        ::close(folder);
    });
    const fs::path info = scratch.dataHome() / "Trash" / "info" / (std::string(fileName) + ".trashinfo");
    // The record that would restore a file into `shared/album`. For the victim's file this is the
    // wrong place, whatever the name led to at the time.
    const std::string throughTheSwap = "Path=" + (shared / "album" / fileName).string() + "\n";
    PosixFileServices files;
    int victimFilesSeen = 0;
    int misplaced = 0;
    // Ends after 100 sightings of the victim's file, at the first misplaced one, or after 5000
    // attempts.
    for (int attempt = 0; attempt < 5000 && victimFilesSeen < 100 && misplaced == 0; ++attempt) {
        auto opened = files.open((shared / "album" / fileName).string());
        // A refused open is no error here, since the path may change under the call; the attempt
        // is just skipped.
        if (!std::holds_alternative<std::unique_ptr<OpenedFile>>(opened))
            continue;
        const auto file = std::get<std::unique_ptr<OpenedFile>>(std::move(opened));
        const FileImage image = file->read();
        // The file that belongs in `album` is right under that path, so there is nothing more to
        // check.
        if (!std::equal(image.bytes().begin(), image.bytes().end(), victims.bytes.begin(), victims.bytes.end()))
            continue;
        // The other user's file: right only when the path was resolved
        // through the link, and so names it.
        ++victimFilesSeen;
        // The replacement is prepared from the image as it was read, before the original is moved.
        // The attempt goes no further than the Trash, and the last check expects the victim's file
        // back in its place.
        ASSERT_TRUE(file->prepareReplacement(image, ChangedRange{}));
        if (!file->moveToTrash())
            continue;
        std::ifstream in(info);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        misplaced += text.find(throughTheSwap) != std::string::npos;
    }
    // The thread has to end before the scratch folders it works in are removed.
    stop = true;
    swapper.join();
    EXPECT_EQ(misplaced, 0) << "another user's file was opened as " << (shared / "album" / fileName);
    // Read by a path that the exchanges do not touch.
    EXPECT_EQ(testing::readBytes(victim / fileName), victims.bytes);
}

} // namespace
} // namespace x3f
