/*
 * Turns termination signals into calls on the event loop: the constructor blocks them and opens a
 * descriptor for them, and watch attaches the notifier that reads it.
 */
#include "batch/stop_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace x3f {

StopSignals::StopSignals()
{
    sigemptyset(&_set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&_set, signal);
    // New threads inherit this mask, hence the need to construct before they start.
    pthread_sigmask(SIG_BLOCK, &_set, &_previous);
    _fd = signalfd(-1, &_set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Blocked signals that nobody reads would never end the process.
    if (_fd < 0)
        pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
}

StopSignals::~StopSignals()
{
    if (_fd >= 0)
        ::close(_fd);
}

void StopSignals::watch(std::function<void()> stop)
{
    if (_fd < 0)
        return;
    _notifier.emplace(_fd, QSocketNotifier::Read);
    QObject::connect(&*_notifier, &QSocketNotifier::activated, [this, stop = std::move(stop)] {
        signalfd_siginfo info;
        // Reads until the non-blocking descriptor is empty, so signals pending together cause one
        // call of stop.
        while (::read(_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            _received = true;
        if (_received)
            stop();
    });
}

} // namespace x3f
