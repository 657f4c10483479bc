#include "ui/main_window_controller.h"

#include "ui/file_list_model.h"
#include "ui/path_delegate.h"
#include "batch/cause_text.h"
#include "batch/disk_note_text.h"
#include "ui/undo_last_run.h"
#include "ui/window_accessibility.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/shown_path.h"
#include "batch/path_order.h"
#include "batch/run_summary.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThread>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

namespace x3f {

namespace {

// A status too long for its cell keeps its start, which says what will
// happen; the whole of it is in the tooltip.
class StatusDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
};

constexpr char geometryKey[] = "MainWindow/geometry";
constexpr char splitterKey[] = "MainWindow/splitter";
constexpr char firstRunNoteKey[] = "FirstRunNote/seen";

} // namespace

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
    // The result's lines, then one that says what became of the file and
    // why, then what the disk layer noticed about it. The result's lines are
    // the worker's usual ones; the window also counts the results, on its
    // own thread.
    void fileTreated(const QString &path, const ConversionOutcome &outcome) override
    {
        RunObserver::fileTreated(path, outcome);
        // A file that stays on the list says what became of it, in place
        // of what a look before the run expected.
        post([w = &_window, path, outcome] {
            w->_runCounts.count(outcome);
            if (!reactionTo(outcome.result).removeFromList)
                w->_model->setRunOutcome(path, outcome);
        });
        if (const QString message = outcomeMessage(shownPath(path), outcome); !message.isEmpty())
            logLine(message);
        logNotes();
    }
    // Told while the file is treated, before its lines: kept until they are
    // written.
    void diskNote(const std::string &path, disk::DiskNote note, const std::string &detail)
    {
        // A record that could not be written is said once, when the run
        // ends (UndoLastRun), with its cause; a note without a cause is
        // about this file alone.
        if (note == disk::DiskNote::NotUndoable && !detail.empty())
            return;
        const std::lock_guard lock(_notesLock);
        _notes.append(diskNoteText(path, note, detail));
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
        logNotes();
        post([w = &_window] { w->runFinished(); });
    }

private:
    void logNotes()
    {
        QStringList notes;
        {
            const std::lock_guard lock(_notesLock);
            notes.swap(_notes);
        }
        for (const QString &note : notes)
            logLine(note);
    }

    template <typename Call>
    void post(Call call)
    {
        QMetaObject::invokeMethod(&_window, std::move(call), Qt::AutoConnection);
    }

    MainWindowController &_window;
    std::mutex _notesLock;
    QStringList _notes;
};

MainWindowController::MainWindowController(ConversionWorker::Timing timing, QWidget *parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::MainWindowController>()),
      // Only the worker's run tells notes, long after _reports is made.
      _files({.observer =
                  [this](const std::string &path, disk::DiskNote note, const std::string &detail) {
                      _reports->diskNote(path, note, detail);
                  },
              .record = &_record,
              .walked = &_walked}),
      _inspector(this, [this](const FileInspector::Found &found) { _model->setInspections(found); }),
      _reports(std::make_unique<WorkerReports>(*this)),
      _worker(_files, *_reports, timing)
{
    installWindowAccessibility();
    ui->setupUi(this);
    _title = windowTitle();
    setWindowIcon(QIcon(QStringLiteral(":/icons/x3f-timefix.svg")));
    restoreWindowGeometry();
    connectDropTarget();
    setUpTable();
    _inspector.setPreviewReport(
        [this](const QString &path, const PreviewReading &reading) { previewRead(path, reading); });
    ui->previewPane->setFixedWidth(previewBox.width() + ui->previewLayout->contentsMargins().left()
                                   + ui->previewLayout->contentsMargins().right() + 4);
    showPreview(-1);
    setUpActions();
    setUpUndo();
    setUpFirstRunNote();
    setInitialStates();
    connectControls();
}

void MainWindowController::setUpFirstRunNote()
{
    QLabel &note = *ui->firstRunNote;
    note.setText(tr("<b>Before the first Change:</b> each file that is corrected goes, as it was, to your Trash, "
                    "and with <i>Make a backup</i> a copy named like IMG0001.old is made beside it. To go back, "
                    "choose Edit \u25B8 Undo Last Run, or restore the file from the Trash in your file manager. "
                    "<a href=\"hide\">Got it</a>"));
    const bool seen = QSettings().value(QLatin1String(firstRunNoteKey), false).toBool();
    note.setVisible(!seen);
    // Gone, it leaves its room for as long as the window is open: the list
    // under the user's pointer does not jump up. Seen at an earlier start, it
    // takes no room at all.
    QSizePolicy policy = note.sizePolicy();
    policy.setRetainSizeWhenHidden(!seen);
    note.setSizePolicy(policy);
    connect(&note, &QLabel::linkActivated, this, &MainWindowController::firstRunNoteSeen);
}

void MainWindowController::firstRunNoteSeen()
{
    ui->firstRunNote->hide();
    QSettings().setValue(QLatin1String(firstRunNoteKey), true);
}

MainWindowController::~MainWindowController()
{
    _worker.requestStop();
    _worker.wait();
}

void MainWindowController::restoreWindowGeometry()
{
    const QSettings settings;
    _geometryRestored = restoreGeometry(settings.value(QLatin1String(geometryKey)).toByteArray());
    if (_geometryRestored)
        fitToScreen();
    ui->listAndLogSplitter->restoreState(settings.value(QLatin1String(splitterKey)).toByteArray());
}

void MainWindowController::showEvent(QShowEvent *event)
{
    // Only now does the window know the frame its desktop draws round it,
    // and the list the room its layout gives it.
    if (!std::exchange(_shownOnce, true)) {
        if (!_geometryRestored)
            widenForTheList();
        fitToScreen();
    }
    QMainWindow::showEvent(event);
}

void MainWindowController::widenForTheList()
{
    // The dates and the status have widths of their own, from the font; at
    // the window's size from its description, a desktop's larger font (or a
    // language's wider one) left the path no room and pushed the status out
    // of sight, to be scrolled to. A first start makes room for them all,
    // the path keeping a folder and a card's file name whole, as far as the
    // screen allows; the user's own size is kept from then on.
    MyScrollView &table = *ui->filenameTableView;
    const QHeaderView &header = *table.horizontalHeader();
    int wanted = table.fontMetrics().horizontalAdvance(QStringLiteral("\u2026/100SIGMA/SDIM0000.X3F"));
    for (int column = 0; column < header.count(); ++column) {
        if (column != FileListModel::PathColumn)
            wanted += header.sectionSize(column);
    }
    // A list longer than the table shows its scroll bar, taking from the path.
    int room = table.viewport()->width();
    if (!table.verticalScrollBar()->isVisible())
        room -= table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &table);
    if (wanted > room)
        resize(width() + wanted - room, height());
}

void MainWindowController::fitToScreen()
{
    // Saved at another scale or on a larger screen, the window could come
    // back with its Quit button off the screen.
    const QScreen *shown = QGuiApplication::screenAt(geometry().center());
    if (!shown)
        shown = screen();
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    const QRect fitted = fittedToScreen(geometry(), frame, shown->availableGeometry(),
                                        style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    if (fitted != geometry())
        setGeometry(fitted);
}

QRect fittedToScreen(const QRect &geometry, const QMargins &frame, const QRect &available, int titleBar)
{
    // A window manager's borders are a few pixels wide.
    constexpr int border = 4;
    const QMargins assumed = frame.isNull() ? QMargins(border, titleBar + border, border, border) : frame;
    const QRect room = available - assumed;
    QRect fitted(geometry.topLeft(), geometry.size().boundedTo(room.size()));
    fitted.moveLeft(std::clamp(fitted.left(), room.left(), room.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), room.top(), room.bottom() - fitted.height() + 1));
    return fitted;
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
    // Shift, Ctrl and Ctrl+A select several rows, for Remove.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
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
    // The path takes what the dates and the status leave.
    QHeaderView &header = *table->horizontalHeader();
    header.setStretchLastSection(false);
    header.setSectionResizeMode(FileListModel::PathColumn, QHeaderView::Stretch);
    const QFontMetrics metrics = table->fontMetrics();
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00 UTC")) + 16;
    header.resizeSection(FileListModel::TimeColumn, dateWidth);
    header.resizeSection(FileListModel::ExifDateColumn, dateWidth);
    header.resizeSection(FileListModel::StatusColumn, dateWidth * 3 / 2);
    table->setItemDelegateForColumn(FileListModel::StatusColumn, new StatusDelegate(table));
    // A path too long for its cell shortens its folder, never the name.
    table->setItemDelegateForColumn(FileListModel::PathColumn, new PathDelegate(table));
    // Room for a path and a status, so that the buttons below stay where
    // they are as the selection moves; a longer path takes more.
    ui->selectionDetails->setMinimumHeight(2 * ui->selectionDetails->fontMetrics().lineSpacing());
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
    // Many laptops have no Menu key; Shift+F10 opens the row menu as it
    // does, on the current row.
    auto *menuAction = new QAction(ui->filenameTableView);
    menuAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    menuAction->setShortcutContext(Qt::WidgetShortcut);
    ui->filenameTableView->addAction(menuAction);
    connect(menuAction, &QAction::triggered, this, [this] {
        const MyScrollView &table = *ui->filenameTableView;
        if (const QModelIndex current = table.currentIndex(); current.isValid())
            filenameTableViewMenuRequested(table.visualRect(current).center());
    });
    // The split between the list and the log moves with the arrow keys;
    // Tab reaches it after the list's buttons, before the log.
    QSplitterHandle *split = ui->listAndLogSplitter->handle(1);
    split->setAccessibleName(tr("Split between the list and the log"));
    split->setAccessibleDescription(tr("Up and Down give the list or the log more room"));
    QWidget::setTabOrder(ui->stopButton, split);
    QWidget::setTabOrder(split, ui->logTextView);
    // A screen reader lists the status bar's grip among the window's
    // parts; its name says what it is.
    if (auto *grip = statusBar()->findChild<QSizeGrip *>()) {
        grip->setAccessibleName(tr("Size grip"));
        grip->setAccessibleDescription(tr("Drag to resize the window"));
    }
    // Escape anywhere in the window does what Stop does.
    auto *stopAction = new QAction(tr("Stop"), this);
    stopAction->setObjectName(QStringLiteral("stopAction"));
    stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    stopAction->setShortcutContext(Qt::WindowShortcut);
    addAction(stopAction);
    connect(stopAction, &QAction::triggered, this, &MainWindowController::stopButtonPushed);
    // The log takes no drops of its own: they are the window's, for the
    // list.
    ui->logTextView->setAcceptDrops(false);
    setAcceptDrops(true);
}

void MainWindowController::setUpUndo()
{
    _undo = new UndoLastRun(*this, {[this](const QString &line) { addLog(line); },
                                    [this](double percent) { setProgress(percent); },
                                    [this](const QString &summary) { statusBar()->showMessage(summary); }});
    // Nothing else changes the files while their run is undone.
    connect(_undo, &UndoLastRun::undoStarted, this, [this] {
        _changeOffered = false;
        _stopRequested = false;
        updateActions();
    });
    connect(_undo, &UndoLastRun::undoFinished, this, [this] {
        _changeOffered = !_pathArray.isEmpty();
        updateActions();
        setWindowTitle(_title);
        withdrawStopQuestion();
    });
    connect(_undo, &UndoLastRun::offerChanged, this, &MainWindowController::updateActions);
}

void MainWindowController::setInitialStates()
{
    ui->backupCheckBox->setChecked(true);
    _worker.setBackupEnabled(true);
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->progressText->clear();
    // Nothing to print yet.
    ui->printLogAction->setEnabled(false);
    updateActions();
}

void MainWindowController::connectControls()
{
    QItemSelectionModel *selection = ui->filenameTableView->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, &MainWindowController::showSelectedDetails);
    connect(selection, &QItemSelectionModel::currentChanged, this, &MainWindowController::showSelectedDetails);
    connect(_model, &QAbstractItemModel::dataChanged, this, &MainWindowController::showSelectedDetails);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &MainWindowController::showSelectedDetails);
    connect(_model, &QAbstractItemModel::modelReset, this, &MainWindowController::showSelectedDetails);
    connect(_model, &QAbstractItemModel::layoutChanged, this, &MainWindowController::showSelectedDetails);
    connect(ui->filenameTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindowController::filenameTableViewSelectChanged);
    connect(ui->addButton, &QPushButton::clicked, this, &MainWindowController::addButtonPushed);
    connect(ui->addAction, &QAction::triggered, this, &MainWindowController::addButtonPushed);
    connect(ui->addFolderAction, &QAction::triggered, this, &MainWindowController::addFolderActionTriggered);
    connect(ui->clearListAction, &QAction::triggered, this, &MainWindowController::clearListActionTriggered);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindowController::aboutActionTriggered);
    connect(ui->manualAction, &QAction::triggered, this, &MainWindowController::manualActionTriggered);
    // The status bar cuts what does not fit (a summary with large counts, a
    // longer translation, a larger font); pointed at, it shows it whole.
    QStatusBar *bar = statusBar();
    connect(bar, &QStatusBar::messageChanged, bar, &QWidget::setToolTip);
    connect(ui->filenameTableView, &QWidget::customContextMenuRequested, this,
            &MainWindowController::filenameTableViewMenuRequested);
    connect(_model, &QAbstractItemModel::rowsInserted, this, &MainWindowController::updateActions);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &MainWindowController::updateActions);
    connect(_model, &QAbstractItemModel::modelReset, this, &MainWindowController::updateActions);
    connect(ui->removeButton, &QPushButton::clicked, this, &MainWindowController::removeButtonPushed);
    connect(ui->changeButton, &QPushButton::clicked, this, &MainWindowController::changeButtonPushed);
    connect(ui->stopButton, &QPushButton::clicked, this, &MainWindowController::stopButtonPushed);
    connect(ui->backupCheckBox, &QCheckBox::toggled, this, &MainWindowController::backupCheckBoxChanged);
    connect(ui->printLogAction, &QAction::triggered, ui->logTextView, &LogTextView::print);
    connect(ui->quitButton, &QPushButton::clicked, this, &MainWindowController::quitButtonPushed);
    connect(ui->quitAction, &QAction::triggered, this, &MainWindowController::quitButtonPushed);
    connect(&_listedFolders, &QFileSystemWatcher::directoryChanged, this, &MainWindowController::folderChanged);
    _recheckTimer.setSingleShot(true);
    _recheckTimer.setInterval(300);
    connect(&_recheckTimer, &QTimer::timeout, this, &MainWindowController::recheckChangedFolders);
    _walkProgressTimer.setInterval(200);
    connect(&_walkProgressTimer, &QTimer::timeout, this, &MainWindowController::showWalkProgress);
}

void MainWindowController::walkStarted()
{
    showWalkProgress();
    _walkProgressTimer.start();
    updateActions();
}

void MainWindowController::showWalkProgress()
{
    if (!_folderWalks.busy()) {
        _walkProgressTimer.stop();
        ui->filenameTableView->setBusyText({});
        return;
    }
    const FolderWalks::Progress progress = _folderWalks.progress();
    const QString text = progress.folder.isEmpty()
        ? tr("Searching for X3F files… (Esc stops)")
        : tr("Searching %1 for X3F files: %n found so far… (Esc stops)", nullptr, int(progress.found))
              .arg(shownPath(progress.folder));
    statusBar()->showMessage(text);
    ui->filenameTableView->setBusyText(text);
}

void MainWindowController::watchFoldersOf(const QStringList &paths)
{
    QSet<QString> folders;
    for (const QString &path : paths)
        folders.insert(QFileInfo(path).path());
    const QStringList watched = _listedFolders.directories();
    for (const QString &folder : watched)
        folders.remove(folder);
    if (!folders.isEmpty())
        _listedFolders.addPaths(folders.values());
}

void MainWindowController::folderChanged(const QString &folder)
{
    _changedFolders.insert(folder);
    // A run's own changes are told by its outcomes; the folders are looked
    // at once it is over.
    if (!_runInProgress)
        _recheckTimer.start();
}

void MainWindowController::recheckChangedFolders()
{
    if (_changedFolders.isEmpty() || _runInProgress)
        return;
    QStringList paths;
    for (const QString &path : std::as_const(_pathArray)) {
        if (_changedFolders.contains(QFileInfo(path).path()))
            paths.append(path);
    }
    _changedFolders.clear();
    _inspector.recheck(paths);
}

bool MainWindowController::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !_pathArray.isEmpty())
        _inspector.recheck(_pathArray);
    return QMainWindow::event(event);
}

void MainWindowController::updateActions()
{
    const bool running = _runInProgress || _worker.isConvThreadWorking();
    const bool undoing = _undo->isWorking();
    // A run treats the files listed when it starts: while a folder is still
    // walked, its files are not all there yet.
    const bool walking = _folderWalks.busy();
    const bool treating = running || undoing;
    ui->changeButton->setEnabled(_changeOffered && !treating && !walking);
    ui->addButton->setEnabled(!treating);
    ui->addAction->setEnabled(!treating);
    ui->addFolderAction->setEnabled(!treating);
    ui->removeButton->setEnabled(_removeOffered);
    ui->clearListAction->setEnabled(!_pathArray.isEmpty());
    ui->backupCheckBox->setEnabled(true);
    _undo->action()->setEnabled(_undo->isOffered() && !treating);
    // Stop ends a run or an undo, else a search of folders.
    const bool stoppable = treating ? !_stopRequested : walking;
    ui->stopButton->setEnabled(stoppable);
    findChild<QAction *>(QStringLiteral("stopAction"))->setEnabled(stoppable);
}

void MainWindowController::stopButtonPushed()
{
    if (!isConvThreadWorking() && isWalkingFolders()) {
        _folderWalks.cancel();
        addLog(tr("The search for X3F files was stopped; the files it had found were not added."));
        statusBar()->clearMessage();
        showWalkProgress();
        updateActions();
        return;
    }
    if (!isConvThreadWorking() || _stopRequested)
        return;
    _stopRequested = true;
    _worker.requestStop();
    _undo->requestStop();
    statusBar()->showMessage(tr("Stopping once the file being corrected is done…"));
    // The focus would go on to the next control, which a second key press
    // would then act on.
    if (ui->stopButton->hasFocus())
        ui->filenameTableView->setFocus(Qt::OtherFocusReason);
    updateActions();
}

void MainWindowController::resetProgressDisplay()
{
    ui->progressBar->setValue(0);
    ui->progressText->clear();
}

void MainWindowController::aboutActionTriggered()
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("About X3F Time Fix"),
                                tr("<p><b>X3F Time Fix</b> %1</p>"
                                   "<p>Corrects the capture time (TIME) recorded in X3F raw files from the Exif "
                                   "date of their embedded preview.</p>"
                                   "<p>Released under the MIT licence.</p>")
                                    .arg(QCoreApplication::applicationVersion().toHtmlEscaped()),
                                QMessageBox::Ok, this);
    box->setIconPixmap(windowIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindowController::manualActionTriggered()
{
    // The manual page is installed with the program; the desktop's help
    // viewer shows man: addresses.
    if (!QDesktopServices::openUrl(QUrl(QStringLiteral("man:x3f-timefix(1)"))))
        statusBar()->showMessage(tr("No help viewer is set up for manual pages; run \"man x3f-timefix\" in a "
                                    "terminal."));
}

void MainWindowController::changeButtonPushed()
{
    if (isConvThreadWorking() || isWalkingFolders())
        return;
    _changeOffered = false;
    _stopRequested = false;
    _runInProgress = true;
    _record.begin();
    _undo->runStarted();
    _runCounts = {};
    _runTotal = _pathArray.size();
    statusBar()->clearMessage();
    // The run has the disk to itself.
    _inspector.setPaused(true);
    _worker.start(_pathArray);
    updateActions();
}

void MainWindowController::runFinished()
{
    _changeOffered = !_pathArray.isEmpty();
    _runInProgress = false;
    setWindowTitle(_title);
    _inspector.setPaused(false);
    // Shown during the first run, the note has done its work: the user has
    // seen where the files went, and the log says it file by file.
    if (ui->firstRunNote->isVisible())
        firstRunNoteSeen();
    _runCounts.notStarted = _runTotal - _runCounts.finished();
    const QString summary = runSummary(_runCounts);
    addLog(summary);
    statusBar()->showMessage(summary);
    _record.end();
    _undo->runFinished(_record);
    updateActions();
    recheckChangedFolders();
    withdrawStopQuestion();
}

bool MainWindowController::isConvThreadWorking() const
{
    return _runInProgress || _worker.isConvThreadWorking() || (_undo && _undo->isWorking());
}

void MainWindowController::setProgress(double progress)
{
    ui->progressBar->setValue(static_cast<int>(progress));
    ui->progressText->setText(progressText(progress));
    // The task bar shows the window's title, so the run's progress too.
    if (isConvThreadWorking())
        setWindowTitle(tr("%1% – %2").arg(static_cast<int>(progress)).arg(_title));
}

void MainWindowController::addLog(const QString &message)
{
    ui->logTextView->appendLine(timestampedLogLine(message));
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

void MainWindowController::dragEnterEvent(QDragEnterEvent *event)
{
    ui->filenameTableView->answerDragEnter(event);
}

void MainWindowController::dragMoveEvent(QDragMoveEvent *event)
{
    ui->filenameTableView->answerDragMove(event);
}

void MainWindowController::dragLeaveEvent(QDragLeaveEvent *)
{
    ui->filenameTableView->dragEnded();
}

void MainWindowController::dropEvent(QDropEvent *event)
{
    ui->filenameTableView->answerDrop(event);
}

void MainWindowController::closeEvent(QCloseEvent *event)
{
    if (windowShouldClose())
        event->accept();
    else
        event->ignore();
}

void MainWindowController::askToStopAndClose()
{
    if (findChild<QMessageBox *>(QStringLiteral("stopQuestion")))
        return;
    auto *box = new QMessageBox(QMessageBox::Question, tr("Quit X3F Time Fix"),
                                tr("A run is in progress. Stop it once the file being corrected is done, and "
                                   "quit?"),
                                QMessageBox::Cancel, this);
    box->setInformativeText(tr("No file is left half-done; the files not started yet stay as they are."));
    box->setObjectName(QStringLiteral("stopQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *stop = box->addButton(tr("Stop and Quit"), QMessageBox::AcceptRole);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box, stop] {
        if (box->clickedButton() != stop)
            return;
        _closeAgreed = true;
        close();
    });
    box->open();
}

// A run that ends while the user is asked whether to stop it leaves nothing
// to stop: the question, no longer true, goes, and the window stays, for its
// log to be read; Quit now quits at once.
void MainWindowController::withdrawStopQuestion()
{
    if (auto *box = findChild<QMessageBox *>(QStringLiteral("stopQuestion")))
        box->reject();
}

bool MainWindowController::windowShouldClose()
{
    if (isConvThreadWorking() && !_closeAgreed) {
        askToStopAndClose();
        return false;
    }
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
