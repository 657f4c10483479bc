#pragma once

#include "batch/conversion_worker.h"
#include "cli/console.h"

#include <atomic>

namespace x3f::cli {

// Hands the worker's reports on a correction to the console, and ends the
// event loop when the run is over.
class ConsoleObserver : public RunObserver {
public:
    explicit ConsoleObserver(Console &console) : _console(console) {}

    void logLine(const QString &message) override;
    void fileStarted(const QString &path) override;
    void fileTreated(const QString &path, const ConversionOutcome &outcome) override;
    void removePath(const QString &) override {}
    void progress(double percent) override;
    void runFinished() override;

    // The files the run has finished with.
    qsizetype done() const { return _done.load(); }

protected:
    void countDone() { ++_done; }

    Console &_console;

private:
    std::atomic<qsizetype> _done{0};
};

} // namespace x3f::cli
