#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>

namespace x3f {

// The short sleeps that the directory and IFD searches make after each probe
// that misses. The product keeps them; the fuzz target and the benchmarks
// turn them off. A requested stop skips them, so that a file being read when
// the user quits is finished quickly rather than after every remaining pause.
class Pauses {
public:
    static constexpr std::chrono::microseconds productProbePause{200};

    static Pauses product(std::stop_token stop = {}) { return Pauses(productProbePause, std::move(stop)); }
    static Pauses none() { return Pauses(std::chrono::microseconds::zero(), {}); }
    // No sleep; each pause adds one to `count` instead, so that a test can
    // check where the searches pause without waiting for them.
    static Pauses counting(std::uint64_t &count)
    {
        Pauses pauses = none();
        pauses._count = &count;
        return pauses;
    }

    std::chrono::microseconds perProbe() const { return _perProbe; }

    void afterProbe() const
    {
        if (_count)
            ++*_count;
        if (_perProbe.count() > 0 && !_stop.stop_requested())
            std::this_thread::sleep_for(_perProbe);
    }

private:
    Pauses(std::chrono::microseconds perProbe, std::stop_token stop) : _perProbe(perProbe), _stop(std::move(stop)) {}

    std::chrono::microseconds _perProbe;
    std::stop_token _stop;
    std::uint64_t *_count = nullptr;
};

} // namespace x3f
