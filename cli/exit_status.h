#pragma once

namespace x3f::cli {

// The statuses that --help and the manual page list.
enum ExitStatus : int {
    EveryFileSettled = 0,
    SomeFileLeft = 1,
    UsageError = 2,
    Interrupted = 130,
};

} // namespace x3f::cli
