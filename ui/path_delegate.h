#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

namespace x3f {

// The text `path` shows in `width` pixels of `metrics`: the whole path when
// it fits; else its folder shortened in the middle, so that its start and
// the folder nearest the file stay, and the file's name whole, which is
// what tells one photo from the next.
QString pathFitted(const QString &path, const QFontMetrics &metrics, int width);

// Draws the path column's cells with pathFitted.
class PathDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace x3f
