#pragma once

namespace x3f {

// What convertX3FDate returns. Grouped by hundreds: 2xx done, 3xx nothing to
// do, 4xx access to the file, its backup or its move to the Trash, 5xx the
// content of the file or writing it back.
//
// An inspection (inspectX3FDate) gives the result the correction would:
// there, Corrected is a correction due.
enum class ConversionResult : int {
    Corrected = 200,
    AlreadyCorrect = 300,
    NoUsableExifDate = 301,
    NotWritable = 400,
    NotReadable = 401,
    BackupOrTrashFailed = 402,
    NoSectionDirectory = 500,
    NoProperties = 501,
    NoTimeProperty = 502,
    NoExifPointer = 503,
    ExifDateInvalid = 504,
    TimeValueMalformed = 505,
    WriteFailed = 506,
};

constexpr int toInt(ConversionResult r) { return static_cast<int>(r); }

} // namespace x3f
