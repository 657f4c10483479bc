/*
 * Reads Trash entries back from disk with small parsers of its own, so that tests can compare
 * bytes, inodes and Path= text. VolumeTest mounts a tmpfs and puts a photo on it, and makeFolder
 * builds folders there with a given mode and owner. writeFile and makeFolder throw when they fail,
 * while readFile, readTrashInfo and inodeOf give an empty or zero result.
 */
#pragma once

// What the tests of the Trash share: files written and read back, the
// .trashinfo as it is on disk, and a volume of its own for a test.

#include "tests/disk/scratch_volume.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace x3f::testing {

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Flushing here brings out an error such as a full disk; the stream's destructor would drop it
    // silently.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

inline ino_t inodeOf(const std::filesystem::path &path)
{
    struct stat info {};
    // lstat gives a symbolic link's own inode, not its target's. Two missing paths both give 0 and
    // so compare equal.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

inline std::string uidText()
{
    return std::to_string(::geteuid());
}

// Decodes %XX escapes; nullopt for a malformed one.
inline std::optional<std::string> percentDecoded(const std::string &text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must exist: for "%4" the size is 2 and i + 2 is 2, so it is refused. The
        // casts are there because isxdigit is undefined for negative char values.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        // "%41" gives 0x41, the letter A. Skipping two here and one in the loop header passes all
        // three characters.
        decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return decoded;
}

struct TrashInfo {
    std::vector<std::string> lines;
    std::string path;         // Path=, as written
    std::string deletionDate; // DeletionDate=
};

// When a key is repeated the last value wins, while lines keeps every line in order.
inline TrashInfo readTrashInfo(const std::filesystem::path &path)
{
    TrashInfo info;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Path=", 0) == 0)
            info.path = line.substr(5);
        if (line.rfind("DeletionDate=", 0) == 0)
            info.deletionDate = line.substr(13);
        info.lines.push_back(line);
    }
    return info;
}

// Everything under `root` named *.trashinfo, wherever a move might have left one.
inline std::vector<std::filesystem::path> trashInfosUnder(const std::filesystem::path &root)
{
    std::vector<std::filesystem::path> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().extension() == ".trashinfo")
            found.push_back(entry.path());
    return found;
}

inline bool isValidUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 0x6, so two bytes. A stray
        // 0xBC fits no pattern and gives 0, which must end the check, as i would otherwise never
        // advance.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

class VolumeTest {
protected:
    // Mounts a tmpfs (world-writable and sticky, like a shared data disk)
    // with photos/IMG_0001.X3F on it; false when mounting is not allowed.
    bool mountVolume(const std::string &options)
    {
        volume = home.root() / "volume";
        tmpfs.emplace(ScratchVolume::tmpfs(volume, "mode=1777," + options));
        // tmpfs stays set after a failed mount, so that the caller can still print its error.
        if (!tmpfs->mounted())
            return false;
        std::filesystem::create_directories(volume / "photos");
        original = volume / "photos/IMG_0001.X3F";
        writeFile(original, "raw bytes");
        return true;
    }

    // Members are destroyed in reverse order, so tmpfs goes before home, whose folder holds the
    // mount point.
    ScratchHome home;
    std::filesystem::path volume;
    std::filesystem::path original;
    std::optional<ScratchVolume> tmpfs;
};

inline void makeFolder(const std::filesystem::path &path, mode_t mode, uid_t owner = ::geteuid())
{
    // mkdir is subject to the umask, which turns 0777 into 0755 under 022, so chmod sets the exact
    // mode afterwards. The owner's id serves as the group id too.
    if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0 || ::chown(path.c_str(), owner, owner) != 0)
        throw std::runtime_error("cannot make " + path.string());
}

} // namespace x3f::testing
