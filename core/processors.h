#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace x3f {

// The processors this process may run on: those of its affinity mask (what
// `taskset` gives it), and no more than its control group's CPU quota
// allows, rounded up. At least 1. Asked once; the answer is kept.
//
// std::thread::hardware_concurrency() counts every processor of the
// machine, so threads sized by it crowd the one or two a process was given.
std::size_t usableProcessors();

// The processors a quota of `quota` microseconds in each `period` allows,
// rounded up, from a cgroup v2 "cpu.max" line ("max 100000" or "150000
// 100000"); nullopt for no limit or a line that cannot be read.
std::optional<std::size_t> processorsOfQuota(const std::string &cpuMax);

} // namespace x3f
