#pragma once

#include <cerrno>
#include <utility>

namespace x3f::disk {

// Calls `call(arguments...)` again for as long as it fails with EINTR: a
// signal that came in while the call waited says nothing about the file.
// Returns what the last call returned; errno is then that call's own.
// Every system call of this layer that a signal can interrupt goes through
// here, and the failure value (-1 for every one of them) is the same.
template <typename Call, typename... Arguments>
auto retryAfterSignal(Call &&call, Arguments &&...arguments)
{
    decltype(call(arguments...)) result;
    do {
        errno = 0;
        result = call(arguments...);
    } while (result == -1 && errno == EINTR);
    return result;
}

} // namespace x3f::disk
