#pragma once

#include <QString>

#include <atomic>
#include <cstdio>

namespace x3f::cli {

// Keeps descriptors 0, 1 and 2 taken while the program runs. One that was
// closed (`>&-`) would be the next file opened, and the log would go into a
// photo's copy or the Trash's records. A closed one gets /dev/null, read-only
// for 1 and 2, so that a write to it still fails as on a closed one (EBADF).
// Call first, before any file or thread is opened.
void takeClosedStandardDescriptors();

// Standard output or error, which remembers its first failed write.
class OutputStream {
public:
    explicit OutputStream(std::FILE *file) : _file(file) {}

    // Writes `text` in the locale's encoding, at once. Once a write has
    // failed nothing more is written: the stream's reader sees what came
    // before, and no part of a later line. Returns whether it was written.
    bool write(const QString &text);
    // The errno of the first failed write, or 0.
    int error() const { return _error.load(); }

private:
    std::FILE *const _file;
    std::atomic<int> _error{0};
};

// Says on `err` that standard output could not be written (`error`, an
// errno), unless its reader had gone: a pipe closed by `head` wants no more,
// and that is no fault.
void sayWriteError(int error, OutputStream &err);

// The exit status once standard output failed with `error`: 141 when its
// reader had gone, 1 otherwise.
int lostOutputStatus(int error);

} // namespace x3f::cli
