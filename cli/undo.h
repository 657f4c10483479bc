#pragma once

#include "batch/stop_signals.h"
#include "cli/arguments.h"
#include "cli/output_stream.h"

namespace x3f::cli {

// Undoes the run that `request` names (the newest when none), with the
// event loop watching `stopSignals`; returns the exit status, as for a run.
// A standard output that cannot be written stops it, as it stops a run.
int undo(const Request &request, StopSignals &stopSignals, OutputStream &out, OutputStream &err);

// Writes one line per recorded run, newest first, to standard output; with
// `json`, one JSON object.
int listRuns(bool json, OutputStream &out, OutputStream &err);

} // namespace x3f::cli
