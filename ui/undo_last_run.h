#pragma once

#include "batch/undo_worker.h"
#include "disk/run_record.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <system_error>

class QAction;
class QMainWindow;

namespace x3f {

// Edit ▸ Undo Last Run: offers the newest run whose record can still be
// undone, whether this window made it or an earlier start of the program
// (or the command line) did; asks before it starts, and undoes the run in
// the background, one log line per file. The window enables the action.
class UndoLastRun final : public QObject {
    Q_OBJECT
public:
    struct Reports {
        std::function<void(const QString &)> logLine;
        std::function<void(double)> progress;
        // What the undo came to, in a line, at its end.
        std::function<void(const QString &)> summary;
    };
    // Adds the Edit menu, after the first menu of `window`'s menu bar.
    UndoLastRun(QMainWindow &window, Reports reports);
    // Stops the undo as requestStop() does and waits for the file being put back.
    ~UndoLastRun() override;

    QAction *action() const { return _action; }
    // From the start of an undo until its end is delivered.
    bool isWorking() const { return _undoing || _worker.isWorking(); }
    // Whether a run is there to undo, as last looked at: at start, when the
    // Edit menu opens, after a run and after an undo.
    bool isOffered() const { return !_offered.empty(); }
    void requestStop() { _worker.requestStop(); }

    // A run starts: no undo meanwhile. A run ended: `record` says whether
    // it was recorded.
    void runStarted();
    void runFinished(const disk::RunRecord &record);
    // Looks again for the newest run that can still be undone.
    void lookForRun();

    // Asks for confirmation, naming the count of files and of the .old
    // copies that go with them, and undoes the last run once the user
    // agrees. What the action does.
    void undoLastRunTriggered();

signals:
    void undoStarted();
    void undoFinished();
    // isOffered() may have changed.
    void offerChanged();

private:
    class WorkerReports;

    void start();
    void finished(const disk::UndoRunResult &result);

    QMainWindow &_window;
    Reports _reports;
    QAction *_action = nullptr;
    std::string _offered; // the newest record that can still be undone
    std::error_code _toldRefusal; // why a record was refused, once the log said it
    bool _running = false;
    bool _undoing = false;
    std::unique_ptr<WorkerReports> _workerReports;
    // Last, so that it is stopped and joined while what it reports to is there.
    UndoWorker _worker;
};

} // namespace x3f
