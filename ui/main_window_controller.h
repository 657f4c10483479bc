#pragma once

#include "batch/conversion_worker.h"
#include "disk/posix_file_services.h"
#include "disk/run_record.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace Ui {
class MainWindowController;
}

namespace x3f {

class FileListModel;
class UndoLastRun;

// The program's one window: the file list and its table, the buttons that
// edit and convert it, the progress display and the activity log.
class MainWindowController final : public QMainWindow {
    Q_OBJECT
public:
    // `timing` is the worker's; tests shorten its pauses.
    explicit MainWindowController(ConversionWorker::Timing timing = {}, QWidget *parent = nullptr);
    // Asks a run in progress to stop and waits for the file being treated.
    ~MainWindowController() override;

    // The file list.
    const QStringList &pathArray() const { return _pathArray; }
    // Inserts `path` at its sorted place, once; the selected path stays
    // selected.
    void addFilePath(const QString &path);
    // addFilePath for each of `paths`, as one edit of the table.
    void addFilePaths(const QStringList &paths);
    // The user's selection stays on its path, or goes away with it; no
    // other row becomes selected.
    void removePath(const QString &path);
    void setPathArray(const QStringList &paths);

    // The end of the open dialog: on QDialog::Accepted the chosen X3F files
    // go to the end of the list, in the dialog's order.
    void openPanelDidEnd(int returnCode, const QStringList &chosenPaths);

    // The run.
    // An undo of the last run counts: nothing is added or changed meanwhile.
    bool isConvThreadWorking() const;
    void addLog(const QString &message);
    void setProgress(double progress);

    // What the controls do.
    void addButtonPushed();
    void removeButtonPushed();
    void changeButtonPushed();
    void quitButtonPushed();
    void backupCheckBoxChanged(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    class WorkerReports;

    void restoreWindowGeometry();
    void connectDropTarget();
    void setUpTable();
    void setUpActions();
    void setInitialStates();
    void connectControls();

    void filenameTableViewSelectChanged();
    void runFinished();
    void setUpUndo();
    bool windowShouldClose();

    void setAddEnabled(bool enabled);
    void resetProgressDisplay();
    // The path in the selected row; a null string when no row is selected.
    QString selectedPath() const;
    void selectPath(const QString &path);

    std::unique_ptr<Ui::MainWindowController> ui;
    QStringList _pathArray;
    FileListModel *_model = nullptr;
    // Each run's, for Edit ▸ Undo Last Run.
    disk::RunRecord _record;
    disk::PosixFileServices _files;
    UndoLastRun *_undo = nullptr;
    std::unique_ptr<WorkerReports> _reports;
    // Last, so that it is stopped and joined while everything it reports to
    // is still there.
    ConversionWorker _worker;
};

} // namespace x3f
