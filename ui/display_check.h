#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace x3f {

// Whether an X server answers at `display` (":0", "host:1"), as Qt's xcb
// platform would connect to it.
bool xDisplayReachable(const QString &display);

// Whether the window has somewhere to go: the Qt platform chosen
// (QT_QPA_PLATFORM, or -platform on the command line, which wins) is one
// that needs no display, such as offscreen or vnc; or WAYLAND_DISPLAY is
// set; or the X display named by -display or DISPLAY answers. Without one,
// Qt would abort on its own with a message that does not say what to do.
// `arguments` are the program's, its name first; `reachable` asks an X
// display.
bool displayAvailable(const QProcessEnvironment &environment, const QStringList &arguments,
                      const std::function<bool(const QString &)> &reachable = xDisplayReachable);

// Whether the Qt platform setting `platformSetting` ("name", "name:options", or a list of
// those separated by ';' that Qt tries in turn) can run without a display:
// true when one of its platforms can.
bool platformNeedsNoDisplay(const QString &platformSetting);

// The one line that says why the window cannot start and what to use
// instead, in the window's language; `program` is the window's argv[0], so
// that the command-line program beside it is named by the path the user can
// run.
QString noDisplayMessage(const QString &program);

} // namespace x3f
