#pragma once

#include "core/conversion_result.h"

#include <QString>

namespace x3f {

// How the files of a run ended, for the line that sums it up.
struct RunCounts {
    qsizetype corrected = 0;
    qsizetype unchanged = 0; // needed no correction, or had no usable Exif date
    qsizetype failed = 0;
    qsizetype notStarted = 0; // left when the run was stopped

    void count(ConversionResult result);
};

// "3 files corrected, 5 needed no correction or had no usable Exif date, 1
// could not be treated."; with `dryRun`, what would be done.
QString runSummary(const RunCounts &counts, bool dryRun = false);

} // namespace x3f
