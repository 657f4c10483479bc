#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace x3f::testing {

// A file system of its own for one test, mounted at a folder and unmounted
// when it goes. Mounting needs root; where it is not allowed, mounted() is
// false and error() says why, for the test to skip with.
class ScratchVolume {
public:
    // A tmpfs with the given mount options ("size=1m,nr_inodes=64,mode=1777").
    static ScratchVolume tmpfs(const std::filesystem::path &at, const std::string &options);
    // A camera card: a FAT image made at `image` and mounted through a loop
    // device, or through fusefat where the kernel has no vfat, as a desktop
    // without the module would mount a card. Its files belong to the user.
    static ScratchVolume fatCard(const std::filesystem::path &image, const std::filesystem::path &at);
    // A file system made by `mkfs` (a command that takes the image's path
    // last, such as "mkfs.xfs -q -m reflink=1") on a sparse image of `size`
    // bytes, mounted through a loop device with the mount options given
    // ("data=journal"), if any.
    static ScratchVolume loopImage(const std::filesystem::path &image, const std::filesystem::path &at,
                                   const std::string &mkfs, std::uintmax_t size, const std::string &options = {});
    // An ext4 file system made at `image` and mounted through a loop device:
    // a disk of its own, with its own $topdir Trash.
    static ScratchVolume ext4Image(const std::filesystem::path &image, const std::filesystem::path &at);
    // An image made by ext4Image() or loopImage() mounted again at `at`,
    // through another loop device than `avoid` ("/dev/loop3"), which is
    // held meanwhile: a disk found in another order after a reboot.
    static ScratchVolume imageAgain(const std::filesystem::path &image, const std::filesystem::path &at,
                                    const std::string &avoid);
    // `folder` again at `at`, read-only: a volume the user cannot write,
    // whoever the user is, root included.
    static ScratchVolume readOnlyBind(const std::filesystem::path &folder, const std::filesystem::path &at);

    ScratchVolume(ScratchVolume &&other) noexcept;
    ScratchVolume &operator=(ScratchVolume &&) = delete;
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;
    ~ScratchVolume();

    bool mounted() const { return _mounted; }
    const std::string &error() const { return _error; }

private:
    explicit ScratchVolume(std::filesystem::path at) : _at(std::move(at)) {}

    std::filesystem::path _at;
    bool _mounted = false;
    std::string _error;
};

} // namespace x3f::testing
