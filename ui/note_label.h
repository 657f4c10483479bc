#pragma once

#include <QLabel>
#include <QList>

namespace x3f {

// A label of rich text whose links are reached with Tab, as buttons are:
// Tab lands on its first link (Shift+Tab on its last), Return follows it,
// and Tab past the last link goes on to the next control. A plain QLabel
// takes a Tab of its own before it shows a link.
class NoteLabel final : public QLabel {
    Q_OBJECT
public:
    struct Link {
        QString href;
        QString text;
    };

    explicit NoteLabel(QWidget *parent = nullptr);

    // The links in the text, in reading order.
    QList<Link> links() const;
    // The one among links() that the keyboard is on; -1 for none.
    int focusedLink() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // A screen reader hears of the link that the focus moved to.
    void tellFocusedLink();
};

} // namespace x3f
