#include "batch/option_errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

namespace x3f {

namespace {

// "--bogus" for "--bogus" or "--bogus=1", "-bogus" where single dashes take
// words; a name of one letter not found so was one letter of "-qx".
QString asTyped(const QString &name, const QStringList &arguments)
{
    for (const QString &dashes : {QStringLiteral("--"), QStringLiteral("-")}) {
        const QString option = dashes + name;
        for (qsizetype i = 1; i < arguments.size() && arguments[i] != QStringLiteral("--"); ++i)
            if (arguments[i] == option || arguments[i].startsWith(option + QLatin1Char('=')))
                return option;
    }
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

QString optionErrorText(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty())
        return parser.errorText();
    QStringList typed;
    for (const QString &name : unknown)
        typed.append(asTyped(name, arguments));
    // Qt's own texts, so that its catalogue gives them in the user's
    // language; the context is not a literal, so that they stay out of
    // this program's catalogues.
    static constexpr char qtParser[] = "QCommandLineParser";
    if (typed.size() == 1)
        return QCoreApplication::translate(qtParser, "Unknown option '%1'.").arg(typed.front());
    return QCoreApplication::translate(qtParser, "Unknown options: %1.").arg(typed.join(QStringLiteral(", ")));
}

} // namespace x3f
