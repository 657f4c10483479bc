#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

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
// The form that pathLess and samePath compare (NFC), for callers that keep
// it rather than normalise at every comparison.
QString pathOrderKey(const QString &path);

// `paths` in that order, each exact path once. Equivalent spellings are
// kept, next to each other: on Linux they name two different files.
QStringList sortedUniquePaths(const QStringList &paths);

// The bytes that name `path` on disk. nullopt when the name was not valid in
// the file system's encoding and its text (with U+FFFD in place of the bad
// bytes) would name another file, or none.
std::optional<std::string> nativePath(const QString &path);

} // namespace x3f
