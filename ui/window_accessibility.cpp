#include "ui/window_accessibility.h"

#include "ui/file_table_accessible.h"
#include "ui/my_scroll_view.h"

#include <QAccessibleWidget>
#include <QProgressBar>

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

QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("x3f::MyScrollView"))
        return fileTableAccessible(static_cast<MyScrollView *>(object));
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
