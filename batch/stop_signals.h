#pragma once

#include <QSocketNotifier>

#include <functional>
#include <optional>

#include <signal.h>

namespace x3f {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end neither front end at once, since
// ending mid-file could leave a file between its Trash move and its write.
// They are blocked in every thread and read from a signalfd in the event
// loop, so that reacting to them is ordinary code that may ask the run to
// stop. Construct before any thread starts, Qt's included.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Calls `stop` on the event loop's thread at each signal. Needs the
    // application object.
    void watch(std::function<void()> stop);

    bool received() const { return _received; }

private:
    sigset_t _set;
    sigset_t _previous;
    int _fd = -1;
    bool _received = false;
    std::optional<QSocketNotifier> _notifier;
};

} // namespace x3f
