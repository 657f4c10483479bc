/*
 * Checks how many processors the program takes itself to have, from a quota text and from the
 * affinity mask. The quota is a plain function of its text and is tested by table; the mask
 * belongs to the process, so it is changed in a child that reports through its exit code.
 */
#include "core/processors.h"
#include "core/split_search.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace x3f {
namespace {

TEST(Processors, AQuotaAllowsItsShareOfPeriodsRoundedUp)
{
    struct Case {
        std::string cpuMax;
        std::optional<std::size_t> processors;
    };
    // The first number is divided by the second and rounded up: 150000 / 100000 gives 2, and 1 /
    // 100000 still gives 1. Text that is not exactly two usable numbers gives no answer rather
    // than a guess.
    const Case cases[] = {
        {"max 100000", std::nullopt},   {"100000 100000", 1},  {"150000 100000", 2},
        {"200000 100000", 2},           {"50000 100000", 1},   {"1 100000", 1},
        {"1500000 100000", 15},         {"", std::nullopt},    {"100000", std::nullopt},
        {"100000 0", std::nullopt},     {"-5 100000", std::nullopt}, {"100000 100000 1", std::nullopt},
        {"12x 100000", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(processorsOfQuota(c.cpuMax), c.processors) << '"' << c.cpuMax << '"';
}

// The processors of the affinity mask, as `taskset` sets it: in a process of
// its own, since the answer is asked once.
void expectProcessorsUnderAffinity(int wanted)
{
    // This style starts the test program afresh for the child, so no answer cached in the parent
    // can reach it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
    if (CPU_COUNT(&mask) < wanted)
        GTEST_SKIP() << "this process may use fewer than " << wanted << " processors";
    // The child exits with 0 when the counts agree, 1 when they do not and 3 when the mask could
    // not be set.
    EXPECT_EXIT(
        {
            cpu_set_t some;
            CPU_ZERO(&some);
            int taken = 0;
            for (int cpu = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu) {
                // Takes processors from the current mask, since the process may not be allowed to
                // run on the others.
                if (CPU_ISSET(cpu, &mask)) {
                    CPU_SET(cpu, &some);
                    ++taken;
                }
            }
            if (::sched_setaffinity(0, sizeof some, &some) != 0)
                std::_Exit(3);
            // At most the mask's, fewer only under a quota.
            const std::size_t usable = usableProcessors();
            std::_Exit(usable >= 1 && usable <= std::size_t(wanted) && searchThreads() == usable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Processors, ThreadsAreSizedByTheAffinityMask)
{
    expectProcessorsUnderAffinity(1);
    expectProcessorsUnderAffinity(2);
}

} // namespace
} // namespace x3f
