#pragma once

#include "core/converter.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <vector>

namespace x3f {

// Shows the window's file list, which its owner keeps; every edit of the
// list goes through here so that the views hear of it.
//
// A path's identity is its exact text: two spellings of one name are two
// files. Beside each path the model keeps the form pathLess compares first
// (its NFC form), and a set of the listed paths, so that finding a path
// costs a lookup or a binary search rather than a walk through the rows.
// Adding many paths at once is one insertion of rows and at most one
// reordering, whatever their number, so that the views' bookkeeping is paid
// once and not per path.
//
// Beside each path, what a read-only look at the file found, once it has
// been looked at: the TIME value and the Exif date, and what a run would do.
class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PathColumn, TimeColumn, ExifDateColumn, StatusColumn, ColumnCount };

    FileListModel(QStringList &paths, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The row of exactly `path`; -1 when it is not listed.
    int rowOf(const QString &path) const;

    void removePathAt(int row);
    // Removes the listed ones among `paths`, each run of neighbouring rows
    // as one removal, so that taking away every row is one edit.
    void removePaths(const QStringList &paths);
    // Adds the paths not listed yet and puts the whole list in pathLess
    // order; a list not in that order yet (paths appended from the open
    // dialog) is sorted with them. Selections and other persistent indexes
    // follow their paths.
    void insertSorted(const QStringList &paths);
    // Puts `paths` at the end in the order given, as if each in turn were
    // taken out of the list, if there, and appended: a path given twice
    // goes where it was given last. Persistent indexes follow their paths.
    void moveToEnd(const QStringList &paths);
    void replacePaths(const QStringList &paths);

    // What was found in listed files; paths no longer listed are passed
    // over. A path keeps it for as long as it stays listed.
    void setInspections(const std::vector<std::pair<QString, ConversionOutcome>> &found);
    // What became of a listed file that a run treated and left on the
    // list: the row says why it could not be corrected, until the file is
    // looked at again.
    void setRunOutcome(const QString &path, const ConversionOutcome &outcome);
    bool isInspected(const QString &path) const { return _inspections.contains(path); }
    // Whether the last look at `path`, or the run, found that it cannot be
    // corrected for a fault of the file or of its access.
    bool hasFailed(const QString &path) const
    {
        const auto look = _inspections.constFind(path);
        return look != _inspections.cend() && toInt(look->found.result) >= 400;
    }

private:
    QVariant statusData(const QString &path, int column, int role) const;
    bool rowLess(int a, int b) const;
    bool isSorted() const;
    // One insertion of rows at the end, for paths not listed and distinct.
    void appendRows(const QStringList &paths);
    // Row `order[i]` becomes row i, in one layout change.
    void reorder(const std::vector<int> &order);

    QStringList &_paths;
    // _keys[row] is the NFC form of _paths[row].
    QStringList _keys;
    QSet<QString> _listed;
    struct Look {
        ConversionOutcome found;
        bool byRun = false; // the outcome of a run rather than a look
    };
    QHash<QString, Look> _inspections;
    // Whether the rows are in pathLess order.
    bool _sorted = true;
};

} // namespace x3f
