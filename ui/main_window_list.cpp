// The file list's edits: what adds paths to it (the open dialogs, drops,
// folders walked, another start of the program), what takes them off, and
// the selection they keep.

#include "ui/main_window_controller.h"

#include "ui/file_list_model.h"
#include "batch/cause_text.h"
#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/path_order.h"
#include "batch/shown_path.h"
#include "ui_mainwindow.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <utility>

namespace x3f {

namespace {
// The folder that one of the open dialogs was last accepted in.
constexpr char addFolderKey[] = "AddDialog/folder";
} // namespace

QStringList MainWindowController::selectedPaths() const
{
    QModelIndexList rows = ui->filenameTableView->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    paths.reserve(rows.size());
    for (const QModelIndex &row : std::as_const(rows))
        paths.append(_pathArray.at(row.row()));
    return paths;
}

void MainWindowController::selectPaths(const QStringList &paths)
{
    QItemSelectionModel &selection = *ui->filenameTableView->selectionModel();
    QItemSelection rows;
    int first = -1;
    for (const QString &path : paths) {
        if (const int row = _model->rowOf(path); row >= 0) {
            rows.select(_model->index(row, 0), _model->index(row, _model->columnCount() - 1));
            first = first < 0 ? row : std::min(first, row);
        }
    }
    if (first < 0)
        return;
    selection.setCurrentIndex(_model->index(first, 0), QItemSelectionModel::NoUpdate);
    selection.select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindowController::selectPath(const QString &path)
{
    selectPaths({path});
}

void MainWindowController::addFilePath(const QString &path)
{
    addFilePaths({path});
}

void MainWindowController::addFilePaths(const QStringList &paths)
{
    resetProgressDisplay();
    const QStringList selected = selectedPaths();
    _model->insertSorted(paths);
    _inspector.inspect(paths);
    watchFoldersOf(paths);
    if (!selected.isEmpty())
        selectPaths(selected);
    _changeOffered = !_pathArray.isEmpty();
    updateActions();
}

void MainWindowController::addFolders(const QStringList &names)
{
    if (isConvThreadWorking())
        return;
    _folderWalks.start(names, this, [this](const FileSelection &found) { foldersWalked(found, false); });
    walkStarted();
}

void MainWindowController::addNamedPaths(const QStringList &names)
{
    QStringList files;
    QStringList others;
    for (const QString &name : names)
        (hasX3FExtension(name) ? files : others).append(name);
    if (const QStringList x3fFiles = x3fFilesAmong(files); !x3fFiles.isEmpty())
        addFilePaths(x3fFiles);
    if (!others.isEmpty())
        addFolders(others);
}

void MainWindowController::namesFromAnotherStart(const QStringList &names)
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    if (names.isEmpty())
        return;
    if (isConvThreadWorking()) {
        addLog(tr("Not added, as a run is in progress: what was opened with the program meanwhile (%n name(s)). "
                  "Open it again once the run is over.",
                  nullptr, int(names.size())));
        return;
    }
    addNamedPaths(names);
}

void MainWindowController::foldersWalked(const FileSelection &found, bool atEnd)
{
    // The last walk's end takes its line away.
    showWalkProgress();
    if (!isWalkingFolders())
        statusBar()->clearMessage();
    // The run would not be able to open these by their names.
    // Each with a line of why, as a treated file's failure has.
    for (const FileSelection::Unreadable &file : found.unreadable) {
        addLog(fileMessage(shownPath(file.path), MessageCatalogue::text(keys::FileX3F_CANNOT_READ)));
        ConversionOutcome outcome;
        outcome.result = ConversionResult::NotReadable;
        outcome.cause = file.cause;
        if (const QString message = outcomeMessage(shownPath(file.path), outcome); !message.isEmpty())
            addLog(message);
    }
    if (found.paths.isEmpty()) {
        updateActions();
        return;
    }
    _walked.addAll(found.walked);
    if (atEnd) {
        _model->moveToEnd(found.paths);
        _inspector.inspect(found.paths);
        watchFoldersOf(found.paths);
        resetProgressDisplay();
        _changeOffered = true;
        updateActions();
    } else {
        addFilePaths(found.paths);
    }
}

void MainWindowController::removePaths(const QStringList &paths)
{
    QItemSelectionModel *selection = ui->filenameTableView->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && paths.contains(_pathArray.at(current.row())))
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    _model->removePaths(paths);
    _inspector.forget(paths);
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
    _inspector.forget({path});
}

void MainWindowController::setPathArray(const QStringList &paths)
{
    _model->replacePaths(paths);
    _inspector.forgetAll();
    _inspector.inspect(_pathArray);
    if (const QStringList watched = _listedFolders.directories(); !watched.isEmpty())
        _listedFolders.removePaths(watched);
    watchFoldersOf(_pathArray);
    // A reset clears the selection without a selectionChanged signal.
    filenameTableViewSelectChanged();
}

void MainWindowController::addButtonPushed()
{
    openPanel(tr("Add X3F Files"), QFileDialog::ExistingFiles,
              [this](int result, const QStringList &chosen) { openPanelDidEnd(result, chosen); });
}

void MainWindowController::addFolderActionTriggered()
{
    openPanel(tr("Add the X3F Files of a Folder"), QFileDialog::Directory, [this](int result, const QStringList &chosen) {
        if (result != QDialog::Accepted || isConvThreadWorking())
            return;
        // Like files chosen in the open dialog, the folder's go to the end.
        _folderWalks.start(chosen, this, [this](const FileSelection &found) { foldersWalked(found, true); });
        walkStarted();
    });
}

void MainWindowController::openPanel(const QString &title, QFileDialog::FileMode mode,
                                     std::function<void(int, const QStringList &)> ended)
{
    ui->filenameTableView->clearSelection();
    // In the folder that one of the dialogs was last accepted in.
    auto *panel = new QFileDialog(this, title, QSettings().value(QLatin1String(addFolderKey)).toString());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(mode);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog matches the pattern in any letter case, as .X3F, .x3f
    // and .X3f all occur; a native one might not.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (mode == QFileDialog::Directory)
        panel->setOption(QFileDialog::ShowDirsOnly);
    else
        panel->setNameFilter(tr("X3F files (*.X3F)"));
    connect(panel, &QFileDialog::finished, this, [panel, ended = std::move(ended)](int result) {
        if (result == QDialog::Accepted)
            QSettings().setValue(QLatin1String(addFolderKey), panel->directory().absolutePath());
        ended(result, panel->selectedFiles());
    });
    panel->open();
}

void MainWindowController::openPanelDidEnd(int returnCode, const QStringList &chosenPaths)
{
    if (returnCode == QDialog::Accepted) {
        // A name typed into the dialog is not held to its filter.
        QStringList x3fFiles;
        std::copy_if(chosenPaths.cbegin(), chosenPaths.cend(), std::back_inserter(x3fFiles), hasX3FExtension);
        _model->moveToEnd(x3fFiles);
        _inspector.inspect(x3fFiles);
        watchFoldersOf(x3fFiles);
        resetProgressDisplay();
    }
    _changeOffered = !_pathArray.isEmpty();
    updateActions();
}

void MainWindowController::removeButtonPushed()
{
    const QStringList selected = selectedPaths();
    if (!selected.isEmpty()) {
        const int row = _model->rowOf(selected.first());
        _removingRows = true;
        removePaths(selected);
        _removingRows = false;
        // The path after the first one removed is selected, so that Remove
        // pressed again goes on down the list.
        if (!_pathArray.isEmpty())
            selectPath(_pathArray.at(std::min(row, static_cast<int>(_pathArray.size()) - 1)));
    }
    // A disabled button gives the focus on to the next control, the backup
    // box, which a second Space would then clear.
    if (_pathArray.isEmpty() && ui->removeButton->hasFocus())
        ui->filenameTableView->setFocus(Qt::OtherFocusReason);
    _removeOffered = !_pathArray.isEmpty();
    _changeOffered = !_pathArray.isEmpty();
    updateActions();
}

void MainWindowController::clearListActionTriggered()
{
    if (ui->removeButton->hasFocus())
        ui->filenameTableView->setFocus(Qt::OtherFocusReason);
    setPathArray({});
    _changeOffered = false;
    updateActions();
}

void MainWindowController::filenameTableViewSelectChanged()
{
    if (_removingRows)
        return;
    _removeOffered = ui->filenameTableView->selectionModel()->hasSelection();
    updateActions();
}

void MainWindowController::showSelectedDetails()
{
    const QItemSelectionModel &selection = *ui->filenameTableView->selectionModel();
    int row = selection.currentIndex().row();
    if (row < 0 || !selection.isRowSelected(row, {})) {
        const QModelIndexList rows = selection.selectedRows();
        row = rows.isEmpty() ? -1 : std::min_element(rows.cbegin(), rows.cend())->row();
    }
    if (row >= _pathArray.size())
        row = -1;
    showPreview(row);
    QLabel &details = *ui->selectionDetails;
    if (row < 0) {
        details.clear();
        details.setAccessibleName(QString());
        return;
    }
    const QString path = shownPath(_pathArray.at(row));
    const QString status = _model->index(row, FileListModel::StatusColumn).data(Qt::ToolTipRole).toString();
    details.setAccessibleName(path + QLatin1Char('\n') + status);
    // A long path may break after any of its slashes, so that its file
    // name is never cut off.
    QString breakable = path;
    breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    details.setText(breakable + QLatin1Char('\n') + status);
}

void MainWindowController::showPreview(int row)
{
    QLabel &image = *ui->previewImage;
    if (row < 0) {
        _previewPath.clear();
        image.setText(tr("Select a file to see its preview."));
        ui->previewText->clear();
        return;
    }
    const QString &path = _pathArray.at(row);
    const auto cell = [&](int column, int role) { return _model->index(row, column).data(role).toString(); };
    const QString status = cell(FileListModel::StatusColumn, Qt::ToolTipRole);
    ui->previewText->setText(tr("TIME: %1\nExif date: %2\n%3")
                                 .arg(cell(FileListModel::TimeColumn, Qt::DisplayRole),
                                      cell(FileListModel::ExifDateColumn, Qt::DisplayRole), status));
    if (_model->hasFailed(path)) {
        // Read again should the file come right.
        _previewPath.clear();
        image.setText(status);
        return;
    }
    if (path == _previewPath)
        return;
    _previewPath = path;
    image.setText(tr("Reading the preview…"));
    _inspector.preview(path, previewBox * image.devicePixelRatio());
}

void MainWindowController::previewRead(const QString &path, const PreviewReading &reading)
{
    if (path != _previewPath)
        return;
    if (reading.image.isNull()) {
        ui->previewImage->setText(reading.why);
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(reading.image);
    pixmap.setDevicePixelRatio(ui->previewImage->devicePixelRatio());
    ui->previewImage->setPixmap(pixmap);
}

void MainWindowController::filenameTableViewMenuRequested(const QPoint &at)
{
    MyScrollView &table = *ui->filenameTableView;
    const QModelIndex index = table.indexAt(at);
    if (!index.isValid())
        return;
    // As in a file manager: a click on a row outside the selection selects
    // that row alone.
    if (!table.selectionModel()->isRowSelected(index.row(), {}))
        selectPath(_pathArray.at(index.row()));
    const QString path = _pathArray.at(index.row());
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Remove"), ui->removeButton, &QPushButton::click);
    menu->addAction(tr("Open Containing Folder"), this, [this, path] { openContainingFolder(path); });
    menu->popup(table.viewport()->mapToGlobal(at));
}

void MainWindowController::openContainingFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace x3f
