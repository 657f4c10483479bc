#pragma once

#include <QLabel>

namespace x3f {

// A label of rich text whose links are reached with Tab, as buttons are:
// Tab lands on its first link (Shift+Tab on its last), Return follows it,
// and Tab past the last link goes on to the next control. A plain QLabel
// takes a Tab of its own before it shows a link.
class NoteLabel final : public QLabel {
    Q_OBJECT
public:
    explicit NoteLabel(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};

} // namespace x3f
