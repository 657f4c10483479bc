#include "ui/window_arguments.h"

#include "batch/columns.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace x3f {

namespace {

// The texts of Qt's help options, which Qt's own catalogue lacks in some
// languages (Japanese): marked here, they are translated in the window's.
[[maybe_unused]] constexpr const char *qtHelpTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
};

} // namespace

void describeWindowArguments(QCommandLineParser &parser)
{
    // Qt leaves the description as it is, and wraps the others at 79
    // characters, which Japanese fills twice over: each is broken into lines
    // that fit a terminal's 80 columns instead, which Qt keeps.
    parser.setApplicationDescription(wrapToColumns(
        QCoreApplication::translate(
            "x3f::WindowArguments",
            "Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview."),
        79));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's layout: two spaces, the names' column (the longest names and a
    // space), a space, the description. The help options' own descriptions
    // fit in both of the window's languages.
    qsizetype namesWidth = 0;
    for (const QCommandLineOption &option : {help, version}) {
        QStringList names;
        for (const QString &name : option.names())
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        namesWidth = std::max(namesWidth, names.join(QStringLiteral(", ")).size());
    }
    const qsizetype columns = 79 - (2 + std::min<qsizetype>(50, namesWidth + 1) + 1);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        wrapToColumns(QCoreApplication::translate("x3f::WindowArguments",
                                                  "An X3F file, or a folder of them, to put on the list."),
                      columns),
        QStringLiteral("[FILE...]"));
}

QStringList absoluteNames(const QStringList &names)
{
    QStringList absolute;
    absolute.reserve(names.size());
    // Works on the text of the path, so links stay unresolved; order and duplicates are kept. In
    // /data, "./in//a.X3F" becomes "/data/in/a.X3F".
    for (const QString &name : names)
        absolute.append(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
    return absolute;
}

} // namespace x3f
