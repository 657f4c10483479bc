#pragma once

#include <QString>
#include <QStringList>

namespace x3f {

// The X3F test for a path: the text after the last full stop of the last
// component, upper-cased, is "X3F".
bool hasX3FExtension(const QString &path);

// The order of the file list: plain character codes, letter case
// significant, no locale. Canonically equivalent paths (a name typed as
// precomposed "é" and one stored as "e" and a combining accent) compare
// equal, so the same file never appears twice.
bool pathLess(const QString &a, const QString &b);
bool samePath(const QString &a, const QString &b);

// `paths` in that order, each once; of equivalent spellings the first is
// kept, as it is the one that names the file on disk.
QStringList sortedUniquePaths(const QStringList &paths);

} // namespace x3f
