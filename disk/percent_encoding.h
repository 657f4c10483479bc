#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace x3f::disk {

// RFC 2396, as a .trashinfo's Path= wants it: everything but the unreserved
// characters and "/" is written %XX. No byte that could end a line or a
// field stays, so the runs' records write their names so too.
std::string percentEncoded(std::string_view text);

// The %XX escapes undone, in either letter case, as other programs may
// write them; nullopt for a malformed escape.
std::optional<std::string> percentDecoded(std::string_view text);

} // namespace x3f::disk
