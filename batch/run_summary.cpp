/*
 * Sorts each file's result into one of three counts and words the totals as one translated
 * sentence.
 */
#include "batch/run_summary.h"

#include "batch/conversion_worker.h"

#include <QCoreApplication>

namespace x3f {

// Leaves notStarted alone; whoever stops the run sets it.
void RunCounts::count(ConversionResult result)
{
    // Tested before the reaction is consulted, so a converted file counts as corrected whatever
    // its reaction says about the list.
    if (result == ConversionResult::Converted)
        ++corrected;
    else if (reactionTo(result).removeFromList)
        ++unchanged;
    else
        ++failed;
}

namespace {

// The texts' context in the catalogues.
class RunSummary {
    Q_DECLARE_TR_FUNCTIONS(RunSummary)
};

} // namespace

QString runSummary(const RunCounts &n, bool dryRun)
{
    // Each text whole in the sources, so that lupdate finds it.
    const QString corrected = dryRun ? RunSummary::tr("%n file(s) would be corrected", "summary", int(n.corrected))
                                     : RunSummary::tr("%n file(s) corrected", "summary", int(n.corrected));
    const QString unchanged =
        dryRun ? RunSummary::tr("%n would need no correction or have no usable Exif date", "summary", int(n.unchanged))
               : RunSummary::tr("%n needed no correction or had no usable Exif date", "summary", int(n.unchanged));
    const QString failed = RunSummary::tr("%n could not be treated", "summary", int(n.failed));
    if (n.notStarted == 0)
        return RunSummary::tr("%1, %2, %3.", "summary").arg(corrected, unchanged, failed);
    // The tr calls have already filled in each %n, with its plural form. One arg call then places
    // all four texts in a single pass, so inserted text is not searched for place markers again.
    return RunSummary::tr("%1, %2, %3; stopped before %4.", "summary")
        .arg(corrected, unchanged, failed, RunSummary::tr("%n file(s)", "summary: not started", int(n.notStarted)));
}

} // namespace x3f
