#include "ui/my_scroll_view.h"

#include "ui/main_window_controller.h"
#include "batch/path_order.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>

namespace x3f {

namespace {

// Some file managers name the machine in a file URL, as file://localhost/
// or file://hostname/. Qt makes "//hostname/path" of it, which here is
// another path; a file on another machine is not a file here at all.
bool isOnThisMachine(const QUrl &url)
{
    const QString host = url.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList droppedFileNames(const QMimeData *data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    for (QUrl url : data->urls()) {
        if (url.isLocalFile() && isOnThisMachine(url)) {
            url.setHost({});
            names.append(url.toLocalFile());
        }
    }
    return names;
}

QStringList x3fFilesAmong(const QStringList &names)
{
    QStringList files;
    for (const QString &name : names) {
        const QFileInfo file(name);
        if (hasX3FExtension(name) && !file.isDir())
            files.append(QDir::cleanPath(file.absoluteFilePath()));
    }
    return files;
}

MyScrollView::MyScrollView(QWidget *parent) : QTableView(parent)
{
    // Drops only: the rows are not dragged anywhere, and dropped files are
    // handled here rather than by the model.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

void MyScrollView::setMainWindowController(MainWindowController *controller)
{
    _mainWindowController = controller;
}

bool MyScrollView::runInProgress() const
{
    return _mainWindowController && _mainWindowController->isConvThreadWorking();
}

Qt::DropAction MyScrollView::draggingEntered(const QMimeData *mime) const
{
    if (runInProgress())
        return Qt::IgnoreAction;
    // A drag without local files (text, a web link) is not for this view.
    const QStringList names = droppedFileNames(mime);
    if (names.isEmpty())
        return Qt::IgnoreAction;
    return std::any_of(names.begin(), names.end(), hasX3FExtension) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool MyScrollView::performDragOperation(const QMimeData *mime)
{
    if (runInProgress() || !_mainWindowController)
        return false;
    // The names alone decide: a drop can bring thousands of files, from a
    // slow network share, and nothing here waits on the disk.
    QStringList x3fFiles = droppedFileNames(mime);
    x3fFiles.removeIf([](const QString &name) { return !hasX3FExtension(name); });
    // One edit of the table for the whole drop.
    if (!x3fFiles.isEmpty())
        _mainWindowController->addFilePaths(x3fFiles);
    return true;
}

namespace {

// A file dropped here is always copied into the list, never moved. A
// source that does not offer a copy is refused: Qt would answer it the
// proposed move instead, and a file manager told "move" deletes the files.
bool copyOffered(const QDropEvent *event)
{
    return event->possibleActions().testFlag(Qt::CopyAction);
}

void answer(QDragMoveEvent *event, Qt::DropAction action)
{
    if (action == Qt::CopyAction && copyOffered(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace

void MyScrollView::dragEnterEvent(QDragEnterEvent *event)
{
    _enteredAnswer = draggingEntered(event->mimeData());
    answer(event, _enteredAnswer);
}

void MyScrollView::dragMoveEvent(QDragMoveEvent *event)
{
    // QAbstractItemView would ignore the move over rows that take no drops,
    // so it must hear the answer given on entry again.
    answer(event, _enteredAnswer);
}

void MyScrollView::dropEvent(QDropEvent *event)
{
    if (copyOffered(event) && performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace x3f
