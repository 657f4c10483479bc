#pragma once

#include <cstdint>
#include <system_error>

namespace x3f {

// Why a file was not corrected, beyond what its ConversionResult says: the
// step of the disk work that failed with the system's error (an errno in
// std::generic_category()), or the rule that refused the file. Empty when
// nothing failed.
struct FailureCause {
    enum class Step : std::uint8_t {
        None,
        Open,          // resolving the path, opening the file
        Read,          // reading its bytes
        BackupCopy,    // copying it to its backup
        TemporaryFile, // writing the corrected copy under a hidden name
        TrashEntry,    // its link (or move) into the Trash and the Trash's folders
        TrashInfo,     // the entry's .trashinfo
        Sync,          // putting the copies and the entry on disk
        Rename,        // putting the corrected copy in place of the file
        FolderSync,    // putting the folder's new names on disk
    };

    enum class Rule : std::uint8_t {
        None,
        // What the disk layer found.
        NotRegularFile,    // a folder, a FIFO, a device
        TooLarge,          // larger than any X3F file
        ChangedWhileRead,  // its size changed while it was read
        LinkOfAnotherUser, // the path passes through a link another user made
        NameNotText,       // the name does not survive the trip through text
        PathReplaced,      // the path no longer names the file that was opened
        FolderReplaced,    // the folder a folder walk found the file in is no longer at its path
        CopyReplaced,      // another file took the place of a copy this program made, under its hidden name
        TrashOfAnotherUser, // a folder of the Trash for the file's disk belongs to another user
        TrashNotAFolder,    // a folder of that Trash is a link, or no folder at all
        FolderNotWritable, // no file may be made in the file's folder (a prediction: nothing was tried)
        // What the content checks found. The first four say why a file has
        // no section directory (result 500), in words a user can act on.
        EmptyFile,           // no bytes at all
        NotX3FFile,          // does not start with "FOVb", the signature of every X3F file
        CutShort,            // "FOVb", or the start of it, and nothing after
        NoSectionDirectory,  // starts with "FOVb", but has no "SECd"
        NoPropEntry,         // the directory has no PROP entry
        PropertiesOutside,   // the property section lies outside the file
        NoProperties,        // the property list is empty
        NoTimeProperty,      // no TIME property
        NoTimeToCorrect,     // a whole X3F 4.x file, which keeps no TIME (result 301)
        NoExifBlock,         // no Exif block in the JPEG preview
        NoExifPointer,       // IFD0 has no Exif IFD pointer, or it is 0
        ExifOutside,         // an Exif structure points outside the file
        NoDateTimeDigitized, // the Exif IFD has no DateTimeDigitized
        CameraClockUnset,    // the date is zeros or blank
        DateBefore2008,      // a year below 2008
        DateAfter2106,       // later than the ten digits of TIME can hold
        DateWithoutDay,      // a month or a day below 1
        ExifDateNotADate,    // the fields do not make a date and time
        TimeValueNotTenDigits,
    };

    Step step = Step::None;
    std::error_code error;
    Rule rule = Rule::None;

    // `errnoValue` as the step's error.
    static FailureCause at(Step step, int errnoValue)
    {
        return {step, std::error_code(errnoValue, std::generic_category()), Rule::None};
    }
    // The system's error alone, for a call that does not know which step of
    // the work it serves: its caller names the step, with during().
    static FailureCause systemError(int errnoValue) { return at(Step::None, errnoValue); }
    static FailureCause refusedBy(Rule rule, Step step = Step::None) { return {step, {}, rule}; }

    // This cause, as the failure of `outer` when it names no step or rule
    // of its own.
    FailureCause during(Step outer) const
    {
        FailureCause cause = *this;
        if (!cause.known())
            cause.step = outer;
        return cause;
    }

    bool known() const { return step != Step::None || rule != Rule::None; }

    friend bool operator==(const FailureCause &, const FailureCause &) = default;
};

} // namespace x3f
