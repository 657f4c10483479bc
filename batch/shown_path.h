#pragma once

#include <QByteArrayView>
#include <QString>

#include <string>

namespace x3f {

// A path as the output shows it: one line, and the same bytes back when the
// escapes are undone. Bytes that are not UTF-8 and control characters
// (a line feed could print a line that looks like the program's own) become
// \xNN, or \n, \r, \t; a backslash becomes \\ so that no name reads as an
// escape it is not.
QString shownPath(QByteArrayView bytes);
QString shownPath(const QString &path);
QString shownPath(const std::string &path);

} // namespace x3f
