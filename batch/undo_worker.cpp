/*
 * Runs one undo at a time on its own thread, passing each file's report to the observer as it
 * comes; _stop carries a stop request into disk::undoRun.
 */
#include "batch/undo_worker.h"

#include "batch/message_catalogue.h"
#include "batch/undo_lines.h"

#include <algorithm>

namespace x3f {

void UndoObserver::fileUndone(const disk::UndoFileReport &report)
{
    logLine(undoFileMessage(report));
}

void UndoObserver::endLine(const disk::UndoRunResult &result)
{
    logLine(undoEndMessage(result));
}

UndoWorker::~UndoWorker()
{
    requestStop();
    wait();
}

void UndoWorker::start(std::string id, std::size_t files)
{
    // An earlier undo must end first, or clearing _stop would cancel its stop request.
    wait();
    _stop.store(false);
    _working.store(true);
    _observer.logLine(MessageCatalogue::text(keys::UndoStart));
    // Reports beyond `files` raise the divisor too: with 2 expected, the third gives 3/3, 100
    // percent.
    _thread = std::jthread([this, id = std::move(id), files] {
        std::size_t done = 0;
        disk::UndoOptions options;
        options.stop = &_stop;
        options.observer = [&](const disk::UndoFileReport &report) {
            _observer.fileUndone(report);
            ++done;
            _observer.progress(100.0 * double(done) / double(std::max<std::size_t>(files, done)));
        };
        const disk::UndoRunResult result = disk::undoRun(id, options);
        _observer.endLine(result);
        // Cleared first, so that isWorking() is already false inside undoFinished().
        _working.store(false);
        _observer.undoFinished(result);
    });
}

void UndoWorker::wait()
{
    if (_thread.joinable())
        _thread.join();
}

} // namespace x3f
