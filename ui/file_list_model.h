#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

namespace x3f {

// Shows the window's file list, which its owner keeps; every edit of the
// list goes through here so that the views hear of it.
class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    FileListModel(QStringList &paths, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void appendPath(const QString &path);
    void removePathAt(int row);
    // A stable sort; selections and other persistent indexes follow their rows.
    void sortPaths(const std::function<bool(const QString &, const QString &)> &less);
    void replacePaths(const QStringList &paths);

private:
    QStringList &_paths;
};

} // namespace x3f
