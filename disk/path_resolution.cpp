#include "disk/path_resolution.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace x3f::disk {

namespace {

// Whether a link may be followed: made by the user, by root, or by the
// owner of the folder it stands in. A link another user put in a shared
// folder (a 1777 volume, a group's folder) is not, or it would turn the work
// onto a file of the user's choosing, as the kernel's protected_symlinks
// does for sticky folders only.
bool mayFollow(const struct stat &link, const struct stat &folder)
{
    return link.st_uid == ::geteuid() || link.st_uid == 0 || link.st_uid == folder.st_uid;
}

// Whether a link followed only because its maker owns the folder it stands
// in must also lead to something of theirs. Root treating another user's
// tree would otherwise correct, through that user's link, a file the user
// could never write.
bool leadsOnlyToItsOwners(const struct stat &link)
{
    return link.st_uid != ::geteuid() && link.st_uid != 0;
}

// The links one path may pass through, as the kernel allows.
constexpr int mostLinksFollowed = 40;

} // namespace

Result<Resolved> resolve(const std::string &path)
{
    using Step = FailureCause::Step;
    const auto failed = [](int error) { return FailureCause::at(Step::Open, error); };
    if (path.empty())
        return failed(ENOENT);
    std::string resolved;
    if (path.front() != '/') {
        char *cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return failed(errno);
        resolved = cwd;
        std::free(cwd);
        if (resolved == "/")
            resolved.clear();
    }
    // What is left to walk, first component last.
    std::vector<std::string> left;
    const auto push = [&left](const std::string &text) {
        for (std::size_t end = text.size(); end > 0;) {
            const std::size_t slash = text.rfind('/', end - 1);
            const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
            if (end > begin)
                left.push_back(text.substr(begin, end - begin));
            if (slash == std::string::npos)
                break;
            end = slash;
        }
    };
    push(path);
    int links = 0;
    // Links whose target must be their maker's: how many components were
    // left after the link, and its maker.
    struct OwnedTarget {
        std::size_t leftAfter;
        uid_t owner;
    };
    std::vector<OwnedTarget> owned;
    // Checks each such target once it is walked to its end.
    const auto targetsOwned = [&]() -> bool {
        while (!owned.empty() && left.size() <= owned.back().leftAfter) {
            struct stat target {};
            if (::lstat(resolved.empty() ? "/" : resolved.c_str(), &target) != 0
                || target.st_uid != owned.back().owner)
                return false;
            owned.pop_back();
        }
        return true;
    };
    const auto linkRefused = [] {
        return FailureCause::refusedBy(FailureCause::Rule::LinkOfAnotherUser, Step::Open);
    };
    while (!left.empty()) {
        if (!targetsOwned())
            return linkRefused();
        const std::string component = std::move(left.back());
        left.pop_back();
        if (component == ".")
            continue;
        if (component == "..") {
            resolved.erase(std::min(resolved.size(), resolved.rfind('/')));
            continue;
        }
        const std::string next = resolved + "/" + component;
        if (next.size() >= PATH_MAX)
            return failed(ENAMETOOLONG);
        struct stat entry {};
        if (::lstat(next.c_str(), &entry) != 0)
            return failed(errno);
        if (!S_ISLNK(entry.st_mode)) {
            resolved = next;
            continue;
        }
        struct stat folder {};
        if (::stat(resolved.empty() ? "/" : resolved.c_str(), &folder) != 0)
            return failed(errno);
        if (!mayFollow(entry, folder))
            return linkRefused();
        if (++links > mostLinksFollowed)
            return failed(ELOOP);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0)
            return failed(errno);
        if (length == 0 || std::size_t(length) >= target.size())
            return failed(length == 0 ? ENOENT : ENAMETOOLONG);
        target.resize(std::size_t(length));
        if (target.front() == '/')
            resolved.clear();
        if (leadsOnlyToItsOwners(entry))
            owned.push_back({left.size(), entry.st_uid});
        push(target);
    }
    if (!targetsOwned())
        return linkRefused();
    const std::size_t slash = resolved.rfind('/');
    if (slash == std::string::npos || slash + 1 == resolved.size())
        return failed(EISDIR); // the root, which is a folder
    return Resolved{slash == 0 ? std::string("/") : resolved.substr(0, slash), resolved.substr(slash + 1)};
}

UniqueFd openResolvedFolder(const std::string &folder)
{
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t at = 0; current && at < folder.size();) {
        const std::size_t end = std::min(folder.find('/', at), folder.size());
        if (end > at) {
            const std::string component = folder.substr(at, end - at);
            current = UniqueFd(
                ::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        at = end + 1;
    }
    if (!current)
        return {};
    return UniqueFd(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<std::string> xdgBaseFolder(const char *variable, std::string_view belowHome)
{
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char *value = std::getenv(variable); value && value[0] == '/')
        return std::string(value);
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + '/' + std::string(belowHome);
    return std::nullopt;
}

} // namespace x3f::disk
