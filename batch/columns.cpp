#include "batch/columns.h"

#include <QStringList>

#include <cwchar>

#include <locale.h>

namespace x3f {

namespace {

int columnsOf(char32_t c)
{
    // C.UTF-8 is in every glibc since 2.35; the user's own locale may be
    // one that is not installed, whose characters have no width.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    const locale_t previous = utf8 ? ::uselocale(utf8) : locale_t(nullptr);
    const int columns = ::wcwidth(static_cast<wchar_t>(c));
    if (previous)
        ::uselocale(previous);
    return columns >= 0 ? columns : 1;
}

// Japanese lines do not start with a closing mark, nor end with an opening one.
bool closing(char32_t c)
{
    return QStringView(u"、。，．・：；？！）」』】〕〉》ー…").contains(QChar(static_cast<char16_t>(c)));
}

bool opening(char32_t c)
{
    return QStringView(u"（「『【〔〈《").contains(QChar(static_cast<char16_t>(c)));
}

} // namespace

qsizetype columnsOf(const QString &text)
{
    qsizetype columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += columnsOf(c);
    return columns;
}

QString wrapToColumns(const QString &text, qsizetype columns)
{
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        qsizetype width = 0;
        qsizetype breakAt = -1; // where in `line` the last chance to break is
        bool atSpace = false;   // and whether it is a space, which goes
        char32_t previous = 0;
        for (const char32_t c : paragraph.toUcs4()) {
            const int w = columnsOf(c);
            if (c == U' ') {
                if (width + 1 > columns) {
                    lines.append(line);
                    line.clear();
                    width = 0;
                    breakAt = -1;
                } else {
                    breakAt = line.size();
                    atSpace = true;
                    line += QLatin1Char(' ');
                    ++width;
                }
                previous = c;
                continue;
            }
            if (!line.isEmpty() && previous != U' ' && (w == 2 || columnsOf(previous) == 2) && !closing(c) &&
                !opening(previous)) {
                breakAt = line.size();
                atSpace = false;
            }
            if (width + w > columns && breakAt > 0) {
                lines.append(line.left(breakAt));
                line = line.mid(breakAt + (atSpace ? 1 : 0));
                width = columnsOf(line);
                breakAt = -1;
            }
            line += QString::fromUcs4(&c, 1);
            width += w;
            previous = c;
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace x3f
