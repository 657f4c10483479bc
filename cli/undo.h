#pragma once

#include "batch/stop_signals.h"
#include "cli/arguments.h"

namespace x3f::cli {

// Undoes the run that `request` names (the newest when none), with the
// event loop watching `stopSignals`; returns the exit status, as for a run.
int undo(const Request &request, StopSignals &stopSignals);

// Writes one line per recorded run, newest first, to standard output.
int listRuns();

} // namespace x3f::cli
