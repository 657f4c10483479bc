/*
 * Runs test code under another user's ids by forking, so that the test process keeps its own. A
 * single piece of work reports through the child's exit status. The loop uses two pipes instead:
 * one brings step counts to the parent, the other takes a stop byte to the child.
 */
#include "tests/support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace x3f::testing {

namespace {

bool becomeOtherUser()
{
    // The user id goes last: once root is given up, the process may no longer change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(otherGroup, otherGroup, otherGroup) == 0
        && ::setresuid(otherUser, otherUser, otherUser) == 0;
}

} // namespace

bool doneByOtherUser(const std::function<bool()> &work)
{
    // The child leaves by _exit, so it neither runs the parent's exit handlers nor flushes its
    // copied stdio buffers a second time.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(becomeOtherUser() && work() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

OtherUserLoop::OtherUserLoop(std::function<void()> step)
{
    int counts[2];
    int stops[2];
    if (::pipe2(counts, O_CLOEXEC) != 0)
        return;
    if (::pipe2(stops, O_CLOEXEC) != 0) {
        ::close(counts[0]);
        ::close(counts[1]);
        return;
    }
    _child = ::fork();
    if (_child == 0) {
        ::close(counts[0]);
        ::close(stops[1]);
        if (!becomeOtherUser())
            ::_exit(126);
        long steps = 0;
        // Ready: the parent waits for this first count.
        if (::write(counts[1], &steps, sizeof steps) != sizeof steps)
            ::_exit(125);
        ::fcntl(stops[0], F_SETFL, O_NONBLOCK);
        char stopByte;
        // The read fails at once while the pipe is empty, which keeps the loop going. A stop byte
        // gives 1, and a parent that has gone gives 0; either ends it.
        while (::read(stops[0], &stopByte, 1) < 0) {
            step();
            ++steps;
        }
        ::_exit(::write(counts[1], &steps, sizeof steps) == sizeof steps ? 0 : 125);
    }
    ::close(counts[1]);
    ::close(stops[0]);
    _countEnd = counts[0];
    _stopEnd = stops[1];
    long ready = -1;
    // Blocks until the child is ready. A child that exits early closes the last writing end, so
    // the read returns 0 instead of waiting for ever.
    _running = _child > 0 && ::read(_countEnd, &ready, sizeof ready) == sizeof ready && ready == 0;
}

long OtherUserLoop::stop()
{
    long steps = -1;
    if (_child > 0) {
        const char stopByte = 0;
        if (::write(_stopEnd, &stopByte, 1) != 1 || ::read(_countEnd, &steps, sizeof steps) != sizeof steps)
            steps = -1;
        // Resetting _child lets the destructor call stop() again without effect; a second call
        // returns -1.
        int status = 0;
        ::waitpid(std::exchange(_child, -1), &status, 0);
    }
    for (int *end : {&_countEnd, &_stopEnd}) {
        if (*end >= 0)
            ::close(std::exchange(*end, -1));
    }
    _running = false;
    return steps;
}

OtherUserLoop::~OtherUserLoop() { stop(); }

} // namespace x3f::testing
