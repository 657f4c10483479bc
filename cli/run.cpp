/*
 * Carries a request through from its paths to an exit status, and prints the answers that need no
 * run. The selection is made first; then console, file services, observer and worker are joined by
 * callbacks. The worker treats the files on its own thread while this one stays in the event loop,
 * and the closing lines are written once that thread has ended. These objects refer to one
 * another, so the order of their declarations matters.
 */
#include "cli/run.h"

#include "batch/conversion_worker.h"
#include "batch/disk_note_text.h"
#include "batch/file_selection.h"
#include "cli/console.h"
#include "cli/console_observer.h"
#include "cli/dry_run.h"
#include "cli/exit_status.h"
#include "disk/leftovers.h"
#include "disk/posix_file_services.h"
#include "disk/run_record.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace x3f::cli {

int run(const Request &request, StopSignals &stopSignals, OutputStream &out, OutputStream &err)
{
    // A run that changes files first finishes, in each folder it walks,
    // what an interrupted one left there; a dry run touches nothing.
    const FileSelection selection(request.paths, request.dryRun ? FileSelection::BeforeListing()
                                                                : [](const std::string &folder) {
                                                                      disk::settleFolder(folder);
                                                                  });
    // The console must be able to stop a worker that is itself built on the console's observer.
    // This pointer breaks the circle: it is null until the worker exists, which the lambda tests.
    ConversionWorker *running = nullptr;
    Console console({.quiet = request.quiet,
                     .dryRun = request.dryRun,
                     .total = selection.paths.size(),
                     .showProgress = progressWanted(request.quiet),
                     .outputOnTerminal = ::isatty(STDOUT_FILENO) == 1,
                     .json = request.json},
                    out, err, [&running] {
                        if (running)
                            running->requestStop();
                    });
    // Reported before the worker starts, so these lines come ahead of those about treated files.
    for (const std::string &path : selection.refused)
        console.refused(path);
    for (const FileSelection::Unreadable &file : selection.unreadable)
        console.unreadable(file.path, file.cause);

    // Made with the first corrected file, for --undo.
    disk::RunRecord record;
    // Holds pointers and references to the record, the selection and the console, which are
    // declared earlier and so outlive it.
    disk::PosixFileServices files({
        .preserveModificationTime = request.preserveTime,
        .observer =
            [&console](const std::string &path, disk::DiskNote note, const std::string &detail) {
                console.note(diskNoteText(path, note, detail));
            },
        .record = request.dryRun ? nullptr : &record,
        .walked = &selection.walked,
        .placed = [&console](const std::string &, const std::string &backup,
                             const std::string &trashEntry) { console.placed(backup, trashEntry); },
    });
    const std::unique_ptr<ConsoleObserver> observer = request.dryRun ? std::make_unique<DryRunObserver>(console)
                                                                     : std::make_unique<ConsoleObserver>(console);
    // Without a window there is no desktop to keep responsive: the same
    // correction, without the window's pauses. The worker's thread leaves
    // the event loop free for the stop signals.
    ConversionWorker worker(files, *observer, ConversionWorker::Timing::unpaced());
    worker.setBackupEnabled(request.backup);
    // Both ways to stop, through the console and by a signal, are connected before the worker
    // starts.
    running = &worker;
    stopSignals.watch([&worker] { worker.requestStop(); });
    QTimer redraw;
    redraw.callOnTimeout([&console] { console.drawPending(); });
    redraw.start(std::chrono::milliseconds(100));
    worker.start(selection.paths, request.dryRun ? ConversionWorker::Mode::Inspect : ConversionWorker::Mode::Correct);
    QCoreApplication::exec();
    redraw.stop();
    // Once the thread has ended, done() no longer changes, and the loop and the summary below
    // agree on it.
    worker.wait();
    // The files are treated in their order, each to its end.
    for (qsizetype i = observer->done(); i < selection.paths.size(); ++i)
        console.notStarted(selection.paths[i]);
    // With 10 files selected and 7 done, the loop above reported indexes 7 to 9, and 3 is passed
    // here.
    console.finish(selection.paths.size() - observer->done());

    // The order decides which status wins: a signal over lost output, and lost output over files
    // that were left.
    if (stopSignals.received())
        return Interrupted;
    if (out.error() != 0)
        return lostOutputStatus(out.error());
    return console.everyFileSettled() ? EveryFileSettled : SomeFileLeft;
}

int answer(const Answer &answer, OutputStream &out, OutputStream &err)
{
    // A failure on standard error is not looked at: the status stays the answer's own.
    if (!answer.onStandardOutput) {
        err.write(answer.text);
        return answer.exitStatus;
    }
    if (out.write(answer.text))
        return answer.exitStatus;
    // A failed write replaces the answer's status: help sent to a full disk ends with 1.
    sayWriteError(out.error(), err);
    return lostOutputStatus(out.error());
}

} // namespace x3f::cli
