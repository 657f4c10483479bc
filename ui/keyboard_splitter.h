#pragma once

#include <QSplitter>
#include <QSplitterHandle>

#include <utility>

namespace x3f {

// A splitter whose handles Tab reaches and the arrow keys move, a line at
// a time (Page Up and Page Down, ten lines; Home and End, as far as the
// panes allow): without them, only a mouse could give the log more room.
// A handle with the focus is drawn in the highlight colour.
class KeyboardSplitter final : public QSplitter {
    Q_OBJECT
public:
    explicit KeyboardSplitter(QWidget *parent = nullptr);

    // How far `handle` can go either way, from the splitter's top (or
    // left) edge.
    std::pair<int, int> handleRange(const QSplitterHandle *handle) const;

protected:
    QSplitterHandle *createHandle() override;
};

class KeyboardSplitterHandle final : public QSplitterHandle {
    Q_OBJECT
public:
    KeyboardSplitterHandle(Qt::Orientation orientation, QSplitter *parent);

    // Where the handle is, from the splitter's top (or left) edge, and how
    // far the panes let it go either way.
    int position() const;
    int minimumPosition() const;
    int maximumPosition() const;
    // How far one press of an arrow key moves it.
    int step() const;
    // Moves the handle as near `to` as the panes allow.
    void moveTo(int to);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace x3f
