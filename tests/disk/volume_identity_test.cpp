#include "disk/volume_identity.h"

#include "disk/unique_fd.h"
#include "tests/support/scratch_home.h"
#include "scratch_volume.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <optional>
#include <string>

namespace x3f {
namespace {

namespace fs = std::filesystem;
using disk::UniqueFd;
using testing::ScratchHome;
using testing::ScratchVolume;

struct Kind {
    const char *name;
    const char *mkfs;
};

// Large enough for every one of them (XFS asks for 300 MB); the images are
// sparse.
constexpr std::uintmax_t imageSize = std::uintmax_t(320) << 20;

struct Seen {
    std::string identity;
    dev_t device = 0;
};

Seen seenAt(const fs::path &folder)
{
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0)
        return {};
    return {disk::volumeIdentityOf(fd.get()), status.st_dev};
}

// The device mounted at `at`, as /proc/self/mountinfo names it: on btrfs,
// whose device numbers are anonymous, the only way to its loop device.
std::string sourceOf(const fs::path &at)
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string source;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        const auto separator = line.find(" - ");
        if (point != at.string() || separator == std::string::npos)
            continue;
        std::istringstream rest(line.substr(separator + 3));
        std::string type;
        rest >> type >> source; // the last mount there wins
    }
    return source;
}

class VolumeIdentity : public ::testing::TestWithParam<Kind> {};

// What names a volume stays when it comes back through another loop device,
// and is another for another volume of the same kind; on btrfs, for each
// subvolume, whose inode numbers are its own.
TEST_P(VolumeIdentity, StaysAcrossDevicesAndTellsVolumesApart)
{
    const Kind kind = GetParam();
    ScratchHome home;
    const fs::path image = home.root() / "first.img";
    const fs::path at = home.root() / "volume";
    std::optional<ScratchVolume> volume(ScratchVolume::loopImage(image, at, kind.mkfs, imageSize));
    if (!volume->mounted())
        GTEST_SKIP() << volume->error();
    const Seen first = seenAt(at);
    const std::string device = sourceOf(at);
    ASSERT_TRUE(device.starts_with("/dev/loop")) << device;
    if (first.identity.empty())
        GTEST_SKIP() << "this kernel tells no identity of " << kind.name << " (FS_IOC_GETFSUUID came in Linux 6.5)";
    if (std::string(kind.name) == "btrfs") {
        ASSERT_EQ(std::system(("btrfs -q subvolume create " + (at / "sub").string() + " >/dev/null").c_str()), 0);
        const Seen sub = seenAt(at / "sub");
        EXPECT_FALSE(sub.identity.empty());
        EXPECT_NE(sub.identity, first.identity) << "a subvolume taken for its parent";
    }
    volume.reset();

    volume.emplace(ScratchVolume::imageAgain(image, at, device));
    ASSERT_TRUE(volume->mounted()) << volume->error();
    EXPECT_NE(sourceOf(at), device) << "the image came back on its own loop device";
    const Seen again = seenAt(at);
    EXPECT_EQ(again.identity, first.identity);
    volume.reset();

    volume.emplace(ScratchVolume::loopImage(home.root() / "second.img", at, kind.mkfs, imageSize));
    ASSERT_TRUE(volume->mounted()) << volume->error();
    EXPECT_NE(seenAt(at).identity, first.identity) << "another volume taken for the first";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, VolumeIdentity,
                         ::testing::Values(Kind{"ext4", "mkfs.ext4 -q -F"}, Kind{"xfs", "mkfs.xfs -q -f"},
                                           Kind{"btrfs", "mkfs.btrfs -q -f"}, Kind{"vfat", "mkfs.vfat"}),
                         [](const ::testing::TestParamInfo<Kind> &param) { return std::string(param.param.name); });

// A volume made without a UUID tells no identity: each other one made so
// would have the same, and an undo would take one for the other.
TEST(VolumeIdentity, IsNoneForAVolumeWithoutAUuid)
{
    struct Case {
        const char *mkfs;
        const char *options;
    };
    const Case cases[] = {
        {"mkfs.ext4 -q -F -U clear", ""},
        // XFS mounts a nil UUID only when told not to look at it.
        {"mkfs.xfs -q -f -m uuid=00000000-0000-0000-0000-000000000000", "nouuid"},
    };
    ScratchHome home;
    std::string unmounted;
    int tried = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mkfs);
        const std::string image = std::string("nil-") + std::to_string(&c - cases) + ".img";
        const ScratchVolume volume =
            ScratchVolume::loopImage(home.root() / image, home.root() / "volume", c.mkfs, imageSize, c.options);
        if (!volume.mounted()) {
            unmounted += volume.error() + "; ";
            continue;
        }
        ++tried;
        EXPECT_EQ(seenAt(home.root() / "volume").identity, "");
    }
    if (tried == 0)
        GTEST_SKIP() << unmounted;
    if (!unmounted.empty())
        std::cout << "not tried: " << unmounted << "\n";
}

} // namespace
} // namespace x3f
