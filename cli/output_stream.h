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

} // namespace x3f::cli
