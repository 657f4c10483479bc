#include "path_order.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace x3f {

namespace {

QString canonicalForm(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C);
}

} // namespace

bool hasX3FExtension(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1).toUpper() == QLatin1String("X3F");
}

bool pathLess(const QString &a, const QString &b)
{
    return canonicalForm(a) < canonicalForm(b);
}

bool samePath(const QString &a, const QString &b)
{
    return canonicalForm(a) == canonicalForm(b);
}

QStringList sortedUniquePaths(const QStringList &paths)
{
    // Each path is normalised once rather than at every comparison.
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(static_cast<std::size_t>(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        keyed.emplace_back(canonicalForm(paths[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i].first == keyed[i - 1].first)
            continue;
        sorted.append(paths[keyed[i].second]);
    }
    return sorted;
}

} // namespace x3f
