#include "path_order.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace x3f {

QString pathOrderKey(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C);
}

bool hasX3FExtension(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1).toUpper() == QLatin1String("X3F");
}

bool pathLess(const QString &a, const QString &b)
{
    return pathOrderKey(a) < pathOrderKey(b);
}

bool samePath(const QString &a, const QString &b)
{
    return pathOrderKey(a) == pathOrderKey(b);
}

QStringList sortedUniquePaths(const QStringList &paths)
{
    // Each path is normalised once rather than at every comparison.
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(static_cast<std::size_t>(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        keyed.emplace_back(pathOrderKey(paths[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    QStringList sorted;
    sorted.reserve(paths.size());
    QSet<QString> seen;
    for (const auto &[key, index] : keyed) {
        const QString &path = paths[index];
        if (!seen.contains(path)) {
            seen.insert(path);
            sorted.append(path);
        }
    }
    return sorted;
}

std::optional<std::string> nativePath(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (path.contains(QChar::ReplacementCharacter) || QFile::decodeName(bytes) != path)
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace x3f
