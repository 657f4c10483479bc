/*
 * Tallies how the files of a run ended and words the tallies as one translated sentence. An
 * outcome is first checked for having no TIME to correct, and otherwise passed on by its result,
 * so each counted file lands in exactly one counter. Neither count() touches notStarted; whoever
 * owns the counts sets it, and a value above zero makes the summary say that the run stopped
 * early.
 */
#include "batch/run_summary.h"

#include <QCoreApplication>

namespace x3f {

void RunCounts::count(ConversionResult result)
{
    // A result without a branch of its own counts as failed, so a value added to ConversionResult
    // lands there until it gets one.
    if (result == ConversionResult::Corrected)
        ++corrected;
    else if (result == ConversionResult::AlreadyCorrect)
        ++alreadyRight;
    else if (result == ConversionResult::NoUsableExifDate)
        ++noExifDate;
    else
        ++failed;
}

void RunCounts::count(const ConversionOutcome &outcome)
{
    // Tested before the result, which would otherwise put the file under another counter.
    if (hasNoTimeToCorrect(outcome))
        ++noTimeToCorrect;
    else
        count(outcome.result);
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
    const QString alreadyRight = RunSummary::tr("%n already right", "summary", int(n.alreadyRight));
    const QString noExifDate = RunSummary::tr("%n without a usable Exif date", "summary", int(n.noExifDate));
    const QString failed = RunSummary::tr("%n could not be treated", "summary", int(n.failed));
    // Has its own disambiguation because it ends the phrase "stopped before ...", where a language
    // may need another form of the noun.
    const QString notStarted = RunSummary::tr("%n file(s)", "summary: not started", int(n.notStarted));
    // Said only where there are such files: most cameras write a TIME in
    // every file.
    if (n.noTimeToCorrect > 0) {
        const QString noTime = RunSummary::tr("%n with no TIME to correct", "summary", int(n.noTimeToCorrect));
        // One arg() call with all the parts fills the markers in a single pass, so a percent sign
        // inside a translated part is not taken for a marker.
        if (n.notStarted == 0)
            return RunSummary::tr("%1, %2, %3, %4, %5.", "summary")
                .arg(corrected, alreadyRight, noExifDate, noTime, failed);
        return RunSummary::tr("%1, %2, %3, %4, %5; stopped before %6.", "summary")
            .arg(corrected, alreadyRight, noExifDate, noTime, failed, notStarted);
    }
    if (n.notStarted == 0)
        return RunSummary::tr("%1, %2, %3, %4.", "summary").arg(corrected, alreadyRight, noExifDate, failed);
    // Without the no-TIME part the markers move up by one: %4 is the failed count and %5 the files
    // not started.
    return RunSummary::tr("%1, %2, %3, %4; stopped before %5.", "summary")
        .arg(corrected, alreadyRight, noExifDate, failed, notStarted);
}

} // namespace x3f
