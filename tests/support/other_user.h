#pragma once

#include <sys/types.h>

#include <functional>

namespace x3f::testing {

// The user nobody, who owns nothing of the test's.
inline constexpr uid_t otherUser = 65534;
inline constexpr gid_t otherGroup = 65534;

// Runs `work` once in a child process as nobody (which needs root); true
// when it could and `work` said it succeeded.
bool doneByOtherUser(const std::function<bool()> &work);

// Another user at work while a test runs: a child process that drops to
// nobody (which needs root) and repeats `step` until it is stopped, as an
// adversary sharing a folder would. Stopped and waited for when it goes.
class OtherUserLoop {
public:
    explicit OtherUserLoop(std::function<void()> step);
    ~OtherUserLoop();
    OtherUserLoop(const OtherUserLoop &) = delete;
    OtherUserLoop &operator=(const OtherUserLoop &) = delete;

    // False when the child could not be started or could not become nobody.
    bool running() const { return _running; }
    // Ends the child; the number of steps it made, or -1 when unknown.
    long stop();

private:
    pid_t _child = -1;
    int _countEnd = -1;
    int _stopEnd = -1;
    bool _running = false;
};

} // namespace x3f::testing
