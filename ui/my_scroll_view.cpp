#include "ui/my_scroll_view.h"

#include "ui/main_window_controller.h"
#include "batch/path_order.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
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
    if (std::any_of(names.begin(), names.end(), hasX3FExtension))
        return Qt::CopyAction;
    // A card's folder, say. Only the names that are not X3F files are
    // looked up, and only until a folder is found.
    const auto isFolder = [](const QString &name) { return QFileInfo(name).isDir(); };
    return std::any_of(names.begin(), names.end(), isFolder) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool MyScrollView::performDragOperation(const QMimeData *mime)
{
    if (runInProgress() || !_mainWindowController)
        return false;
    // The names alone decide for X3F files: a drop can bring thousands of
    // them, from a slow network share, and nothing here waits on the disk.
    // The other names may be folders, walked in the background.
    QStringList x3fFiles;
    QStringList others;
    for (const QString &name : droppedFileNames(mime))
        (hasX3FExtension(name) ? x3fFiles : others).append(name);
    // One edit of the table for the whole drop.
    if (!x3fFiles.isEmpty())
        _mainWindowController->addFilePaths(x3fFiles);
    if (!others.isEmpty())
        _mainWindowController->addFolders(others);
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

void MyScrollView::answerDragEnter(QDragEnterEvent *event)
{
    _enteredAnswer = draggingEntered(event->mimeData());
    // The source is told no, and drops nothing: the log says why, once for
    // the drag, however often it crosses the window.
    if (runInProgress() && event->mimeData() != _refusalLogged && !droppedFileNames(event->mimeData()).isEmpty()) {
        _refusalLogged = event->mimeData();
        _mainWindowController->addLog(
            tr("Not added, as a run is in progress: the files dragged onto the window. Drop them again once the run "
               "is over."));
    }
    answer(event, _enteredAnswer);
    setDropHighlighted(event->isAccepted());
}

void MyScrollView::answerDragMove(QDragMoveEvent *event)
{
    answer(event, _enteredAnswer);
}

void MyScrollView::answerDrop(QDropEvent *event)
{
    setDropHighlighted(false);
    if (copyOffered(event) && performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MyScrollView::dragEnded()
{
    setDropHighlighted(false);
}

void MyScrollView::dragEnterEvent(QDragEnterEvent *event)
{
    answerDragEnter(event);
}

void MyScrollView::dragMoveEvent(QDragMoveEvent *event)
{
    // QAbstractItemView would ignore the move over rows that take no drops,
    // so it must hear the answer given on entry again.
    answerDragMove(event);
}

void MyScrollView::dragLeaveEvent(QDragLeaveEvent *event)
{
    dragEnded();
    QTableView::dragLeaveEvent(event);
}

void MyScrollView::dropEvent(QDropEvent *event)
{
    answerDrop(event);
}

void MyScrollView::setDropHighlighted(bool on)
{
    if (_dropHighlighted == on)
        return;
    _dropHighlighted = on;
    viewport()->update();
}

QString MyScrollView::placeholderText()
{
    return tr("Drop X3F files or folders here");
}

void MyScrollView::setBusyText(const QString &text)
{
    if (_busyText == text)
        return;
    _busyText = text;
    viewport()->update();
}

void MyScrollView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const bool empty = !model() || model()->rowCount() == 0;
    if (!empty && !_dropHighlighted)
        return;
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    if (empty) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(area.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         _busyText.isEmpty() ? placeholderText() : _busyText);
    }
    if (_dropHighlighted) {
        // The highlight colour, as a frame and a light wash over the rows.
        QColor wash = palette().color(QPalette::Highlight);
        painter.setPen(QPen(wash, 3));
        wash.setAlpha(40);
        painter.setBrush(wash);
        painter.drawRect(area.adjusted(1, 1, -2, -2));
    }
}

} // namespace x3f
