#include "ui/keyboard_splitter.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>


namespace x3f {

KeyboardSplitter::KeyboardSplitter(QWidget *parent) : QSplitter(parent) {}

std::pair<int, int> KeyboardSplitter::handleRange(const QSplitterHandle *handle) const
{
    int least = 0;
    int most = 0;
    getRange(indexOf(const_cast<QSplitterHandle *>(handle)), &least, &most);
    return {least, most};
}

QSplitterHandle *KeyboardSplitter::createHandle()
{
    return new KeyboardSplitterHandle(orientation(), this);
}

KeyboardSplitterHandle::KeyboardSplitterHandle(Qt::Orientation orientation, QSplitter *parent)
    : QSplitterHandle(orientation, parent)
{
    // Tab, not a click, gives it the focus: dragging it leaves the focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
}

int KeyboardSplitterHandle::position() const
{
    return orientation() == Qt::Vertical ? y() : x();
}

int KeyboardSplitterHandle::minimumPosition() const
{
    return static_cast<const KeyboardSplitter *>(splitter())->handleRange(this).first;
}

int KeyboardSplitterHandle::maximumPosition() const
{
    return static_cast<const KeyboardSplitter *>(splitter())->handleRange(this).second;
}

int KeyboardSplitterHandle::step() const
{
    return fontMetrics().lineSpacing();
}

void KeyboardSplitterHandle::moveTo(int to)
{
    const int before = position();
    moveSplitter(closestLegalPosition(to));
    if (position() != before && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, position());
        QAccessible::updateAccessibility(&event);
    }
}

void KeyboardSplitterHandle::keyPressEvent(QKeyEvent *event)
{
    const bool vertical = orientation() == Qt::Vertical;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        if ((event->key() == Qt::Key_Up) != vertical)
            break;
        moveTo(position() - step());
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if ((event->key() == Qt::Key_Down) != vertical)
            break;
        moveTo(position() + step());
        return;
    case Qt::Key_PageUp:
        moveTo(position() - 10 * step());
        return;
    case Qt::Key_PageDown:
        moveTo(position() + 10 * step());
        return;
    case Qt::Key_Home:
        moveTo(minimumPosition());
        return;
    case Qt::Key_End:
        moveTo(maximumPosition());
        return;
    default:
        break;
    }
    QSplitterHandle::keyPressEvent(event);
}

void KeyboardSplitterHandle::paintEvent(QPaintEvent *event)
{
    QSplitterHandle::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        painter.fillRect(rect(), palette().highlight());
    }
}

void KeyboardSplitterHandle::focusInEvent(QFocusEvent *event)
{
    QSplitterHandle::focusInEvent(event);
    update();
}

void KeyboardSplitterHandle::focusOutEvent(QFocusEvent *event)
{
    QSplitterHandle::focusOutEvent(event);
    update();
}

} // namespace x3f
