#include "ui/window_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace x3f {

void describeWindowArguments(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QCoreApplication::translate(
        "x3f::WindowArguments",
        "Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QCoreApplication::translate("x3f::WindowArguments", "An X3F file to put on the list."),
                                 QStringLiteral("[FILE...]"));
}

} // namespace x3f
