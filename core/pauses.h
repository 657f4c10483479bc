#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>

namespace x3f {

// The short sleeps that the directory and IFD searches make after each probe
// that misses. The window keeps them, to leave the desktop its share of the
// disk and the processor; the command line, the fuzz target and the
// benchmarks turn them off. A requested stop skips them, so that a file being
// read when the user quits is finished quickly rather than after every
// remaining pause.
//
// One Pauses serves one file: its budget is spent as the file's searches
// pause, so make a fresh one for each file.
class Pauses {
public:
    static constexpr std::chrono::microseconds productProbePause{200};
    // A camera file pauses about a hundred times: some fifty probes back from
    // its end to the directory, a handful of directory entries and a few
    // dozen IFD entries. A file that would pause far more is damaged or not
    // an X3F file at all: one without a directory pauses after every byte,
    // 3.5 hours for 40 MiB. After this many pauses (0.4 s) its searches go on
    // without sleeping; they still give exactly the same answers.
    static constexpr std::uint64_t probePauseBudget = 2000;

    static Pauses product(std::stop_token stop = {}) { return Pauses(productProbePause, std::move(stop)); }
    static Pauses none() { return Pauses(std::chrono::microseconds::zero(), {}); }
    // No sleep; each pause the product would take (within the budget) adds
    // one to `count` instead, so that a test can check where the searches
    // pause without waiting for them.
    static Pauses counting(std::uint64_t &count) { return none().countedIn(count); }

    // The same pauses, each one also counted in `count`.
    Pauses countedIn(std::uint64_t &count) const
    {
        Pauses pauses = *this;
        pauses._count = &count;
        return pauses;
    }

    std::chrono::microseconds perProbe() const { return _perProbe; }

    // Whether the next miss would still pause or be counted. Once it would
    // not, a search may go on without calling afterProbe(): nothing would
    // differ but its speed.
    bool pausesLeft() const { return _taken < probePauseBudget && (_perProbe.count() > 0 || _count); }

    void afterProbe() const
    {
        if (_taken >= probePauseBudget)
            return;
        ++_taken;
        if (_count)
            ++*_count;
        if (_perProbe.count() > 0 && !_stop.stop_requested())
            pauseFor(_perProbe);
    }

private:
    // A thread woken from a timed sleep runs again a few to some tens of
    // microseconds after it was due, even with the least timer slack (which
    // the worker sets): a 0.2 ms sleep would often last a tenth longer. So
    // the pause sleeps until a little before its end and yields the
    // processor for the rest: it lasts at least `length`, and hardly more.
    // The margin is what the yielding may cost in processor time, a tenth of
    // a pause at most.
    static constexpr std::chrono::microseconds wakeUpMargin{20};

    static void pauseFor(std::chrono::microseconds length)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + length;
        if (length > wakeUpMargin)
            std::this_thread::sleep_until(end - wakeUpMargin);
        while (Clock::now() < end)
            std::this_thread::yield();
    }

    Pauses(std::chrono::microseconds perProbe, std::stop_token stop) : _perProbe(perProbe), _stop(std::move(stop)) {}

    std::chrono::microseconds _perProbe;
    std::stop_token _stop;
    std::uint64_t *_count = nullptr;
    // The searches take their Pauses by const reference; spending the budget
    // changes nothing they can see.
    mutable std::uint64_t _taken = 0;
};

} // namespace x3f
