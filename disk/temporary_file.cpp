/*
 * Creates hidden working files beside the file they are for, and recognises such names again
 * later. A name is a dot, the target's name, a fixed tail and six random characters;
 * createTemporary builds it and madeFor takes it apart, so a change to the layout must be made in
 * both.
 */
#include "disk/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <random>
#include <string_view>
#include <utility>

namespace x3f::disk {

namespace {

constexpr int uniqueNameAttempts = 100;
constexpr std::string_view madeTail = ".x3f-timefix-";
constexpr std::size_t suffixLength = 6;

bool isSuffixCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string randomSuffix()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // Both bounds are inclusive: the array is 63 bytes with its terminating NUL, so the last index
    // drawn is 61, the '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix(suffixLength, 'X');
    for (char &c : suffix)
        c = alphabet[pick(generator)];
    return suffix;
}

std::string temporaryName(int folder, const std::string &name)
{
    const std::size_t maxLength = longestNameIn(folder);
    const std::size_t fixed = 1 + madeTail.size() + suffixLength;
    std::size_t keep = name.size();
    // The dot, tail and suffix take 20 bytes, so where names may have 255, at most 235 of the
    // target's are kept.
    if (fixed + keep > maxLength)
        keep = cutAtCharacterBoundary(name, maxLength > fixed ? maxLength - fixed : 0);
    std::string hidden(".");
    hidden.append(name, 0, keep).append(madeTail).append(randomSuffix());
    return hidden;
}

} // namespace

Result<Temporary> createTemporary(int folder, const std::string &forName)
{
    for (int attempt = 0; attempt < uniqueNameAttempts; ++attempt) {
        std::string name = temporaryName(folder, forName);
        UniqueFd out(::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600));
        if (!out) {
            // A taken name only costs another draw; other errors end the loop at once.
            if (errno == EEXIST)
                continue;
            return FailureCause::systemError(errno);
        }
        // Held from the start, so that no later run takes it for one an
        // interrupted run left.
        struct stat made {};
        // A duplicate shares the open file, which therefore stays open after the caller closes the
        // first descriptor.
        UniqueFd held(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
        Result<void> holding = held ? holdWhileInUse(out.get()) : FailureCause::systemError(errno);
        if (holding && ::fstat(out.get(), &made) != 0)
            holding = FailureCause::systemError(errno);
        if (!holding) {
            out.reset();
            held.reset();
            ::unlinkat(folder, name.c_str(), 0); // just made with O_EXCL: ours
            return holding.cause();
        }
        return Temporary{std::move(out), std::move(name), identityOf(made), std::move(held)};
    }
    return FailureCause::systemError(EEXIST);
}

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
    // For ".a.jpg.x3f-timefix-Ab3dE9" this gives "a.jpg"; a name shortened at creation comes back
    // shortened, so it may be only the beginning of the target's.
    return std::string(rest.substr(0, rest.size() - madeTail.size()));
}

} // namespace x3f::disk
