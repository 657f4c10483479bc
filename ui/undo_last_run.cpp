#include "ui/undo_last_run.h"

#include "batch/undo_lines.h"
#include "disk/own_refusal.h"
#include "disk/run_undo.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

namespace x3f {

// The worker's reports, carried to the UI thread without waiting, in order.
class UndoLastRun::WorkerReports final : public UndoObserver {
public:
    explicit WorkerReports(UndoLastRun &owner) : _owner(owner) {}

    void logLine(const QString &message) override
    {
        post([o = &_owner, message] { o->_reports.logLine(message); });
    }
    void progress(double percent) override
    {
        post([o = &_owner, percent] { o->_reports.progress(percent); });
    }
    void undoFinished(const disk::UndoRunResult &result) override
    {
        post([o = &_owner, result] { o->finished(result); });
    }

private:
    template <typename Call>
    void post(Call call)
    {
        // From the worker's thread this queues the call for the owner's thread. Calls still queued
        // when the owner is destroyed are dropped, so the captured pointer is not used after it.
        QMetaObject::invokeMethod(&_owner, std::move(call), Qt::AutoConnection);
    }

    UndoLastRun &_owner;
};

UndoLastRun::UndoLastRun(QMainWindow &window, Reports reports)
    : QObject(&window), _window(window), _reports(std::move(reports)),
      _workerReports(std::make_unique<WorkerReports>(*this)), _worker(*_workerReports)
{
    // The action and its menu are the window's, from its description.
    auto *edit = window.findChild<QMenu *>(QStringLiteral("editMenu"));
    _action = window.findChild<QAction *>(QStringLiteral("undoLastRunAction"));
    Q_ASSERT(edit && _action);
    // The Trash may have been emptied since the run, or the command line
    // may have made or undone one.
    connect(edit, &QMenu::aboutToShow, this, &UndoLastRun::lookForRun);
    connect(_action, &QAction::triggered, this, &UndoLastRun::undoLastRunTriggered);
    // A run of an earlier start is still there to undo.
    lookForRun();
}

UndoLastRun::~UndoLastRun()
{
    // Reports are posted without waiting, so blocking the UI thread here cannot deadlock with
    // them.
    _worker.requestStop();
    _worker.wait();
}

void UndoLastRun::runStarted()
{
    _running = true;
}

void UndoLastRun::runFinished(const disk::RunRecord &record)
{
    _running = false;
    // The files are corrected all the same; the user is told that this run
    // is not the one Undo Last Run would undo.
    if (const std::error_code cause = record.error())
        _reports.logLine(runNotRecordedMessage(cause));
    lookForRun();
}

void UndoLastRun::lookForRun()
{
    // While a run or an undo goes on, its record is being written.
    if (_running || isWorking())
        return;
    std::string offered;
    std::error_code refused;
    for (const std::string &id : disk::runIds(refused)) {
        std::error_code unread;
        if (const auto record = disk::findRun(id, unread); record && disk::recordIsUndoable(*record)) {
            offered = id;
            break;
        }
        if (!refused)
            refused = unread;
    }
    _offered = std::move(offered);
    // A record, or the folder of records, refused by our own rule (others
    // may write it) would leave the action off without a word: the log
    // says why, once for each cause.
    if (refused.category() != disk::ownRefusalCategory())
        refused = {};
    if (refused && refused != _toldRefusal)
        _reports.logLine(undoEndMessage({disk::UndoRunStatus::Unreadable, refused, 0, 0, 0}));
    _toldRefusal = refused;
    emit offerChanged();
}

void UndoLastRun::undoLastRunTriggered()
{
    lookForRun();
    if (_running || isWorking() || _offered.empty())
        return;
    // Counted as the undo goes about it: a file whose original has left the
    // Trash, or that an earlier undo put back, is left alone, its .old too.
    // Of the backups, only those this run made go, and only while they are
    // as it left them, on every file system (on FAT, by size and time).
    const auto record = disk::findRun(_offered);
    const disk::UndoState state = record ? disk::undoStateOf(*record) : disk::UndoState{};
    const int files = int(state.undoable);
    const int backups = int(state.undoableBackups);
    auto *box = new QMessageBox(QMessageBox::Question, tr("Undo Last Run"),
                                tr("Put back the files of the last run as they were? Files to put back: %1.")
                                    .arg(files),
                                QMessageBox::Cancel, &_window);
    box->setInformativeText(
        backups > 0 ? tr("The corrected files go to the Trash. Backup copies (.old) the run made, to be deleted: "
                         "%1; any of them changed since the run is kept.")
                          .arg(backups)
                    : tr("The corrected files go to the Trash. The run made no backup copies (.old), so none is "
                         "deleted."));
    box->setObjectName(QStringLiteral("undoConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *undo = box->addButton(tr("Undo"), QMessageBox::AcceptRole);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box, undo] {
        if (box->clickedButton() == undo)
            start();
    });
    box->open();
}

void UndoLastRun::start()
{
    const auto record = disk::findRun(_offered);
    if (_running || isWorking() || !record)
        return;
    _undoing = true;
    _worker.start(_offered, record->entries.size());
    emit undoStarted();
}

void UndoLastRun::finished(const disk::UndoRunResult &result)
{
    // The status bar said the run's summary; now it says the undo's.
    if (_reports.summary)
        _reports.summary(tr("Undo: %n file(s) put back, ", nullptr, int(result.restored))
                         + tr("%n left as they were.", nullptr, int(result.leftAlone)));
    _worker.wait();
    _undoing = false;
    emit undoFinished();
    lookForRun();
}

} // namespace x3f
