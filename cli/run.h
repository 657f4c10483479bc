#pragma once

#include "batch/stop_signals.h"
#include "cli/arguments.h"

namespace x3f::cli {

// Treats the files that `request` names, or inspects them for a dry run,
// with the event loop watching `stopSignals`; returns the exit status.
int run(const Request &request, StopSignals &stopSignals);

} // namespace x3f::cli
