#pragma once

#include "core/conversion_result.h"
#include "core/exif_reader.h"
#include "core/failure_cause.h"
#include "core/file_image.h"
#include "core/file_services.h"
#include "core/pauses.h"
#include "core/property_list.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace x3f {

// What the reading steps found out about one file. `result` is Corrected
// when a correction is due; the other fields are then filled.
struct CorrectionDecision {
    ConversionResult result = ConversionResult::NoSectionDirectory;
    PropertyRecord time;    // the TIME record
    double propTime = 0;    // its value as a number
    ExifDateTime exif;      // DateTimeDigitized
    FailureCause cause;     // the rule that refused the file, when one did
};

// The ten digits that replace the TIME value, and where they go.
struct TimePatch {
    std::uint64_t valueAddress = 0;
    std::uint32_t newTime = 0;
    std::string digits;
};

// Loading aside, the steps that only read: the directory, the property list,
// the TIME value and the Exif date, and the comparison of the two.
CorrectionDecision decideCorrection(const FileImage &image, PropertyList &propListDict, const Pauses &pauses);

// The TIME value must be ten characters whose patch (ten units and the
// terminator) lies inside the image; nullopt means TimeValueMalformed.
std::optional<TimePatch> planTimePatch(const CorrectionDecision &decision, const FileImage &image);

// Writes the patch's units and terminator into `image`.
void applyTimePatch(FileImage &image, const TimePatch &patch);

// The backup's path: the last extension replaced by "old".
std::string backupPathFor(const std::string &path);

// The numeric value of a TIME text: leading white space, then the longest
// leading decimal number; 0 when there is none.
double leadingNumber(const std::string &text);

// What became of one file, or, from inspectX3FDate, what would.
struct ConversionOutcome {
    ConversionResult result = ConversionResult::NoSectionDirectory; // Corrected: done, or from an inspection due
    std::string currentValue;       // the TIME value as read, once it was
    std::optional<TimePatch> patch; // the new value, when a correction was due
    FailureCause cause;             // why the file was not corrected
    // The path of the backup this run made, when it stays beside a file
    // that was not corrected after all; empty otherwise.
    std::string keptBackup;
};

// A whole file that keeps no TIME, as the X3F 4.x cameras write them: it
// needs no correction (301), as a file without a usable Exif date does, and
// is told and counted apart from one.
inline bool hasNoTimeToCorrect(const ConversionOutcome &outcome)
{
    return outcome.result == ConversionResult::NoUsableExifDate &&
           outcome.cause.rule == FailureCause::Rule::NoTimeToCorrect;
}

class X3FDateConverter {
public:
    X3FDateConverter(FileServices &files, Pauses pauses) : _files(files), _pauses(std::move(pauses)) {}

    // Corrects one file, opened once: every step after the opening acts on
    // the file that was opened. The backup setting is read once, when the
    // backup is decided. The file's path always holds either the file as it
    // was or the corrected file (except, on a file system without hard
    // links, for the moment between the Trash step and the final rename).
    ConversionResult convertX3FDate(const std::string &path, PropertyList &propListDict,
                                    const std::atomic<bool> &backupEnabled);
    // The same, and `outcome` says why and what was left.
    ConversionResult convertX3FDate(const std::string &path, PropertyList &propListDict,
                                    const std::atomic<bool> &backupEnabled, ConversionOutcome &outcome);

    // What convertX3FDate would do with the backup setting `backupEnabled`,
    // without touching the disk: its result and cause, the refusals of its
    // first writes included, as far as the system's access checks tell them
    // without making anything.
    ConversionOutcome inspectX3FDate(const std::string &path, PropertyList &propListDict, bool backupEnabled);

private:
    FileServices &_files;
    Pauses _pauses;
};

} // namespace x3f
