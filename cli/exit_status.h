#pragma once

namespace x3f::cli {

// The statuses that --help and the manual page list.
enum ExitStatus : int {
    EveryFileSettled = 0,
    SomeFileLeft = 1,
    UsageError = 2,
    Interrupted = 130,
    // Standard output was a pipe whose reader had gone, as 128 + SIGPIPE
    // says in a shell; the run stopped as for a signal.
    ReaderGone = 141,
};

} // namespace x3f::cli
