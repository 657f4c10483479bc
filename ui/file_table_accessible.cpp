#include "ui/file_table_accessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include <vector>

namespace x3f {
namespace {

class FileTableAccessible;

// One child of the table: the corner, a column's header, a row's header or
// a cell. A cell keeps its model index persistent, so that it stays the
// same file's as rows are added, moved or taken away.
class TablePart final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    enum Kind { Corner, ColumnHeader, RowHeader, Cell };

    TablePart(QTableView *view, Kind kind, int section, const QModelIndex &index = {})
        : _view(view), _kind(kind), _section(section), _index(index)
    {
    }

    Kind kind() const { return _kind; }
    // The row and column the part stands at now, -1 for the headers' own
    // row and column; an invalid row for a cell whose row is gone.
    int row() const { return _kind == Cell ? _index.row() : _kind == RowHeader ? _section : -1; }
    int column() const { return _kind == Cell ? _index.column() : _kind == ColumnHeader ? _section : -1; }
    // Whether the part still stands for something in the table.
    bool stands() const;
    // Set while its going is told, when its row is already gone.
    void setLeaving() { _leaving = true; }

    // QAccessibleInterface
    bool isValid() const override { return _view && (_leaving || stands()); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface && _kind == Cell
                   ? static_cast<QAccessibleTableCellInterface *>(this)
                   : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return _view && _view->selectionModel()->isSelected(_index); }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return _index.column(); }
    int rowIndex() const override { return _index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<QTableView> _view;
    Kind _kind;
    int _section;
    QPersistentModelIndex _index;
    bool _leaving = false;
};

class FileTableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit FileTableAccessible(QTableView *view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~FileTableAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(_parts))
            QAccessible::deleteAccessibleInterface(id);
    }

    QTableView *view() const { return static_cast<QTableView *>(widget()); }
    int columns() const { return view()->model() ? view()->model()->columnCount() : 0; }
    int rows() const { return view()->model() ? view()->model()->rowCount() : 0; }
    // Where the part at `row`, `column` (-1 for the headers) is among the
    // children, as QTableView counts them in its events.
    int childIndex(int row, int column) const { return (row + 1) * (columns() + 1) + column + 1; }

    // QAccessibleInterface
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = view()->selectionMode() == QAbstractItemView::ExtendedSelection;
        state.extSelectable = state.multiSelectable;
        return state;
    }
    int childCount() const override { return view()->model() ? (rows() + 1) * (columns() + 1) : 0; }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *part = dynamic_cast<const TablePart *>(child);
        if (!part || !part->stands() || part->parent() != this)
            return -1;
        return childIndex(part->row(), part->column());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(childIndex(index.row(), index.column())) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(childIndex(current.row(), current.column()))
                                                        : nullptr;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rows() || column < 0 || column >= columns())
            return nullptr;
        return child(childIndex(row, column));
    }
    QString columnDescription(int column) const override
    {
        return view()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    int selectedCellCount() const override { return int(selection().selectedIndexes().size()); }
    int selectedColumnCount() const override { return int(selection().selectedColumns().size()); }
    int selectedRowCount() const override { return int(selection().selectedRows().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (const QModelIndex &index : selection().selectedIndexes())
            cells.append(child(childIndex(index.row(), index.column())));
        return cells;
    }
    QList<int> selectedColumns() const override
    {
        QList<int> selected;
        for (const QModelIndex &index : selection().selectedColumns())
            selected.append(index.column());
        return selected;
    }
    QList<int> selectedRows() const override
    {
        QList<int> selected;
        for (const QModelIndex &index : selection().selectedRows())
            selected.append(index.row());
        return selected;
    }
    bool isColumnSelected(int column) const override { return selection().isColumnSelected(column, {}); }
    bool isRowSelected(int row) const override { return selection().isRowSelected(row, {}); }
    // The table selects whole rows.
    bool selectRow(int row) override { return changeRow(row, QItemSelectionModel::Select); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override { return changeRow(row, QItemSelectionModel::Deselect); }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override { placeParts(); }

private:
    QItemSelectionModel &selection() const { return *view()->selectionModel(); }
    bool changeRow(int row, QItemSelectionModel::SelectionFlag change)
    {
        if (row < 0 || row >= rows())
            return false;
        selection().select(view()->model()->index(row, 0), change | QItemSelectionModel::Rows);
        return true;
    }
    // Files each part where it stands now; the parts of rows that left are
    // told gone and forgotten.
    void placeParts() const;

    // The parts made so far, by their child index when last placed.
    mutable QHash<int, QAccessible::Id> _parts;
};

QAccessibleInterface *FileTableAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    const auto at = [this](QAccessible::Id id) { return static_cast<TablePart *>(QAccessible::accessibleInterface(id)); };
    auto found = _parts.constFind(index);
    if (found != _parts.cend()) {
        const TablePart *part = at(*found);
        if (part && part->stands() && childIndex(part->row(), part->column()) == index)
            return at(*found);
        // The rows moved since, without an event (none is sent while no
        // screen reader listens).
        placeParts();
        found = _parts.constFind(index);
        if (found != _parts.cend())
            return at(*found);
    }
    const int width = columns() + 1;
    const int row = index / width - 1;
    const int column = index % width - 1;
    TablePart *part = nullptr;
    if (row < 0)
        part = new TablePart(view(), column < 0 ? TablePart::Corner : TablePart::ColumnHeader, column);
    else if (column < 0)
        part = new TablePart(view(), TablePart::RowHeader, row);
    else
        part = new TablePart(view(), TablePart::Cell, 0, view()->model()->index(row, column));
    _parts.insert(index, QAccessible::registerAccessibleInterface(part));
    return part;
}

void FileTableAccessible::placeParts() const
{
    QHash<int, QAccessible::Id> placed;
    std::vector<QAccessible::Id> gone;
    for (const QAccessible::Id id : std::as_const(_parts)) {
        auto *part = static_cast<TablePart *>(QAccessible::accessibleInterface(id));
        if (!part)
            continue;
        const int index = childIndex(part->row(), part->column());
        if (part->stands() && !placed.contains(index))
            placed.insert(index, id);
        else
            gone.push_back(id);
    }
    _parts.swap(placed);
    for (const QAccessible::Id id : gone) {
        auto *part = static_cast<TablePart *>(QAccessible::accessibleInterface(id));
        part->setLeaving();
        QAccessibleEvent event(part, QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&event);
        QAccessible::deleteAccessibleInterface(id);
    }
}

bool TablePart::stands() const
{
    if (!_view || !_view->model())
        return false;
    switch (_kind) {
    case Corner:
        return true;
    case ColumnHeader:
        return _section < _view->model()->columnCount();
    case RowHeader:
        return _section < _view->model()->rowCount();
    case Cell:
        return _index.isValid();
    }
    return false;
}

QWindow *TablePart::window() const
{
    const QAccessibleInterface *table = parent();
    return table ? table->window() : nullptr;
}

QString TablePart::text(QAccessible::Text t) const
{
    if (!stands())
        return {};
    switch (_kind) {
    case Corner:
        return {};
    case ColumnHeader:
    case RowHeader:
        return t == QAccessible::Name ? _view->model()
                                            ->headerData(_section, _kind == ColumnHeader ? Qt::Horizontal : Qt::Vertical)
                                            .toString()
                                      : QString();
    case Cell:
        break;
    }
    const QString shown = _index.data(Qt::DisplayRole).toString();
    if (t == QAccessible::Name)
        return shown;
    // What the cell's tooltip adds to it: the whole status, the TIME value.
    if (t == QAccessible::Description) {
        const QString tip = _index.data(Qt::ToolTipRole).toString();
        return tip == shown ? QString() : tip;
    }
    return {};
}

QRect TablePart::rect() const
{
    if (!stands() || !_view->isVisible())
        return {};
    switch (_kind) {
    case Corner:
        return {};
    case ColumnHeader: {
        const QHeaderView &header = *_view->horizontalHeader();
        const QRect section(header.sectionViewportPosition(_section), 0, header.sectionSize(_section), header.height());
        return section.translated(header.viewport()->mapToGlobal(QPoint(0, 0)));
    }
    case RowHeader: {
        const QHeaderView &header = *_view->verticalHeader();
        const QRect section(0, header.sectionViewportPosition(_section), header.width(), header.sectionSize(_section));
        return section.translated(header.viewport()->mapToGlobal(QPoint(0, 0)));
    }
    case Cell:
        break;
    }
    return _view->visualRect(_index).translated(_view->viewport()->mapToGlobal(QPoint(0, 0)));
}

QAccessible::Role TablePart::role() const
{
    switch (_kind) {
    case Corner:
        return QAccessible::Pane;
    case ColumnHeader:
        return QAccessible::ColumnHeader;
    case RowHeader:
        return QAccessible::RowHeader;
    case Cell:
        break;
    }
    return QAccessible::Cell;
}

QAccessible::State TablePart::state() const
{
    QAccessible::State state;
    if (!stands()) {
        state.invisible = true;
        return state;
    }
    switch (_kind) {
    case Corner:
        state.invisible = true;
        return state;
    case ColumnHeader:
        state.invisible = _view->horizontalHeader()->isHidden();
        return state;
    case RowHeader:
        state.invisible = _view->verticalHeader()->isHidden();
        return state;
    case Cell:
        break;
    }
    const QItemSelectionModel &selection = *_view->selectionModel();
    state.selectable = true;
    state.focusable = true;
    state.multiSelectable = _view->selectionMode() == QAbstractItemView::ExtendedSelection;
    state.extSelectable = state.multiSelectable;
    state.selected = selection.isSelected(_index);
    // The current cell is focused only while the table has the focus.
    state.focused = _view->hasFocus() && selection.currentIndex() == _index;
    state.invisible = !_view->isVisible() || !_view->viewport()->rect().intersects(_view->visualRect(_index));
    return state;
}

QList<QAccessibleInterface *> TablePart::columnHeaderCells() const
{
    const QAccessibleInterface *table = parent();
    if (!table || !stands())
        return {};
    const auto *files = static_cast<const FileTableAccessible *>(table);
    return {files->child(files->childIndex(-1, _index.column()))};
}

} // namespace

QAccessibleInterface *fileTableAccessible(QTableView *view)
{
    return new FileTableAccessible(view);
}

} // namespace x3f
