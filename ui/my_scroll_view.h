#pragma once

#include <QStringList>
#include <QTableView>

class QMimeData;

namespace x3f {

class MainWindowController;

// The file table, and the drop target for files dragged onto it from the
// desktop or a file manager. A QTableView is its own scroll area, so the
// table and the drop target are one widget.
class MyScrollView final : public QTableView {
    Q_OBJECT
public:
    explicit MyScrollView(QWidget *parent = nullptr);

    // Not owned; the controller outlives its table.
    void setMainWindowController(MainWindowController *controller);

    // The answer to a drag arriving with `mime`: Qt::CopyAction or
    // Qt::IgnoreAction.
    Qt::DropAction draggingEntered(const QMimeData *mime) const;
    // Adds the X3F files among `mime`'s; false when the drop is refused.
    bool performDragOperation(const QMimeData *mime);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool runInProgress() const;

    MainWindowController *_mainWindowController = nullptr;
    // Decided when the drag enters and kept while it moves.
    Qt::DropAction _enteredAnswer = Qt::IgnoreAction;
};

// The local files a drag carries, in the drag's order; URLs of other kinds,
// and files of other machines, are not files the program can open.
QStringList droppedFileNames(const QMimeData *data);

// The files named on the command line that pass the X3F test, in their
// order, made absolute (against the current folder) and tidied of "." and
// "//". Folders are left out, whatever their names.
QStringList x3fFilesAmong(const QStringList &names);

} // namespace x3f
