#include "batch/option_errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

namespace x3f {

QString optionErrorText(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty())
        return parser.errorText();
    // The parser takes a name of one letter from a single dash ("-x", or
    // one letter of "-qx") and any longer one from two.
    QStringList typed;
    for (const QString &name : unknown)
        typed.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    // Qt's own texts, so that its catalogue gives them in the user's
    // language; the context is not a literal, so that they stay out of
    // this program's catalogues.
    static constexpr char qtParser[] = "QCommandLineParser";
    if (typed.size() == 1)
        return QCoreApplication::translate(qtParser, "Unknown option '%1'.").arg(typed.front());
    return QCoreApplication::translate(qtParser, "Unknown options: %1.").arg(typed.join(QStringLiteral(", ")));
}

} // namespace x3f
