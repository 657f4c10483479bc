#pragma once

#include "batch/conversion_worker.h"
#include "batch/run_summary.h"
#include "disk/posix_file_services.h"
#include "disk/run_record.h"
#include "disk/walked_folders.h"
#include "ui/file_inspector.h"
#include "ui/folder_walks.h"

#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace Ui {
class MainWindowController;
}

namespace x3f {

class FileListModel;
class UndoLastRun;

// Where a window of `geometry` (without its frame) goes so that it and its
// frame lie inside `available`: moved in, and made smaller where it is
// larger. A frame of no size is one the desktop has not told yet: on a
// first start the window is placed before its title bar is known, and a
// title bar of `titleBar` is assumed, with thin borders.
QRect fittedToScreen(const QRect &geometry, const QMargins &frame, const QRect &available, int titleBar);

// What the preview pane scales the selected file's preview to fit.
inline constexpr QSize previewBox{160, 120};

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
    // The X3F files under the folders among `names`, found in the
    // background, then added as addFilePaths adds them; names of other
    // files are left out. During a run, nothing is added.
    void addFolders(const QStringList &names);
    // The X3F files and folders among `names` (absolute paths), as the
    // command line names them: the files added at once, the folders walked.
    void addNamedPaths(const QStringList &names);
    // What another start of the program was given: the window comes to the
    // front, and takes the files as a drop unless a run is in progress.
    void namesFromAnotherStart(const QStringList &names);
    // Whether folders named by addFolders or Add Folder… are still being
    // walked.
    bool isWalkingFolders() const { return _folderWalks.busy(); }
    // For the tests: folders searched as on a slow share.
    void setFolderWalkPause(std::chrono::milliseconds pause) { _folderWalks.setPauseBeforeEachFolder(pause); }
    // The background look at the listed files, for the status column.
    const FileInspector &inspector() const { return _inspector; }
    // The user's selection stays on its path, or goes away with it; no
    // other row becomes selected.
    void removePath(const QString &path);
    void removePaths(const QStringList &paths);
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
    void addFolderActionTriggered();
    // Removes every selected row.
    void removeButtonPushed();
    void clearListActionTriggered();
    void changeButtonPushed();
    // Asks the run, or the undo, to stop once the file in hand is done;
    // nothing is left half-done.
    void stopButtonPushed();
    void quitButtonPushed();
    void backupCheckBoxChanged(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Files dropped anywhere on the window go to the list.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class WorkerReports;

    void restoreWindowGeometry();
    void fitToScreen();
    void widenForTheList();
    void connectDropTarget();
    void setUpTable();
    void setUpActions();
    void setInitialStates();
    void connectControls();

    void filenameTableViewSelectChanged();
    // The selected row's whole path and status, which its cells may cut
    // short, in the line under the table: a keyboard's user never sees the
    // cells' tooltips.
    void showSelectedDetails();
    // The preview pane beside the list, for `row` (-1: none selected).
    void showPreview(int row);
    void previewRead(const QString &path, const PreviewReading &reading);
    void filenameTableViewMenuRequested(const QPoint &at);
    void openContainingFolder(const QString &path);
    void setUpFirstRunNote();
    void firstRunNoteSeen();
    void aboutActionTriggered();
    void manualActionTriggered();
    // What a walk found: `atEnd` puts the files at the end of the list in
    // their order, as the open dialog does, rather than sorted in.
    void foldersWalked(const FileSelection &found, bool atEnd);
    void runFinished();
    // The listed files change on disk while they wait for Change: their
    // folders are watched, and the window's coming back to the front (from
    // the file manager, say) has every listed file looked at again.
    void watchFoldersOf(const QStringList &paths);
    void folderChanged(const QString &folder);
    void recheckChangedFolders();
    // While folders are searched, the status bar and an empty list say
    // where the search is and what it has found.
    void showWalkProgress();
    void walkStarted();
    void setUpUndo();
    bool windowShouldClose();
    // During a run, closing the window asks first whether to stop it.
    void askToStopAndClose();
    void withdrawStopQuestion();

    // Every control's enabled state, from the list, the run, the folder
    // walks and the undo; each event that changes one of those calls it.
    void updateActions();
    // Qt's open dialog, window-modal; `ended` gets its result and the
    // chosen paths.
    void openPanel(const QString &title, QFileDialog::FileMode mode,
                   std::function<void(int, const QStringList &)> ended);
    void resetProgressDisplay();
    // The paths in the selected rows, top to bottom.
    QStringList selectedPaths() const;
    // Selects the rows of `paths`, as a new selection.
    void selectPaths(const QStringList &paths);
    void selectPath(const QString &path);

    std::unique_ptr<Ui::MainWindowController> ui;
    QStringList _pathArray;
    FileListModel *_model = nullptr;
    // Each run's, for Edit ▸ Undo Last Run.
    disk::RunRecord _record;
    // The folders the walks found the listed files in, for the run to open
    // each in the folder it was found in; one entry per folder.
    disk::WalkedFolders _walked;
    disk::PosixFileServices _files;
    UndoLastRun *_undo = nullptr;
    FolderWalks _folderWalks;
    FileInspector _inspector;
    // The path whose preview the pane shows or waits for.
    QString _previewPath;
    QFileSystemWatcher _listedFolders;
    // Folders changed since the last look, gathered for a moment: a copy
    // into a folder is many changes.
    QSet<QString> _changedFolders;
    QTimer _recheckTimer;
    QTimer _walkProgressTimer;
    // While Remove takes rows away, the selection empties for a moment; the
    // Remove button must not be disabled then, which would hand the focus
    // on to the backup box.
    bool _removingRows = false;
    // What the last event that decides them left Change and Remove at, run
    // and walks aside: a list left empty by a run keeps Change offered
    // until the next edit of the list, and Remove is offered after Remove
    // whenever rows are left, selected or not.
    bool _changeOffered = false;
    bool _removeOffered = false;
    // From Change to the run's end as the window hears of it: the worker's
    // own flag drops before its last reports are delivered.
    bool _runInProgress = false;
    // Stop was pressed: the run ends after the file in hand.
    bool _stopRequested = false;
    // The user agreed to stop the run and close the window.
    bool _closeAgreed = false;
    bool _shownOnce = false;
    bool _geometryRestored = false;
    std::unique_ptr<WorkerReports> _reports;
    // The window's own title, which a run prefixes with its progress.
    QString _title;
    RunCounts _runCounts;
    qsizetype _runTotal = 0;
    // Last, so that it is stopped and joined while everything it reports to
    // is still there.
    ConversionWorker _worker;
};

} // namespace x3f
