#pragma once

#include "core/conversion_result.h"
#include "core/converter.h"

#include <QString>

namespace x3f {

// How the files of a run ended, for the line that sums it up.
struct RunCounts {
    qsizetype corrected = 0;
    qsizetype alreadyRight = 0; // TIME equals the Exif date already
    // No Exif date that could be used: left as it is, but a file that may
    // want the photographer's attention.
    qsizetype noExifDate = 0;
    qsizetype failed = 0;
    qsizetype notStarted = 0; // left when the run was stopped
    // Whole files that keep no TIME (X3F 4.x): nothing to correct.
    qsizetype noTimeToCorrect = 0;

    void count(ConversionResult result);
    // The same, a file with no TIME to correct counted apart.
    void count(const ConversionOutcome &outcome);
    // The files the run has finished with.
    qsizetype finished() const { return corrected + alreadyRight + noExifDate + noTimeToCorrect + failed; }
};

// "3 files corrected, 4 already right, 1 without a usable Exif date, 1
// could not be treated."; with `dryRun`, what would be done. The files with
// no TIME to correct are counted before the last part when there are any.
QString runSummary(const RunCounts &counts, bool dryRun = false);

} // namespace x3f
