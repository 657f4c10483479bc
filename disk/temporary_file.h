#pragma once

#include "disk/file_calls.h"
#include "disk/unique_fd.h"

#include <optional>
#include <string>

namespace x3f::disk {

// A new hidden file beside the file, named after `forName`, that no one
// else can have opened.
struct Temporary {
    UniqueFd out;
    std::string name;
    Identity identity;
    UniqueFd held; // holds it while it is in use (holdWhileInUse), until it is closed
};

// Made in `folder` with O_EXCL, mode 0600, open for reading and writing (a
// copy can be read back), as ".NAME.x3f-timefix-XXXXXX":
// hidden from file managers and the folder walk. NAME is shortened (at a
// character boundary) when the whole would exceed what the folder's file
// system takes. Fails with the system's error when it could not be made
// (EEXIST when every name tried was taken); the caller names the step.
Result<Temporary> createTemporary(int folder, const std::string &forName);

// The NAME of a hidden name createTemporary() gives; nullopt for any other
// name.
std::optional<std::string> madeFor(const std::string &hiddenName);

} // namespace x3f::disk
