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
// significant, no locale, with canonically equivalent spellings side by
// side. Two such spellings (a name typed as precomposed "é" and one stored
// as "e" and a combining accent) are two names on Linux, so neither stands
// for the other; their code units put them in a fixed order.
bool pathLess(const QString &a, const QString &b);
// pathLess for callers that keep each path's pathOrderKey rather than
// normalise at every comparison.
bool pathLess(const QString &keyA, const QString &a, const QString &keyB, const QString &b);
// The form that pathLess compares first (NFC).
QString pathOrderKey(const QString &path);

// `paths` in pathLess order, each exact path once.
QStringList sortedUniquePaths(const QStringList &paths);

// The bytes that name `path` on disk. nullopt when the name was not valid in
// the file system's encoding and its text (with U+FFFD in place of the bad
// bytes) would name another file, or none.
std::optional<std::string> nativePath(const QString &path);

} // namespace x3f
