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

    // The answer to a drag arriving with `mime`: Qt::CopyAction when it
    // brings an X3F file or a folder, else Qt::IgnoreAction.
    Qt::DropAction draggingEntered(const QMimeData *mime) const;
    // Adds the X3F files among `mime`'s, and those under its folders once
    // they are walked; false when the drop is refused.
    bool performDragOperation(const QMimeData *mime);

    // The same answers for drags over the rest of the window, which takes
    // files wherever they are dropped; the table shows that it will take
    // them.
    void answerDragEnter(QDragEnterEvent *event);
    void answerDragMove(QDragMoveEvent *event);
    void answerDrop(QDropEvent *event);
    void dragEnded();

    bool dropHighlighted() const { return _dropHighlighted; }
    // The text an empty list shows in its middle.
    static QString placeholderText();
    // What an empty list shows instead while folders are searched; none
    // when empty.
    void setBusyText(const QString &text);
    const QString &busyText() const { return _busyText; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool runInProgress() const;
    void setDropHighlighted(bool on);

    MainWindowController *_mainWindowController = nullptr;
    // Decided when the drag enters and kept while it moves.
    Qt::DropAction _enteredAnswer = Qt::IgnoreAction;
    bool _dropHighlighted = false;
    // The drag whose refusal during a run the log has said; only compared.
    const QMimeData *_refusalLogged = nullptr;
    QString _busyText;
};

// The local files a drag carries, in the drag's order; URLs of other kinds,
// and files of other machines, are not files the program can open.
QStringList droppedFileNames(const QMimeData *data);

// The files named on the command line that pass the X3F test, in their
// order, made absolute (against the current folder) and tidied of "." and
// "//". Folders are left out, whatever their names.
QStringList x3fFilesAmong(const QStringList &names);

} // namespace x3f
