#include "display_check.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace x3f {

namespace {

// Qt's platforms that draw into memory, a framebuffer, a VNC client or a
// screen of their own rather than onto a window system's display.
constexpr std::array<const char *, 9> displayFreePlatforms{
    "offscreen", "minimal", "minimalegl", "vnc", "linuxfb", "eglfs", "directfb", "vkkhrdisplay", "bsdfb"};

bool isDisplayFree(QStringView platform)
{
    // Qt looks platform plugins up by name in any letter case.
    const QStringView name = platform.left(platform.indexOf(QLatin1Char(':'))).trimmed();
    for (const char *free : displayFreePlatforms) {
        if (name.compare(QLatin1String(free), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The option's name as Qt reads it: "--platform" is "-platform".
QString optionName(const QString &argument)
{
    return argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
}

} // namespace

bool platformNeedsNoDisplay(const QString &platformSetting)
{
    const QList<QStringView> platforms = QStringView(platformSetting).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QStringView platform : platforms) {
        if (isDisplayFree(platform))
            return true;
    }
    return false;
}

bool displayAvailable(const QProcessEnvironment &environment, const QStringList &arguments)
{
    // Empty counts as unset, for Qt as well as for the display libraries.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return true;
    QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString option = optionName(arguments.at(i));
        if (option == QLatin1String("-platform")) {
            platform = arguments.at(++i);
        } else if (option == QLatin1String("-display")) {
            // The X display named on the command line.
            if (!arguments.at(i + 1).isEmpty())
                return true;
            ++i;
        }
    }
    return platformNeedsNoDisplay(platform);
}

QString noDisplayMessage(const QString &program)
{
    QString cli = QStringLiteral("x3f-timefix-cli");
    // Started by its path (from the build folder, say): the command-line
    // program is beside it; started by its name: on the PATH like it.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo besideIt(QFileInfo(program).dir(), cli);
        if (besideIt.exists())
            cli = besideIt.filePath();
    }
    return QStringLiteral("x3f-timefix: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                          "use %1 instead.")
        .arg(cli);
}

} // namespace x3f
