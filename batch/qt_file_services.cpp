#include "qt_file_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace x3f {

namespace {

QString fromNative(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Makes a rename in `folder` survive a power cut.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Qt names the Trash's files folder <trash>/files, where <trash> is the home
// Trash ($XDG_DATA_HOME/Trash) or a mount's .Trash-UID or .Trash/UID.
bool liesInTrash(const QString &pathInTrash)
{
    const QFileInfo entry(pathInTrash);
    const QDir filesFolder = entry.absoluteDir();
    if (filesFolder.dirName() != QLatin1String("files"))
        return false;
    QDir trash = filesFolder;
    if (!trash.cdUp())
        return false;
    const QString name = trash.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")))
        return true;
    return trash.cdUp() && trash.dirName() == QLatin1String(".Trash");
}

class QtPreparedReplacement final : public PreparedReplacement {
public:
    explicit QtPreparedReplacement(const QString &path) : _file(path) {}

    QSaveFile &file() { return _file; }

    bool commit() override
    {
        if (!_file.commit())
            return false;
        // The folder of the file itself, which is not the link's when the
        // path is a symbolic link.
        syncFolder(QFileInfo(QFileInfo(_file.fileName()).canonicalFilePath()).absolutePath());
        return true;
    }

private:
    QSaveFile _file;
};

} // namespace

bool QtFileServices::isReadable(const std::string &path)
{
    const QFileInfo info(fromNative(path));
    return info.isFile() && info.isReadable();
}

bool QtFileServices::isWritable(const std::string &path)
{
    return QFileInfo(fromNative(path)).isWritable();
}

bool QtFileServices::exists(const std::string &path)
{
    return QFileInfo::exists(fromNative(path));
}

std::vector<std::uint8_t> QtFileServices::readFile(const std::string &path)
{
    QFile file(fromNative(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
        const qint64 read = file.read(reinterpret_cast<char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        if (read != static_cast<qint64>(bytes.size()) || !file.atEnd())
            return {};
        return bytes;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

bool QtFileServices::copyFile(const std::string &source, const std::string &destination)
{
    // QFile::copy refuses an existing destination and copies through a
    // temporary file that it renames into place.
    return QFile::copy(fromNative(source), fromNative(destination));
}

bool QtFileServices::removeFile(const std::string &path)
{
    return QFile::remove(fromNative(path));
}

std::optional<TrashedFile> QtFileServices::moveToTrash(const std::string &path)
{
    // QSaveFile writes through a symbolic link to the file it names, so it
    // is that file that goes to the Trash; trashing the link would leave the
    // original bytes nowhere and the link's own path empty.
    const QFileInfo named(fromNative(path));
    const QString filePath = named.isSymLink() ? named.canonicalFilePath() : named.absoluteFilePath();
    if (filePath.isEmpty())
        return std::nullopt;
    // Without the data folder, Qt 6.4 "trashes" into ./files under the
    // working folder and reports success.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return std::nullopt;
    const auto present = [&] {
        const QFileInfo info(filePath);
        return info.exists() || info.isSymLink();
    };
    QString pathInTrash;
    if (!QFile::moveToTrash(filePath, &pathInTrash))
        return std::nullopt;
    if (!present() && liesInTrash(pathInTrash))
        return TrashedFile{QFile::encodeName(filePath).toStdString(), QFile::encodeName(pathInTrash).toStdString()};
    // Moved, but not into a Trash: put it back rather than lose track of it.
    if (!pathInTrash.isEmpty() && !present())
        QFile::rename(pathInTrash, filePath);
    return std::nullopt;
}

bool QtFileServices::restoreFromTrash(const TrashedFile &trashed)
{
    const QString inTrash = fromNative(trashed.pathInTrash);
    if (!QFile::rename(inTrash, fromNative(trashed.originalPath)))
        return false;
    // <trash>/files/NAME is described by <trash>/info/NAME.trashinfo.
    const QFileInfo entry(inTrash);
    QDir trash = entry.absoluteDir();
    if (trash.cdUp())
        QFile::remove(trash.filePath(QStringLiteral("info/%1.trashinfo").arg(entry.fileName())));
    return true;
}

std::unique_ptr<PreparedReplacement> QtFileServices::prepareReplacement(const std::string &path,
                                                                        std::span<const std::uint8_t> bytes)
{
    const QString target = fromNative(path);
    auto replacement = std::make_unique<QtPreparedReplacement>(target);
    QSaveFile &file = replacement->file();
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    const QFileInfo original(target);
    if (original.exists() && !file.setPermissions(original.permissions()))
        return nullptr;
    if (file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.flush())
        return nullptr;
    // On disk before the original leaves its path, so that the commit after
    // it is only a rename: the moment in which the path is empty is as short
    // as it can be, whatever ends the process.
    if (::fdatasync(file.handle()) != 0)
        return nullptr;
    return replacement;
}

} // namespace x3f
