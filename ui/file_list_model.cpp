#include "file_list_model.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace x3f {

FileListModel::FileListModel(QStringList &paths, QObject *parent) : QAbstractTableModel(parent), _paths(paths)
{
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_paths.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the row itself may show the path shortened
        return _paths.at(index.row());
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return tr("File");
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void FileListModel::appendPath(const QString &path)
{
    const int row = static_cast<int>(_paths.size());
    beginInsertRows({}, row, row);
    _paths.append(path);
    endInsertRows();
}

void FileListModel::removePathAt(int row)
{
    beginRemoveRows({}, row, row);
    _paths.removeAt(row);
    endRemoveRows();
}

void FileListModel::sortPaths(const std::function<bool(const QString &, const QString &)> &less)
{
    std::vector<int> order(static_cast<std::size_t>(_paths.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(_paths.at(a), _paths.at(b)); });
    if (std::is_sorted(order.begin(), order.end()))
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    QStringList sorted;
    sorted.reserve(_paths.size());
    for (std::size_t newRow = 0; newRow < order.size(); ++newRow) {
        newRowOf[static_cast<std::size_t>(order[newRow])] = static_cast<int>(newRow);
        sorted.append(_paths.at(order[newRow]));
    }
    _paths = sorted;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::replacePaths(const QStringList &paths)
{
    beginResetModel();
    _paths = paths;
    endResetModel();
}

} // namespace x3f
