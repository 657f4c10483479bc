#include "disk/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace x3f::disk {

namespace {

constexpr std::string_view madeTail = ".x3f-timefix-";
constexpr std::size_t suffixLength = 6;

bool isSuffixCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::vector<std::string> hiddenNames(int folder)
{
    std::vector<std::string> names;
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return names;
    DIR *stream = ::fdopendir(copy);
    if (!stream) {
        ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (madeFor(name))
            names.push_back(std::move(name));
    }
    ::closedir(stream);
    return names;
}

} // namespace

std::optional<std::string> madeFor(const std::string &hiddenName)
{
    const std::string_view name = hiddenName;
    if (name.size() < 1 + 1 + madeTail.size() + suffixLength || name.front() != '.')
        return std::nullopt;
    const std::string_view suffix = name.substr(name.size() - suffixLength);
    if (!std::all_of(suffix.begin(), suffix.end(), isSuffixCharacter))
        return std::nullopt;
    const std::string_view rest = name.substr(1, name.size() - 1 - suffixLength);
    if (!rest.ends_with(madeTail))
        return std::nullopt;
    return std::string(rest.substr(0, rest.size() - madeTail.size()));
}

bool holdWhileInUse(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::vector<Abandoned> abandonedIn(int folder)
{
    std::vector<Abandoned> found;
    for (std::string &name : hiddenNames(folder)) {
        struct stat entry {};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)
            || entry.st_uid != ::geteuid())
            continue;
        // O_NOFOLLOW and O_NONBLOCK: what stands there by now is opened
        // only if it is a file, and never waited for.
        UniqueFd held(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!held || ::fstat(held.get(), &opened) != 0 || identityOf(opened) != identityOf(entry)
            || !holdWhileInUse(held.get()))
            continue; // gone, swapped, or still in a running program's hands
        std::string target = *madeFor(name);
        found.push_back({std::move(name), std::move(target), identityOf(opened), std::move(held)});
    }
    return found;
}

void remove(int folder, const Abandoned &abandoned)
{
    // Only another process of this user, or one who may rename entries in
    // the folder, could put another file under the name between the check
    // and the unlink; either could remove that file themselves.
    if (identityAt(folder, abandoned.name) == abandoned.identity)
        ::unlinkat(folder, abandoned.name.c_str(), 0);
}

} // namespace x3f::disk
