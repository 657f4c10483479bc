#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace x3f {

// Shows the window's file list, which its owner keeps; every edit of the
// list goes through here so that the views hear of it.
//
// Beside each path the model keeps the form pathLess compares (its NFC
// form), so that finding a path or its sorted place costs a binary search
// rather than a normalisation per row and per comparison.
class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    FileListModel(QStringList &paths, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The first row whose path is canonically equivalent to `path`; -1 when
    // there is none.
    int rowOf(const QString &path) const;

    void appendPath(const QString &path);
    void removePathAt(int row);
    // Takes out the first entry equivalent to `path`, then inserts `path`
    // where pathLess puts it, after any equal entry. A list not in that
    // order yet (paths appended from the open dialog) is first sorted,
    // stably. Selections and other persistent indexes follow their rows.
    // Returns the new path's row.
    int insertSorted(const QString &path);
    void replacePaths(const QStringList &paths);

private:
    int rowOfKey(const QString &key) const;
    void sortByKeys();

    QStringList &_paths;
    // _keys[row] is the NFC form of _paths[row].
    QStringList _keys;
    // Whether _keys is in ascending order.
    bool _sorted = true;
};

} // namespace x3f
