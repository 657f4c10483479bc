#pragma once

#include "disk/posix_file_services.h"

#include <QString>

#include <string>

namespace x3f {

// The line that tells what the disk layer noticed about a file beyond its
// result, in the user's language, for both front ends. The file's path, and
// the path in the Trash that a replaced file's detail names, are shown
// escaped as every other path of the output is.
QString diskNoteText(const std::string &path, disk::DiskNote note, const std::string &detail);

} // namespace x3f
