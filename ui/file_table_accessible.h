#pragma once

class QAccessibleInterface;
class QTableView;

namespace x3f {

// The file table as a screen reader sees it, in place of Qt's own
// interface for tables, which (in Qt 6.4) offers on every cell a Toggle
// action that a screen reader's user cannot tell from one that works,
// reports the current cell focused after the focus has left the table, and
// says nothing when rows leave it. Here the children are laid out as Qt's
// are, so that the view's own focus and selection events name the right
// cell: the corner first, then a row of column headers, then each row with
// its (hidden) row header first. Cells follow their files as rows move,
// and a cell whose row left is announced gone (ObjectDestroyed, which the
// desktop's bridge tells as a child removed) and forgotten.
QAccessibleInterface *fileTableAccessible(QTableView *view);

} // namespace x3f
