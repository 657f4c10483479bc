#include "disk/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

namespace x3f::disk {

namespace {

constexpr int uniqueNameAttempts = 100;

std::string randomSuffix()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix(6, 'X');
    for (char &c : suffix)
        c = alphabet[pick(generator)];
    return suffix;
}

std::string temporaryName(int folder, const std::string &name)
{
    const std::string tail = ".x3f-timefix-";
    const std::size_t maxLength = longestNameIn(folder);
    const std::size_t fixed = 1 + tail.size() + 6;
    std::size_t keep = name.size();
    if (fixed + keep > maxLength)
        keep = cutAtCharacterBoundary(name, maxLength > fixed ? maxLength - fixed : 0);
    std::string hidden(".");
    hidden.append(name, 0, keep).append(tail).append(randomSuffix());
    return hidden;
}

} // namespace

std::optional<Temporary> createTemporary(int folder, const std::string &forName)
{
    for (int attempt = 0; attempt < uniqueNameAttempts; ++attempt) {
        std::string name = temporaryName(folder, forName);
        UniqueFd out(::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600));
        if (!out) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        struct stat made {};
        if (::fstat(out.get(), &made) != 0) {
            const KeptErrno kept;
            out.reset();
            ::unlinkat(folder, name.c_str(), 0); // just made with O_EXCL: ours
            return std::nullopt;
        }
        return Temporary{std::move(out), std::move(name), identityOf(made)};
    }
    errno = EEXIST;
    return std::nullopt;
}

} // namespace x3f::disk
