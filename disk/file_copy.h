#pragma once

#include "disk/posix_file_services.h"

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace x3f::disk {

// What differs between a copy and its original, for the front end to tell.
using NoteList = std::vector<std::pair<DiskNote, std::string>>;

// The first `size` bytes of `in` (from offset 0, whatever its position) into
// `out` at its position, copied in the kernel. copy_file_range shares the
// blocks where the file system can (btrfs, XFS), and copies in the kernel
// elsewhere; sendfile copies where that is not offered either. NotOffered
// when neither works here and nothing was copied; Failed with errno saying
// why, or 0 when `in` was shorter than `size`.
enum class KernelCopy { Done, NotOffered, Failed };
KernelCopy copyContentsInKernel(int in, int out, std::size_t size);

// Gives `out` the owner, group, extended attributes (the access ACL with
// them) and mode of `original`, whose status is `status`. Owner and group
// first: a change of owner clears the setuid and setgid bits and file
// capabilities, which the attributes and the mode then set again. What the
// process may not set, or the file system cannot hold (FAT has no owner, no
// mode bits and no extended attributes), is left as it is; a note says what
// differs.
NoteList copyMetadata(int original, const struct stat &status, int out);

// Gives `out` the access and modification times of `status`; a note when
// that fails.
void copyTimes(const struct stat &status, int out, NoteList &notes);

} // namespace x3f::disk
