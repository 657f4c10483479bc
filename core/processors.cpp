/*
 * Starts from the machine's processor count, replaces it on Linux with the size of the affinity
 * mask, then lowers it to the tightest control group quota. A missing file, an unlimited quota or
 * a malformed line yields no number and leaves the count alone. The result is computed once and
 * kept for later callers.
 */
#include "core/processors.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace x3f {

namespace {

std::optional<long long> numberIn(const std::string &text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first non-digit, so the end check rejects "100x". Refusing zero also
    // keeps the period usable as a divisor.
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

std::string firstLineOf(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The tightest quota of this process's cgroup v2 group and the groups above
// it: each one's limit holds for every group below it.
std::optional<std::size_t> cgroupQuota()
{
    std::ifstream membership("/proc/self/cgroup");
    std::string line, group;
    while (std::getline(membership, line)) {
        if (line.rfind("0::", 0) == 0)
            group = line.substr(3);
    }
    if (group.empty() || group.front() != '/' || group.find("/..") != std::string::npos)
        return std::nullopt;
    std::optional<std::size_t> tightest;
    // For "/a/b" this reads the limits of "/a/b", "/a" and then the root, where the path is empty.
    for (std::string at = group;; at = at.substr(0, at.rfind('/'))) {
        if (const auto quota = processorsOfQuota(firstLineOf("/sys/fs/cgroup" + at + "/cpu.max")))
            tightest = tightest ? std::min(*tightest, *quota) : *quota;
        if (at.empty() || at == "/")
            break;
    }
    return tightest;
}

std::size_t countProcessors()
{
    std::size_t count = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // If the call fails, the count from the line above stands.
    if (::sched_getaffinity(0, sizeof mask, &mask) == 0)
        count = std::size_t(std::max(1, CPU_COUNT(&mask)));
#endif
    if (const auto quota = cgroupQuota())
        count = std::min(count, *quota);
    return std::max<std::size_t>(count, 1);
}

} // namespace

std::optional<std::size_t> processorsOfQuota(const std::string &cpuMax)
{
    std::istringstream fields(cpuMax);
    std::string quotaText, periodText, more;
    if (!(fields >> quotaText >> periodText) || (fields >> more))
        return std::nullopt;
    const auto quota = numberIn(quotaText), period = numberIn(periodText);
    if (!quota || !period)
        return std::nullopt;
    // Adding the period less one rounds up: 150000 over 100000 gives 249999 / 100000, which is 2.
    return std::size_t(std::max<long long>(1, (*quota + *period - 1) / *period));
}

std::size_t usableProcessors()
{
    // Initialised once even when threads race here; a later change of mask or quota goes
    // unnoticed.
    static const std::size_t processors = countProcessors();
    return processors;
}

} // namespace x3f
