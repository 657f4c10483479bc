#include "ui/path_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace x3f {

QString pathFitted(const QString &path, const QFontMetrics &metrics, int width)
{
    // The cell cuts a text wider than its room by any fraction of a pixel,
    // so the widths are counted with their fractions.
    const QFontMetricsF exact(metrics);
    if (exact.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString folder = path.left(slash + 1);
    const qreal room = width - exact.horizontalAdvance(name);
    // Too narrow even for a shortened folder: the name alone, cut at its
    // end by the cell like any text.
    const QString ellipsis = QStringLiteral("\u2026/");
    if (folder.isEmpty() || room < exact.horizontalAdvance(ellipsis))
        return folder.isEmpty() ? name : ellipsis + name;
    // The slash stays, so that the name reads as a name.
    const QChar separator = QLatin1Char('/');
    return exact.elidedText(folder.chopped(1), Qt::ElideMiddle, room - exact.horizontalAdvance(separator))
        + separator + name;
}

void PathDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem shown(option);
    initStyleOption(&shown, index);
    const QWidget *widget = shown.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The room the style leaves for the text, less its own margins.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget).width() - 2 * margin;
    shown.text = pathFitted(shown.text, shown.fontMetrics, room);
    shown.textElideMode = Qt::ElideRight;
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
}

} // namespace x3f
