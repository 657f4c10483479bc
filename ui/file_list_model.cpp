#include "file_list_model.h"

#include "path_order.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace x3f {

FileListModel::FileListModel(QStringList &paths, QObject *parent) : QAbstractTableModel(parent), _paths(paths)
{
    _keys.reserve(_paths.size());
    for (const QString &path : _paths)
        _keys.append(pathOrderKey(path));
    _sorted = std::is_sorted(_keys.cbegin(), _keys.cend());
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

int FileListModel::rowOf(const QString &path) const
{
    return rowOfKey(pathOrderKey(path));
}

int FileListModel::rowOfKey(const QString &key) const
{
    if (_sorted) {
        const auto found = std::lower_bound(_keys.cbegin(), _keys.cend(), key);
        return found != _keys.cend() && *found == key ? static_cast<int>(found - _keys.cbegin()) : -1;
    }
    return static_cast<int>(_keys.indexOf(key));
}

void FileListModel::appendPath(const QString &path)
{
    QString key = pathOrderKey(path);
    const int row = static_cast<int>(_paths.size());
    beginInsertRows({}, row, row);
    if (_sorted && !_keys.isEmpty() && key < _keys.constLast())
        _sorted = false;
    _paths.append(path);
    _keys.append(std::move(key));
    endInsertRows();
}

void FileListModel::removePathAt(int row)
{
    beginRemoveRows({}, row, row);
    _paths.removeAt(row);
    _keys.removeAt(row);
    endRemoveRows();
}

int FileListModel::insertSorted(const QString &path)
{
    QString key = pathOrderKey(path);
    if (const int existing = rowOfKey(key); existing >= 0)
        removePathAt(existing);
    if (!_sorted)
        sortByKeys();
    // After any equal entry, as a stable sort of the list with the path
    // appended would put it.
    const int row = static_cast<int>(std::upper_bound(_keys.cbegin(), _keys.cend(), key) - _keys.cbegin());
    beginInsertRows({}, row, row);
    _paths.insert(row, path);
    _keys.insert(row, std::move(key));
    endInsertRows();
    return row;
}

void FileListModel::sortByKeys()
{
    std::vector<int> order(static_cast<std::size_t>(_paths.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return _keys.at(a) < _keys.at(b); });
    _sorted = true;
    if (std::is_sorted(order.begin(), order.end()))
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    QStringList sortedPaths;
    QStringList sortedKeys;
    sortedPaths.reserve(_paths.size());
    sortedKeys.reserve(_keys.size());
    for (std::size_t newRow = 0; newRow < order.size(); ++newRow) {
        newRowOf[static_cast<std::size_t>(order[newRow])] = static_cast<int>(newRow);
        sortedPaths.append(_paths.at(order[newRow]));
        sortedKeys.append(_keys.at(order[newRow]));
    }
    _paths = std::move(sortedPaths);
    _keys = std::move(sortedKeys);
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
    _keys.clear();
    _keys.reserve(_paths.size());
    for (const QString &path : _paths)
        _keys.append(pathOrderKey(path));
    _sorted = std::is_sorted(_keys.cbegin(), _keys.cend());
    endResetModel();
}

} // namespace x3f
