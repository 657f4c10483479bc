#pragma once

#include "batch/stop_signals.h"
#include "cli/arguments.h"
#include "cli/output_stream.h"

namespace x3f::cli {

// Treats the files that `request` names, or inspects them for a dry run,
// with the event loop watching `stopSignals`; returns the exit status.
int run(const Request &request, StopSignals &stopSignals, OutputStream &out, OutputStream &err);

// Writes the help, the version or a usage error; returns the exit status.
int answer(const Answer &answer, OutputStream &out, OutputStream &err);

} // namespace x3f::cli
