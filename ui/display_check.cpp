#include "ui/display_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <memory>

#include <xcb/xcb.h>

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

bool xDisplayReachable(const QString &display)
{
    // The connection and its authorisation, as Qt makes them; refused,
    // xcb still returns a connection, in an error state.
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    // Kept open until the program ends: a server that resets when its last
    // client leaves (as Xvfb does) would refuse Qt's connection, made just
    // after this one closed.
    static std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> held(nullptr, xcb_disconnect);
    held.reset(connection);
    return true;
}

bool displayAvailable(const QProcessEnvironment &environment, const QStringList &arguments,
                      const std::function<bool(const QString &)> &reachable)
{
    QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // Empty counts as unset, for Qt as well as for the display libraries.
    QString xDisplay = environment.value(QStringLiteral("DISPLAY"));
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString option = optionName(arguments.at(i));
        if (option == QLatin1String("-platform"))
            platform = arguments.at(++i);
        else if (option == QLatin1String("-display"))
            xDisplay = arguments.at(++i);
    }
    if (platformNeedsNoDisplay(platform))
        return true;
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return true;
    // Set but not answering (a server gone, a session's stale variable),
    // Qt would abort just the same.
    return !xDisplay.isEmpty() && reachable(xDisplay);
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
    return QCoreApplication::translate("x3f::DisplayCheck",
                                       "x3f-timefix: no display to open the window on (none is set in DISPLAY "
                                       "or WAYLAND_DISPLAY, or it does not answer); use %1 instead.")
        .arg(cli);
}

} // namespace x3f
