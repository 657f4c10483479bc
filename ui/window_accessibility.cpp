#include "ui/window_accessibility.h"

#include "ui/file_table_accessible.h"
#include "ui/keyboard_splitter.h"
#include "ui/my_scroll_view.h"
#include "ui/note_label.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QProgressBar>
#include <QTextDocument>

#include <mutex>

namespace x3f {
namespace {

// Qt's interface for a progress bar offers a value, and with it (through the
// desktop's bridge, which gives every object with a value Increase and
// Decrease) two actions that do nothing on a bar the user cannot set. The
// bar's value is its text instead, as its label beside it says it too.
class ProgressAccessible final : public QAccessibleWidget {
public:
    explicit ProgressAccessible(QProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<QProgressBar *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
    QStringList actionNames() const override { return {}; }
};

// A link in a note: a child of the note that a screen reader can land on
// and press, as it can the note's link with Tab and Return.
class NoteLink final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    NoteLink(NoteLabel *note, int link) : _note(note), _link(link) {}

    bool isValid() const override { return _note && _link < _note->links().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_note.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? _note->links().at(_link).text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Where in the note the link is drawn is the label's own business.
    QRect rect() const override { return parent() ? parent()->rect() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !isValid() || !_note->isVisible();
        state.focusable = true;
        state.linked = true;
        state.focused = isValid() && _note->focusedLink() == _link;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == pressAction())
            emit _note->linkActivated(_note->links().at(_link).href);
        else if (name == setFocusAction())
            _note->setFocus(Qt::TabFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<NoteLabel> _note;
    int _link;
};

// Qt tells a label's text, links and all, as one text with nothing to
// press; here each link is a child of its own.
class NoteAccessible final : public QAccessibleWidget {
public:
    explicit NoteAccessible(NoteLabel *note) : QAccessibleWidget(note, QAccessible::StaticText) {}
    ~NoteAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(_links))
            QAccessible::deleteAccessibleInterface(id);
    }

    NoteLabel *note() const { return static_cast<NoteLabel *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !note()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        QTextDocument document;
        document.setHtml(note()->text());
        return document.toPlainText();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
    int childCount() const override { return int(note()->links().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (_links.size() <= index)
            _links.append(QAccessible::registerAccessibleInterface(new NoteLink(note(), int(_links.size()))));
        return QAccessible::accessibleInterface(_links.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (qsizetype i = 0; i < _links.size(); ++i) {
            if (QAccessible::accessibleInterface(_links.at(i)) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        const int link = note()->focusedLink();
        return link >= 0 ? child(link) : nullptr;
    }
private:
    mutable QList<QAccessible::Id> _links;
};

// Qt tells a splitter's handle as a grip with nothing to do. Here it is a
// separator whose value is where it stands, which a screen reader can set
// (its Increase and Decrease move the handle a line), as the arrow keys do.
class SplitHandleAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SplitHandleAccessible(KeyboardSplitterHandle *handle) : QAccessibleWidget(handle, QAccessible::Separator) {}

    KeyboardSplitterHandle *handle() const { return static_cast<KeyboardSplitterHandle *>(widget()); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // A splitter keeps a hidden handle before its first pane, which
        // moves nothing.
        if (type == QAccessible::ValueInterface)
            return handle()->isHidden() ? nullptr : static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return handle()->position(); }
    void setCurrentValue(const QVariant &value) override { handle()->moveTo(value.toInt()); }
    QVariant maximumValue() const override { return handle()->maximumPosition(); }
    QVariant minimumValue() const override { return handle()->minimumPosition(); }
    QVariant minimumStepSize() const override { return handle()->step(); }
};

QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("x3f::MyScrollView"))
        return fileTableAccessible(static_cast<MyScrollView *>(object));
    if (className == QLatin1String("x3f::NoteLabel"))
        return new NoteAccessible(static_cast<NoteLabel *>(object));
    if (className == QLatin1String("x3f::KeyboardSplitterHandle"))
        return new SplitHandleAccessible(static_cast<KeyboardSplitterHandle *>(object));
    if (className == QLatin1String("QProgressBar"))
        return new ProgressAccessible(static_cast<QProgressBar *>(object));
    return nullptr;
}

} // namespace

void installWindowAccessibility()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(windowAccessible); });
}

} // namespace x3f
