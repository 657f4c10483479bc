#pragma once

#include <system_error>
#include <type_traits>

namespace x3f::disk {

// A refusal by this program's own rule where no system call failed. It
// travels as an error code of its own category, beside the system's
// errors, so that a front end tells it in its own words and never as a
// stale errno.
enum class OwnRefusal {
    RecordOpenToOthers = 1, // a run's record that another user may write
    RunsFolderOpenToOthers, // the folders that keep the records, writable by another user
    RecordIsLink,           // a link stands at the record's name: never followed
    RecordNotOwn,           // what stands at the record's name is another user's, or no regular file
    RunsFolderNotOwn,       // a folder that keeps the records is another user's
};

const std::error_category &ownRefusalCategory();
std::error_code make_error_code(OwnRefusal refusal);

} // namespace x3f::disk

template <>
struct std::is_error_code_enum<x3f::disk::OwnRefusal> : std::true_type {};
