#pragma once

#include "core/converter.h"
#include "core/failure_cause.h"

#include <QString>

#include <system_error>

namespace x3f {

// What became of a file, in words and in the user's language: what both
// front ends add to a file's lines.

// An error of the system (an errno in std::generic_category()): our own
// words for those a user meets most (a full disk, a read-only one, no
// permission, a file gone), the C library's in the user's language for the
// rest.
QString systemErrorText(const std::error_code &error);

// The system's error and the step it stopped, as causeText() says it:
// "permission denied while putting the original back".
QString errorWhileText(const std::error_code &error, const QString &step);

// The rule that refused the file, or the system's error and the step it
// stopped: "no space left on the disk while writing the corrected copy".
// Empty when the cause adds nothing to the result's own line.
QString causeText(const FailureCause &cause);

// The same cause as a key that stays the same in every language and
// release, for machine-readable output: the rule's ("no-time-property"),
// or the step's and the system error's name ("temporary-file:ENOSPC", or
// "backup-copy:failed" without one). Empty for no cause.
QString causeKey(const FailureCause &cause);

// A result's key of the same kind: "corrected", "already-right",
// "no-usable-exif-date", "not-readable"...
QString resultKey(ConversionResult result);

// "2008-01-01 00:00:00 UTC" for a count of seconds since 1970; "not a date"
// for one that a four-digit year cannot show.
QString utcDateText(double seconds);

// What a file's last line adds to its result's lines: the old and the new
// TIME of a corrected file, the TIME that an unchanged file already has,
// why the Exif date was not usable, the cause of a failure and the backup
// kept beside the file. Empty when there is nothing to add.
QString outcomeText(const ConversionOutcome &outcome);

// "<path>: <outcomeText>"; empty when there is nothing to add.
QString outcomeMessage(const QString &path, const ConversionOutcome &outcome);

} // namespace x3f
