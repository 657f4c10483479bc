#include "ui/window_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    for (const QString &name : names)
        absolute.append(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
    return absolute;
}

} // namespace x3f
