/*
 * Sets up a parser for the window's command line, without parsing anything itself, and makes file
 * names absolute.
 */
#include "ui/window_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace x3f {

void describeWindowArguments(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QCoreApplication::translate(
        "x3f::WindowArguments",
        "Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QCoreApplication::translate("x3f::WindowArguments", "An X3F file, or a folder of them, to put on the list."),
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
