/*
 * Serves a list of file paths as a four-column table and turns what was found in each file into
 * the words of its row. The paths live in a list the caller owns, while sort keys, a lookup set,
 * findings and a sorted flag are kept here and change together with it. Additions go through
 * appendRows, and where the order must change, a permutation of row numbers is built and handed to
 * reorder. Findings arrive separately, by path, and are matched to a row through rowOf, whose
 * method of search depends on the sorted flag.
 */
#include "ui/file_list_model.h"

#include "batch/cause_text.h"
#include "batch/conversion_worker.h"
#include "batch/message_catalogue.h"
#include "batch/path_order.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

namespace x3f {

FileListModel::FileListModel(QStringList &paths, QObject *parent) : QAbstractTableModel(parent), _paths(paths)
{
    // The list may already hold paths, so the keys, the set and the sorted flag are built from it
    // here, before a row is asked for.
    replacePaths(QStringList(_paths));
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_paths.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    // Past this check the row number can index _paths directly; an index of another model, out of
    // range or with a parent gets an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &path = _paths.at(index.row());
    if (index.column() != PathColumn)
        return statusData(path, index.column(), role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the row itself may show the path shortened
        return path;
    default:
        return {};
    }
}

QVariant FileListModel::statusData(const QString &path, int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // No entry means the file has not been looked at yet: the status column says so and the date
    // columns stay blank, while a dash there means looked at and not found.
    const auto found = _inspections.constFind(path);
    if (found == _inspections.cend())
        return column == StatusColumn ? tr("Checking…") : QString();
    const ConversionOutcome &inspection = found->found;
    const bool hasTime = !inspection.currentValue.empty();
    const double time = leadingNumber(inspection.currentValue);
    switch (column) {
    case TimeColumn:
        // The tooltip gives the value as it stands in the file, the cell the same value as a date.
        if (role == Qt::ToolTipRole)
            return hasTime ? tr("TIME %1").arg(QString::fromStdString(inspection.currentValue)) : QString();
        return hasTime ? utcDateText(time) : QStringLiteral("—");
    case ExifDateColumn:
        // Also for a file its folder keeps from being corrected: the date
        // was read all the same.
        if (inspection.patch)
            return utcDateText(inspection.patch->newTime);
        // Equal, so the TIME value is the Exif date.
        if (inspection.result == ConversionResult::AlreadyCorrect)
            return utcDateText(time);
        return QStringLiteral("—");
    default:
        break;
    }
    switch (inspection.result) {
    case ConversionResult::Corrected:
        return tr("Will be corrected");
    case ConversionResult::AlreadyCorrect:
        return tr("Already right");
    default:
        break;
    }
    // Why, in words; else the result's own text, which follows a path.
    const QString cause = causeText(inspection.cause);
    // Asked before the failures below, so that a file it holds for gets this wording and is not
    // called unreadable.
    if (hasNoTimeToCorrect(inspection))
        return tr("Nothing to correct: %1").arg(cause);
    if (inspection.result == ConversionResult::NoUsableExifDate)
        return cause.isEmpty() ? tr("No usable Exif date") : tr("No usable Exif date: %1").arg(cause);
    // A file that reads well but that the run could not write back.
    const bool unwritable = inspection.result == ConversionResult::NotWritable ||
                            inspection.result == ConversionResult::BackupOrTrashFailed ||
                            inspection.result == ConversionResult::WriteFailed;
    // A phrase without a subject, which is why the texts below that use it put "the file" in
    // front.
    const QString resultText = MessageCatalogue::text(reactionTo(inspection.result).keys.front());
    // Comes before the test for unwritable files: the same result is a forecast after a look, but
    // something that has happened after a run.
    if (found->byRun)
        return cause.isEmpty() ? tr("Could not be corrected: the file %1").arg(resultText)
                               : tr("Could not be corrected: %1").arg(cause);
    if (unwritable)
        return cause.isEmpty() ? tr("Cannot be corrected: the file %1").arg(resultText)
                               : tr("Cannot be corrected: %1").arg(cause);
    if (!cause.isEmpty())
        return tr("Cannot be read: %1").arg(cause);
    return tr("Cannot be read: the file %1").arg(resultText);
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PathColumn:
        return tr("File");
    case TimeColumn:
        return tr("TIME now");
    case ExifDateColumn:
        return tr("Exif date");
    case StatusColumn:
        return tr("Status");
    default:
        return {};
    }
}

void FileListModel::setInspections(const std::vector<std::pair<QString, ConversionOutcome>> &found)
{
    for (const auto &[path, inspection] : found) {
        const int row = rowOf(path);
        if (row < 0)
            continue;
        _inspections.insert(path, {inspection, false});
        // The range relies on the date and status columns standing side by side in the enum; the
        // path column has not changed.
        emit dataChanged(index(row, TimeColumn), index(row, StatusColumn), {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

// Replaces what an earlier look found; the next setInspections for the path replaces this in turn
// and clears the run mark.
void FileListModel::setRunOutcome(const QString &path, const ConversionOutcome &outcome)
{
    const int row = rowOf(path);
    if (row < 0)
        return;
    _inspections.insert(path, {outcome, true});
    emit dataChanged(index(row, TimeColumn), index(row, StatusColumn), {Qt::DisplayRole, Qt::ToolTipRole});
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool FileListModel::rowLess(int a, int b) const
{
    return pathLess(_keys.at(a), _paths.at(a), _keys.at(b), _paths.at(b));
}

// Neighbours must be strictly in order, so a path standing twice counts as unsorted and rowOf then
// walks the list.
bool FileListModel::isSorted() const
{
    for (int row = 1; row < rowCount(); ++row) {
        if (!rowLess(row - 1, row))
            return false;
    }
    return true;
}

int FileListModel::rowOf(const QString &path) const
{
    // The set answers for unlisted paths first. The binary search below depends on that: it
    // returns the first row not less than the path, without checking that it is the path.
    if (!_listed.contains(path))
        return -1;
    if (!_sorted)
        return static_cast<int>(_paths.indexOf(path));
    const QString key = pathOrderKey(path);
    // Over the paths themselves, each with its key beside it in _keys: the
    // ranges algorithms over a row count are beyond clang 14.
    const auto first = std::partition_point(_paths.cbegin(), _paths.cend(), [&](const QString &listed) {
        // The row is worked out from the element's address, so the search must run over the list's
        // own storage, by const access that does not detach it.
        return pathLess(_keys.at(&listed - _paths.constData()), listed, key, path);
    });
    return static_cast<int>(first - _paths.cbegin());
}

void FileListModel::removePathAt(int row)
{
    beginRemoveRows({}, row, row);
    // The set and the findings are cleared while the row still holds the path, which is their key.
    // Taking a row out cannot disturb the order, so _sorted stays as it is.
    _listed.remove(_paths.at(row));
    _inspections.remove(_paths.at(row));
    _paths.removeAt(row);
    _keys.removeAt(row);
    endRemoveRows();
}

void FileListModel::removePaths(const QStringList &paths)
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString &path : paths) {
        if (const int row = rowOf(path); row >= 0)
            rows.push_back(row);
    }
    // All rows were looked up before the first removal, while their numbers still held. A path
    // given twice yields its row twice, hence the unique.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, so that the rows still to go keep their numbers.
    for (auto last = rows.rbegin(); last != rows.rend();) {
        // Walking backwards, last is the highest row of a run and first moves down to its lowest.
        // Rows 2, 3, 4 and 7 go as 7 to 7, then 2 to 4.
        auto first = last;
        while (std::next(first) != rows.rend() && *std::next(first) == *first - 1)
            ++first;
        beginRemoveRows({}, *first, *last);
        for (int row = *first; row <= *last; ++row) {
            _listed.remove(_paths.at(row));
            _inspections.remove(_paths.at(row));
        }
        _paths.remove(*first, *last - *first + 1);
        _keys.remove(*first, *last - *first + 1);
        endRemoveRows();
        last = std::next(first);
    }
}

void FileListModel::appendRows(const QStringList &paths)
{
    // With no paths the last row would come before the first, a range beginInsertRows does not
    // accept.
    if (paths.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    _paths.reserve(first + paths.size());
    _keys.reserve(first + paths.size());
    for (const QString &path : paths) {
        _paths.append(path);
        _keys.append(pathOrderKey(path));
        _listed.insert(path);
    }
    endInsertRows();
    // Only the seam and the new rows need comparing: with 3 rows and 2 added, rows 3 and 4 are
    // each held against the row above. Row 0 has none, hence the max. Once the flag is false,
    // appending does not set it again.
    for (int row = std::max(first, 1); _sorted && row < rowCount(); ++row)
        _sorted = rowLess(row - 1, row);
}

void FileListModel::insertSorted(const QStringList &paths)
{
    QStringList added;
    QSet<QString> seen;
    for (const QString &path : paths) {
        // appendRows does not check for duplicates, so both listed paths and repeats within the
        // call are dropped here.
        if (!_listed.contains(path) && !seen.contains(path)) {
            seen.insert(path);
            added.append(path);
        }
    }
    appendRows(added);
    if (_sorted)
        return;
    // Row numbers are sorted rather than the strings, as reorder needs to know where each row came
    // from to carry persistent indexes along.
    std::vector<int> order(static_cast<std::size_t>(rowCount()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return rowLess(a, b); });
    reorder(order);
    _sorted = true;
}

void FileListModel::moveToEnd(const QStringList &paths)
{
    // The last time each path is given is where it ends up.
    QStringList moved;
    QSet<QString> seen;
    // Read from the back, the first sighting of a path is its last mention: a, b, a becomes b, a.
    for (auto path = paths.crbegin(); path != paths.crend(); ++path) {
        if (!seen.contains(*path)) {
            seen.insert(*path);
            moved.prepend(*path);
        }
    }
    QStringList added;
    for (const QString &path : std::as_const(moved)) {
        if (!_listed.contains(path))
            added.append(path);
    }
    // None of the paths was listed, so appending them is the whole move.
    if (added.size() == moved.size()) {
        appendRows(added);
        return;
    }

    const int before = rowCount();
    appendRows(added);
    // The rows not moved keep their order, then come the moved ones in the
    // order given, found by the rows they stand in now.
    QHash<QString, int> rowOfMoved;
    rowOfMoved.reserve(moved.size());
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(rowCount()));
    for (int row = 0; row < before; ++row) {
        if (seen.contains(_paths.at(row)))
            rowOfMoved.insert(_paths.at(row), row);
        else
            order.push_back(row);
    }
    int nextAdded = before;
    // Added paths were appended in this same order, so counting up from before finds their rows.
    // With a, b, c listed and b, d moved, d lands in row 3 and the order is 0, 2, 1, 3, which
    // gives a, c, b, d. The -1 tells a path that is not there from one in row 0.
    for (const QString &path : std::as_const(moved))
        order.push_back(rowOfMoved.value(path, -1) >= 0 ? rowOfMoved.value(path) : nextAdded++);
    reorder(order);
    _sorted = isSorted();
}

void FileListModel::reorder(const std::vector<int> &order)
{
    // The order holds each row exactly once, so ascending means nothing moves and the views need
    // not hear of it.
    if (std::is_sorted(order.begin(), order.end()))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    QStringList paths;
    QStringList keys;
    paths.reserve(_paths.size());
    keys.reserve(_keys.size());
    for (std::size_t newRow = 0; newRow < order.size(); ++newRow) {
        // The inverse of order, for going from an old row to its new one: order 2, 0, 1 sends old
        // row 0 to row 1, 1 to 2 and 2 to 0.
        newRowOf[static_cast<std::size_t>(order[newRow])] = static_cast<int>(newRow);
        paths.append(std::move(_paths[order[newRow]]));
        keys.append(std::move(_keys[order[newRow]]));
    }
    _paths = std::move(paths);
    _keys = std::move(keys);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
    // The two lists pair up by position. This has to happen between the two layout signals, or
    // selections would stay on the row number instead of following the path.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::replacePaths(const QStringList &paths)
{
    beginResetModel();
    _paths = paths;
    _keys.clear();
    _keys.reserve(_paths.size());
    for (const QString &path : std::as_const(_paths))
        _keys.append(pathOrderKey(path));
    _listed = QSet<QString>(_paths.cbegin(), _paths.cend());
    // Needs the new set from the line above. Paths that stay listed keep their findings and do not
    // fall back to being checked.
    _inspections.removeIf([this](const auto &entry) { return !_listed.contains(entry.key()); });
    _sorted = isSorted();
    endResetModel();
}

} // namespace x3f
