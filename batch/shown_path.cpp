/*
 * Walks a path's bytes one UTF-8 character at a time, copying what can be shown and escaping the
 * rest; the two string overloads only supply the bytes.
 */
#include "batch/shown_path.h"

#include <QFile>

#include <algorithm>

namespace x3f {

QString shownPath(QByteArrayView bytes)
{
    const auto escaped = [](QByteArrayView unit) {
        QString text;
        for (const char byte : unit)
            text += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
        return text;
    };
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte announces the length: 0xc3 gives 2. A stray continuation byte, below 0xc0,
        // gives 1 and fails the round trip below.
        const qsizetype length = lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // The limit keeps a sequence cut off by the end of the path inside the view.
        const QByteArrayView unit = bytes.sliced(i, std::min(length, bytes.size() - i));
        const QString character = QString::fromUtf8(unit);
        // An overlong form, a surrogate, a stray or missing continuation
        // byte: the decoder's replacement does not encode back to the unit.
        if (character.toUtf8() != unit) {
            // Only one byte is given up, so that a good character after it survives: e9 41 becomes
            // \xe9 and then A.
            shown += escaped(unit.first(1));
            ++i;
            continue;
        }
        // There is a first character, since the text has just encoded back to a unit of at least
        // one byte.
        const char32_t c = character.toUcs4().constFirst();
        if (c == U'\\')
            shown += QStringLiteral("\\\\");
        else if (c == U'\n')
            shown += QStringLiteral("\\n");
        else if (c == U'\r')
            shown += QStringLiteral("\\r");
        else if (c == U'\t')
            shown += QStringLiteral("\\t");
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            shown += escaped(unit);
        else
            shown += character;
        i += unit.size();
    }
    return shown;
}

QString shownPath(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return shownPath(QByteArrayView(bytes));
}

QString shownPath(const std::string &path)
{
    return shownPath(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())));
}

} // namespace x3f
