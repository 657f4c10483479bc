/*
 * Mounts throwaway file systems for tests, partly through mount(2) and partly by running shell
 * commands such as truncate, mkfs and mount. Each factory starts with an unmounted object for its
 * mount point, needs an effective user id of 0, and sets _mounted only once the mount has
 * succeeded. A failed step leaves _mounted false and its reason in _error, so callers check
 * mounted() before they use the folder. The destructor unmounts on the strength of that flag
 * alone, and a move hands the flag over.
 */
#include "scratch_volume.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace x3f::testing {

namespace fs = std::filesystem;

namespace {

// Makes a path one literal word for the shell. Nothing can be escaped inside single quotes, so a
// quote in the path closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const fs::path &path)
{
    std::string text = "'";
    for (const char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

bool runQuietly(const std::string &command)
{
    // Only an exit status of 0 counts as success; a shell that could not be started gives -1 and
    // so false.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

ScratchVolume ScratchVolume::tmpfs(const fs::path &at, const std::string &options)
{
    ScratchVolume volume(at);
    fs::create_directories(at);
    if (::geteuid() != 0)
        volume._error = "mounting needs root";
    else if (::mount("x3f-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        volume._error = std::string("mount -t tmpfs: ") + std::strerror(errno);
    else
        volume._mounted = true;
    return volume;
}

ScratchVolume ScratchVolume::fatCard(const fs::path &image, const fs::path &at)
{
    ScratchVolume volume(at);
    fs::create_directories(at);
    if (::geteuid() != 0) {
        volume._error = "mounting a FAT image needs root";
        return volume;
    }
    if (!runQuietly("truncate -s 32M " + quoted(image) + " && mkfs.vfat -n CARD " + quoted(image))) {
        volume._error = "cannot make a FAT image: mkfs.vfat (dosfstools) is missing";
        return volume;
    }
    // FAT stores no owners, so the mount options supply them; past the root check above, the user
    // id here is 0.
    const std::string owner = "uid=" + std::to_string(::geteuid()) + ",gid=" + std::to_string(::getegid());
    volume._mounted = runQuietly("mount -t vfat -o loop," + owner + " " + quoted(image) + " " + quoted(at)) ||
                      runQuietly("fusefat -o rw+ " + quoted(image) + " " + quoted(at));
    if (!volume._mounted)
        volume._error = "cannot mount a FAT image here: neither a vfat loop mount nor fusefat is allowed";
    return volume;
}

ScratchVolume ScratchVolume::ext4Image(const fs::path &image, const fs::path &at)
{
    ScratchVolume volume(at);
    fs::create_directories(at);
    if (::geteuid() != 0) {
        volume._error = "mounting an ext4 image needs root";
        return volume;
    }
    // The image is grown to 32 MiB without writing its data, so it takes up little more than what
    // mkfs.ext4 writes.
    if (!runQuietly("truncate -s 32M " + quoted(image) + " && mkfs.ext4 -q -F " + quoted(image))) {
        volume._error = "cannot make an ext4 image: mkfs.ext4 (e2fsprogs) is missing";
        return volume;
    }
    volume._mounted = runQuietly("mount -t ext4 -o loop " + quoted(image) + " " + quoted(at));
    if (!volume._mounted)
        volume._error = "cannot mount an ext4 image here: loop devices are not allowed";
    return volume;
}

// Expects `at` to exist already, as it makes no folder, and the image to hold a file system, as it
// runs no mkfs.
ScratchVolume ScratchVolume::imageAgain(const fs::path &image, const fs::path &at, const std::string &avoid)
{
    ScratchVolume volume(at);
    if (::geteuid() != 0) {
        volume._error = "mounting an image needs root";
        return volume;
    }
    // The device the image left is freed a moment after its unmount.
    const fs::path hold = image.string() + ".hold";
    bool held = runQuietly("truncate -s 1M " + quoted(hold));
    // Binding the small file to `avoid` fails while that device is still in use, so it is tried up
    // to 100 times, 20 ms apart, about two seconds in all.
    for (int attempt = 0; held && attempt < 100; ++attempt) {
        if (runQuietly("losetup " + quoted(fs::path(avoid)) + " " + quoted(hold)))
            break;
        ::usleep(20000);
        // Turns false only after the last try (99 + 1 < 100 fails), so `held` afterwards means
        // that the device was really taken.
        held = attempt + 1 < 100;
    }
    // With `avoid` occupied, the loop option has to pick another device. The mount is tried even
    // when the hold failed.
    volume._mounted = runQuietly("mount -o loop " + quoted(image) + " " + quoted(at));
    // Detached only if it was bound here; otherwise the device may belong to something else.
    if (held)
        runQuietly("losetup -d " + quoted(fs::path(avoid)));
    fs::remove(hold);
    if (!volume._mounted)
        volume._error = "cannot mount the image again here";
    return volume;
}

ScratchVolume ScratchVolume::readOnlyBind(const fs::path &folder, const fs::path &at)
{
    ScratchVolume volume(at);
    fs::create_directories(at);
    if (::geteuid() != 0) {
        volume._error = "mounting needs root";
        return volume;
    }
    if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        volume._error = std::string("mount --bind: ") + std::strerror(errno);
        return volume;
    }
    // A bind mount takes its own flags only when it is mounted again; one
    // left writable would test nothing.
    if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        // The message is built before the unmount, which could overwrite errno. The bind is undone
        // here because _mounted is still false and the destructor would leave it in place.
        volume._error = std::string("mount -o remount,bind,ro: ") + std::strerror(errno);
        ::umount2(at.c_str(), MNT_DETACH);
        return volume;
    }
    volume._mounted = true;
    return volume;
}

ScratchVolume ScratchVolume::loopImage(const fs::path &image, const fs::path &at, const std::string &mkfs,
                                       std::uintmax_t size, const std::string &options)
{
    ScratchVolume volume(at);
    fs::create_directories(at);
    if (::geteuid() != 0) {
        volume._error = "mounting an image needs root";
        return volume;
    }
    // `mkfs` goes in unquoted so that the shell splits it into a command and its options; only the
    // image path is quoted.
    if (!runQuietly("truncate -s " + std::to_string(size) + " " + quoted(image) + " && " + mkfs + " " + quoted(image))) {
        volume._error = "cannot make the image with " + mkfs + " (is it installed?)";
        return volume;
    }
    // Options "data=journal" give "-o loop,data=journal", and empty ones plain "-o loop", without
    // a trailing comma.
    volume._mounted = runQuietly("mount -o loop" + (options.empty() ? "" : "," + options) + " " + quoted(image) + " "
                                 + quoted(at));
    if (!volume._mounted)
        volume._error = "cannot mount the image made with " + mkfs + " here";
    return volume;
}

// Clearing the source's flag leaves one object to unmount the folder.
ScratchVolume::ScratchVolume(ScratchVolume &&other) noexcept
    : _at(std::move(other._at)), _mounted(std::exchange(other._mounted, false)), _error(std::move(other._error))
{
}

ScratchVolume::~ScratchVolume()
{
    // A lazy unmount as the fallback: a test that failed half-way may still
    // hold a file open there.
    if (_mounted && ::umount2(_at.c_str(), 0) != 0)
        ::umount2(_at.c_str(), MNT_DETACH);
}

} // namespace x3f::testing
