/*
 * Gives paths a fixed order that does not depend on the locale, tests their extension and converts
 * them back to the bytes on disk.
 */
#include "batch/path_order.h"

#include <QFile>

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
    // The folders are cut off first so that their full stops do not count: "a.x3f/b" leaves "b",
    // which has none.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1).toUpper() == QLatin1String("X3F");
}

bool pathLess(const QString &keyA, const QString &a, const QString &keyB, const QString &b)
{
    if (const int order = keyA.compare(keyB); order != 0)
        return order < 0;
    // With equal keys the raw text decides, so only identical paths tie and exact duplicates end
    // up side by side, as std::unique needs.
    return a < b;
}

bool pathLess(const QString &a, const QString &b)
{
    return pathLess(pathOrderKey(a), a, pathOrderKey(b), b);
}

QStringList sortedUniquePaths(const QStringList &paths)
{
    // Each path is normalised once rather than at every comparison.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString &path : paths)
        keyed.emplace_back(pathOrderKey(path), path);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto &x, const auto &y) { return pathLess(x.first, x.second, y.first, y.second); });
    // Compares the paths and not the keys: two spellings that share a key are two files, and both
    // stay.
    keyed.erase(std::unique(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.second == y.second; }),
                keyed.end());
    QStringList sorted;
    sorted.reserve(static_cast<qsizetype>(keyed.size()));
    for (auto &[key, path] : keyed)
        sorted.append(std::move(path));
    return sorted;
}

std::optional<std::string> nativePath(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // The round trip alone would accept U+FFFD, which is itself encodable, so a name holding it is
    // refused separately.
    if (path.contains(QChar::ReplacementCharacter) || QFile::decodeName(bytes) != path)
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace x3f
