#include "ui/main_window_controller.h"

#include "ui/file_list_model.h"
#include "batch/cause_text.h"
#include "ui/undo_last_run.h"
#include "batch/log_lines.h"
#include "batch/path_order.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>
#include <QThread>

#include <algorithm>
#include <iterator>
#include <utility>

namespace x3f {

namespace {
constexpr char geometryKey[] = "MainWindow/geometry";
constexpr char splitterKey[] = "MainWindow/splitter";

disk::PosixFileServices::Options recordingTo(disk::RunRecord &record)
{
    disk::PosixFileServices::Options options;
    options.record = &record;
    return options;
}
}

// The worker's reports, carried to the UI thread. A call made on the UI
// thread itself (the ConvertStart line, written before the worker starts) is
// handled at once; calls from the worker are queued and never waited for, in
// the order they were made.
class MainWindowController::WorkerReports final : public RunObserver {
public:
    explicit WorkerReports(MainWindowController &window) : _window(window) {}

    void logLine(const QString &message) override
    {
        post([w = &_window, message] { w->addLog(message); });
    }
    // The result's lines, then one that says what became of the file and why.
    void fileTreated(const QString &path, const ConversionOutcome &outcome) override
    {
        RunObserver::fileTreated(path, outcome);
        if (const QString message = outcomeMessage(path, outcome); !message.isEmpty())
            logLine(message);
    }
    void removePath(const QString &path) override
    {
        post([w = &_window, path] { w->removePath(path); });
    }
    void progress(double percent) override
    {
        post([w = &_window, percent] { w->setProgress(percent); });
    }
    void runFinished() override
    {
        post([w = &_window] { w->runFinished(); });
    }

private:
    template <typename Call>
    void post(Call call)
    {
        QMetaObject::invokeMethod(&_window, std::move(call), Qt::AutoConnection);
    }

    MainWindowController &_window;
};

MainWindowController::MainWindowController(ConversionWorker::Timing timing, QWidget *parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::MainWindowController>()),
      _files(recordingTo(_record)),
      _reports(std::make_unique<WorkerReports>(*this)),
      _worker(_files, *_reports, timing)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/x3f-timefix.svg")));
    restoreWindowGeometry();
    connectDropTarget();
    setUpTable();
    setUpActions();
    setUpUndo();
    setInitialStates();
    connectControls();
}

MainWindowController::~MainWindowController()
{
    _worker.requestStop();
    _worker.wait();
}

void MainWindowController::restoreWindowGeometry()
{
    const QSettings settings;
    restoreGeometry(settings.value(QLatin1String(geometryKey)).toByteArray());
    ui->listAndLogSplitter->restoreState(settings.value(QLatin1String(splitterKey)).toByteArray());
}

void MainWindowController::connectDropTarget()
{
    ui->filenameTableView->setMainWindowController(this);
}

void MainWindowController::setUpTable()
{
    _model = new FileListModel(_pathArray, this);
    MyScrollView *table = ui->filenameTableView;
    table->setModel(_model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrows move the row.
    table->setTabKeyNavigation(false);
    // A path too long for the row keeps its start and its file name.
    table->setTextElideMode(Qt::ElideMiddle);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindowController::setUpActions()
{
    // Delete and Backspace in the table do what the Remove button does.
    auto *removeAction = new QAction(tr("Remove"), ui->filenameTableView);
    removeAction->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    removeAction->setShortcutContext(Qt::WidgetShortcut);
    ui->filenameTableView->addAction(removeAction);
    connect(removeAction, &QAction::triggered, ui->removeButton, &QPushButton::click);
}

void MainWindowController::setUpUndo()
{
    _undo = new UndoLastRun(*this, {[this](const QString &line) { addLog(line); },
                                    [this](double percent) { setProgress(percent); }});
    // Nothing else changes the files while their run is undone.
    connect(_undo, &UndoLastRun::undoStarted, this, [this] {
        ui->changeButton->setEnabled(false);
        setAddEnabled(false);
    });
    connect(_undo, &UndoLastRun::undoFinished, this, [this] {
        ui->changeButton->setEnabled(!_pathArray.isEmpty());
        setAddEnabled(true);
    });
}

void MainWindowController::setInitialStates()
{
    setAddEnabled(true);
    ui->removeButton->setEnabled(false);
    ui->backupCheckBox->setEnabled(true);
    ui->backupCheckBox->setChecked(true);
    _worker.setBackupEnabled(true);
    ui->changeButton->setEnabled(false);
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->progressText->clear();
    // Nothing to print yet.
    ui->printLogAction->setEnabled(false);
}

void MainWindowController::connectControls()
{
    connect(ui->filenameTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindowController::filenameTableViewSelectChanged);
    connect(ui->addButton, &QPushButton::clicked, this, &MainWindowController::addButtonPushed);
    connect(ui->addAction, &QAction::triggered, this, &MainWindowController::addButtonPushed);
    connect(ui->removeButton, &QPushButton::clicked, this, &MainWindowController::removeButtonPushed);
    connect(ui->changeButton, &QPushButton::clicked, this, &MainWindowController::changeButtonPushed);
    connect(ui->backupCheckBox, &QCheckBox::toggled, this, &MainWindowController::backupCheckBoxChanged);
    connect(ui->printLogAction, &QAction::triggered, ui->logTextView, &LogTextView::print);
    connect(ui->quitButton, &QPushButton::clicked, this, &MainWindowController::quitButtonPushed);
    connect(ui->quitAction, &QAction::triggered, this, &MainWindowController::quitButtonPushed);
}

void MainWindowController::setAddEnabled(bool enabled)
{
    ui->addButton->setEnabled(enabled);
    ui->addAction->setEnabled(enabled);
}

void MainWindowController::resetProgressDisplay()
{
    ui->progressBar->setValue(0);
    ui->progressText->clear();
}

QString MainWindowController::selectedPath() const
{
    const QModelIndexList rows = ui->filenameTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return _pathArray.at(rows.first().row());
}

void MainWindowController::selectPath(const QString &path)
{
    const int row = _model->rowOf(path);
    if (row >= 0) {
        ui->filenameTableView->selectionModel()->setCurrentIndex(
            _model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void MainWindowController::addFilePath(const QString &path)
{
    addFilePaths({path});
}

void MainWindowController::addFilePaths(const QStringList &paths)
{
    resetProgressDisplay();
    const QString selected = selectedPath();
    _model->insertSorted(paths);
    if (!selected.isNull())
        selectPath(selected);
    ui->changeButton->setEnabled(!_pathArray.isEmpty());
}

void MainWindowController::removePath(const QString &path)
{
    const int row = _model->rowOf(path);
    if (row < 0)
        return;
    // A table in single selection moves the current row, and with it the
    // selection, to a neighbour when the current row goes. The worker's
    // removals would then select the rows one after another.
    QItemSelectionModel *selection = ui->filenameTableView->selectionModel();
    if (selection->currentIndex().row() == row)
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    _model->removePathAt(row);
}

void MainWindowController::setPathArray(const QStringList &paths)
{
    _model->replacePaths(paths);
    // A reset clears the selection without a selectionChanged signal.
    filenameTableViewSelectChanged();
}

void MainWindowController::addButtonPushed()
{
    ui->filenameTableView->clearSelection();
    auto *panel = new QFileDialog(this, tr("Add X3F Files"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog matches the pattern in any letter case, as .X3F, .x3f
    // and .X3f all occur; a native one might not.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setNameFilter(tr("X3F files (*.X3F)"));
    connect(panel, &QFileDialog::finished, this,
            [this, panel](int result) { openPanelDidEnd(result, panel->selectedFiles()); });
    panel->open();
}

void MainWindowController::openPanelDidEnd(int returnCode, const QStringList &chosenPaths)
{
    if (returnCode == QDialog::Accepted) {
        // A name typed into the dialog is not held to its filter.
        QStringList x3fFiles;
        std::copy_if(chosenPaths.cbegin(), chosenPaths.cend(), std::back_inserter(x3fFiles), hasX3FExtension);
        _model->moveToEnd(x3fFiles);
        resetProgressDisplay();
    }
    ui->changeButton->setEnabled(!_pathArray.isEmpty());
}

void MainWindowController::removeButtonPushed()
{
    const QString selected = selectedPath();
    if (!selected.isNull()) {
        const int row = _model->rowOf(selected);
        removePath(selected);
        // The next path is selected, so that Remove pressed again goes on
        // down the list.
        if (!_pathArray.isEmpty())
            selectPath(_pathArray.at(std::min(row, static_cast<int>(_pathArray.size()) - 1)));
    }
    ui->removeButton->setEnabled(!_pathArray.isEmpty());
    ui->changeButton->setEnabled(!_pathArray.isEmpty() && !isConvThreadWorking());
}

void MainWindowController::filenameTableViewSelectChanged()
{
    ui->removeButton->setEnabled(ui->filenameTableView->selectionModel()->hasSelection());
}

void MainWindowController::changeButtonPushed()
{
    if (isConvThreadWorking())
        return;
    ui->changeButton->setEnabled(false);
    setAddEnabled(false);
    _record.begin();
    _undo->runStarted();
    _worker.start(_pathArray);
}

void MainWindowController::runFinished()
{
    ui->changeButton->setEnabled(true);
    setAddEnabled(true);
    _record.end();
    _undo->runFinished(_record);
}

bool MainWindowController::isConvThreadWorking() const
{
    return _worker.isConvThreadWorking() || (_undo && _undo->isWorking());
}

void MainWindowController::setProgress(double progress)
{
    ui->progressBar->setValue(static_cast<int>(progress));
    ui->progressText->setText(progressText(progress));
}

void MainWindowController::addLog(const QString &message)
{
    LogTextView &log = *ui->logTextView;
    QScrollBar &vertical = *log.verticalScrollBar();
    QScrollBar &horizontal = *log.horizontalScrollBar();
    // As a terminal does: the view follows the end only when it shows the
    // end, so that the user can scroll back during a run.
    const bool showsTheEnd = vertical.value() == vertical.maximum();
    const int top = vertical.value();
    const int left = horizontal.value();
    // As numbers: a cursor would move on with the text inserted at it.
    const QTextCursor user = log.textCursor();
    const bool userSelected = user.hasSelection();
    const int anchor = user.anchor();
    const int position = user.position();

    QTextCursor end(log.document());
    end.movePosition(QTextCursor::End);
    end.insertText(timestampedLogLine(message));
    // Text the user has selected stays selected, to be copied; otherwise
    // the caret goes to the end.
    if (userSelected) {
        QTextCursor kept(log.document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        log.setTextCursor(kept);
    } else {
        log.setTextCursor(end);
    }
    horizontal.setValue(left);
    vertical.setValue(showsTheEnd ? vertical.maximum() : top);
    ui->printLogAction->setEnabled(true);
}

void MainWindowController::backupCheckBoxChanged(bool on)
{
    _worker.setBackupEnabled(on);
}

void MainWindowController::quitButtonPushed()
{
    close();
}

void MainWindowController::closeEvent(QCloseEvent *event)
{
    if (windowShouldClose())
        event->accept();
    else
        event->ignore();
}

bool MainWindowController::windowShouldClose()
{
    QSettings settings;
    settings.setValue(QLatin1String(geometryKey), saveGeometry());
    settings.setValue(QLatin1String(splitterKey), ui->listAndLogSplitter->saveState());
    // The file being treated is finished, so none is left half-done; the
    // process ends when it is, without the window waiting on screen.
    _worker.requestStop();
    _undo->requestStop();
    // Outside the application's loop (a window closed before exec, or in a
    // test) there is no loop to end, and exit() would make every dialog's
    // loop started afterwards return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
    return true;
}

} // namespace x3f
