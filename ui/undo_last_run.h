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

// Edit ▸ Undo Last Run: enabled after a run that corrected files, for as
// long as its record can be undone; asks before it starts, and undoes the
// run in the background, one log line per file.
class UndoLastRun final : public QObject {
    Q_OBJECT
public:
    struct Reports {
        std::function<void(const QString &)> logLine;
        std::function<void(double)> progress;
    };
    // Adds the Edit menu, after the first menu of `window`'s menu bar.
    UndoLastRun(QMainWindow &window, Reports reports);
    // Stops the undo as requestStop() does and waits for the file being put back.
    ~UndoLastRun() override;

    QAction *action() const { return _action; }
    bool isWorking() const { return _worker.isWorking(); }
    void requestStop() { _worker.requestStop(); }

    // A run starts: no undo meanwhile. A run ended: `record` says what it
    // corrected.
    void runStarted();
    void runFinished(const disk::RunRecord &record);

    // Asks for confirmation, naming the count of files and of the .old
    // copies that go with them, and undoes the last run once the user
    // agrees. What the action does.
    void undoLastRunTriggered();

signals:
    void undoStarted();
    void undoFinished();

private:
    class WorkerReports;

    void start();
    void finished();
    // Enables the action for as long as the last run's record can be undone.
    void updateEnabled();

    QMainWindow &_window;
    Reports _reports;
    QAction *_action = nullptr;
    std::string _lastRun; // the record of the window's last run that corrected files
    std::error_code _toldRefusal; // why its record was refused, once the log said it
    bool _running = false;
    std::unique_ptr<WorkerReports> _workerReports;
    // Last, so that it is stopped and joined while what it reports to is there.
    UndoWorker _worker;
};

} // namespace x3f
