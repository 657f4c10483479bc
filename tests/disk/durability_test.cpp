// Which file systems a correction may trust with one commit in place of a
// sync for each file: only an ext4 with its journal inside it, in ordered or
// journalled data mode. Anything else, or anything the kernel does not show,
// keeps every sync.

#include "disk/durability.h"
#include "disk/unique_fd.h"
#include "scratch_volume.h"
#include "tests/support/scratch_home.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace x3f::disk {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::ScratchVolume;

// Tests the decision at two levels. durabilityFrom gets a device name, mount options with one word
// to a line, and a list of journal names, all written by hand, which allows odd inputs that no
// mount would readily give. durabilityOf gets only an open folder and must reach its answer from a
// volume that was really formatted and mounted.
constexpr const char *orderedOptions = "rw\ndelalloc\nbarrier\ndata=ordered\ncommit=5\n";

TEST(Durability, OnlyAJournalInsideTheFileSystemInOrderedOrJournalledModeIsOneCommit)
{
    struct Case {
        const char *name;
        const char *device;
        std::string options;
        std::vector<std::string> journals;
        Durability expected;
    };
    // A journal counts when its name is the device, a dash and an inode: "loop0-8" for loop0. For
    // loop1, "loop10-8" begins with the same letters but has no dash after them, so comparing the
    // beginning alone would be wrong. Options are matched as whole lines, which is why
    // "xdata=ordered" is no data mode, and journal_async_commit rules out one commit even beside
    // data=journal.
    const Case cases[] = {
        {"ordered, journal in inode 8", "loop0", orderedOptions, {".", "..", "vda-8", "loop0-8"}, Durability::OneCommit},
        {"journalled data", "dm-0", "rw\ndata=journal\n", {"dm-0-8"}, Durability::OneCommit},
        {"a journal in another inode", "sda1", orderedOptions, {"sda1-12"}, Durability::OneCommit},
        {"no journal", "loop0", "rw\ndelalloc\nbarrier\ncommit=5\n", {"vda-8"}, Durability::EachSync},
        {"another device's journal of a longer name", "loop1", orderedOptions, {"loop10-8", "loop108"},
         Durability::EachSync},
        {"a journal on a device of its own", "sda1", orderedOptions, {"sdb1"}, Durability::EachSync},
        {"a journal entry without its inode", "sda1", orderedOptions, {"sda1-"}, Durability::EachSync},
        {"data=writeback", "loop0", "rw\ndata=writeback\n", {"loop0-8"}, Durability::EachSync},
        {"asynchronous commits", "loop0", "rw\njournal_async_commit\ndata=journal\n", {"loop0-8"},
         Durability::EachSync},
        {"a data mode only inside another word", "loop0", "rw\nxdata=ordered\n", {"loop0-8"}, Durability::EachSync},
        {"options not read", "loop0", "", {"loop0-8"}, Durability::EachSync},
        {"no device name", "", orderedOptions, {"-8"}, Durability::EachSync},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(durabilityFrom(c.device, c.options, c.journals), c.expected);
    }
}

// Each kind of volume mounted for real, asked through a folder on it.
TEST(Durability, IsToldFromTheMountedFileSystem)
{
    enum class Kind { Loop, Fat, Tmpfs };
    struct Case {
        // `mkfs` and `options` are used for Loop only; the FAT and tmpfs cases leave them empty.
        const char *name;
        Kind kind;
        const char *mkfs;
        const char *options;
        Durability expected;
    };
    const Case cases[] = {
        {"ext4 with a journal", Kind::Loop, "mkfs.ext4 -q -F", "", Durability::OneCommit},
        {"ext4, data=journal", Kind::Loop, "mkfs.ext4 -q -F", "data=journal", Durability::OneCommit},
        // A folder's sync is a full commit with fast commits too.
        {"ext4 with fast commits", Kind::Loop, "mkfs.ext4 -q -F -O fast_commit", "", Durability::OneCommit},
        {"ext4, data=writeback", Kind::Loop, "mkfs.ext4 -q -F", "data=writeback", Durability::EachSync},
        {"ext4 without a journal", Kind::Loop, "mkfs.ext4 -q -F -O ^has_journal", "", Durability::EachSync},
        {"ext2", Kind::Loop, "mkfs.ext2 -q -F", "", Durability::EachSync},
        {"XFS", Kind::Loop, "mkfs.xfs -q -f", "", Durability::EachSync},
        {"FAT", Kind::Fat, "", "", Durability::EachSync},
        {"tmpfs", Kind::Tmpfs, "", "", Durability::EachSync},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome scratch;
        const fs::path at = scratch.root() / "volume";
        const fs::path image = scratch.root() / "volume.img";
        // mkfs.xfs refuses small file systems in its newer releases, so XFS gets an image of 512
        // MiB and the others 32 MiB.
        const std::uintmax_t size = std::string(c.mkfs).starts_with("mkfs.xfs") ? 512u << 20 : 32u << 20;
        std::optional<ScratchVolume> volume;
        switch (c.kind) {
        case Kind::Loop:
            volume.emplace(ScratchVolume::loopImage(image, at, c.mkfs, size, c.options));
            break;
        case Kind::Fat:
            volume.emplace(ScratchVolume::fatCard(image, at));
            break;
        case Kind::Tmpfs:
            volume.emplace(ScratchVolume::tmpfs(at, "size=1m"));
            break;
        }
        // GTEST_SKIP would return from the whole test and drop the cases that follow, so a volume
        // that cannot be mounted is only noted and passed over.
        if (!volume->mounted()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << volume->error() << "\n";
            continue;
        }
        fs::create_directories(at / "DCIM");
        // Declared after the volume, so it is destroyed first: a descriptor still open on the
        // volume would keep the mount busy.
        const UniqueFd folder(::open((at / "DCIM").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder);
        EXPECT_EQ(durabilityOf(folder.get()), c.expected);
    }
}

} // namespace
} // namespace x3f::disk
