#pragma once

#include <QString>

namespace x3f {

// The columns that `text` takes on a terminal: two for a wide character (a
// kanji, a kana), none for a combining one, one for the others. Told by
// the C library's UTF-8 tables whatever the user's locale, since the
// program writes UTF-8 in any.
qsizetype columnsOf(const QString &text);

// `text` with line feeds put in so that no line takes more than `columns`:
// at a space, which the line feed replaces, or, in Japanese, between two
// characters when either is wide (not before a closing mark such as "。",
// nor after an opening one). Its own line feeds stay. A word wider than
// `columns` stays whole.
QString wrapToColumns(const QString &text, qsizetype columns);

} // namespace x3f
