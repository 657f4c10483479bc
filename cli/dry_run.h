#pragma once

#include "cli/console_observer.h"
#include "core/converter.h"

#include <QString>

namespace x3f::cli {

// The line for a file that a run would correct: its TIME as it is and as it
// would become, each also as a date.
QString wouldCorrectLine(const QString &path, const ConversionOutcome &found);

// Shows what an inspecting run found: a line for each file that would be
// corrected, and a result's lines for the others. The log has nothing else
// (nothing starts or completes), and no progress line is drawn.
class DryRunObserver final : public ConsoleObserver {
public:
    using ConsoleObserver::ConsoleObserver;

    void logLine(const QString &) override {}
    void fileStarted(const QString &) override {}
    void fileInspected(const QString &path, const ConversionOutcome &found) override;
    void progress(double) override { countDone(); }
};

} // namespace x3f::cli
