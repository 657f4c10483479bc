/*
 * Carries an OwnRefusal inside a std::error_code: make_error_code() pairs the enumerator's number
 * with the one category object, whose message() turns that number back into English.
 */
#include "disk/own_refusal.h"

#include <string>

namespace x3f::disk {

namespace {

// The English words for a log in no language; the front ends have their own.
class OwnRefusalCategory final : public std::error_category {
public:
    const char *name() const noexcept override { return "x3f-timefix"; }
    std::string message(int value) const override
    {
        switch (OwnRefusal(value)) {
        case OwnRefusal::RecordOpenToOthers:
            return "other users may write to the record";
        case OwnRefusal::RunsFolderOpenToOthers:
            return "other users may write to the folder of the records";
        case OwnRefusal::RecordIsLink:
            return "the record is a link";
        case OwnRefusal::RecordNotOwn:
            return "the record is not a file of yours";
        case OwnRefusal::RunsFolderNotOwn:
            return "the folder of run records is not a folder of yours";
        }
        // Reached only by a number that is no enumerator, such as 0 or 6, since an error code can
        // hold any int.
        return "refused";
    }
};

} // namespace

const std::error_category &ownRefusalCategory()
{
    // Categories compare by address, so every code must refer to this one object, built on the
    // first call.
    static const OwnRefusalCategory category;
    return category;
}

std::error_code make_error_code(OwnRefusal refusal)
{
    return {int(refusal), ownRefusalCategory()};
}

} // namespace x3f::disk
