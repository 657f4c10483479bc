#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace x3f {

// Whether the window has somewhere to go: DISPLAY or WAYLAND_DISPLAY is set,
// or the Qt platform chosen (QT_QPA_PLATFORM, or -platform on the command
// line, which wins) is one that needs no display, such as offscreen or vnc.
// Without either, Qt would abort on its own with a message that does not
// say what to do. `arguments` are the program's, its name first.
bool displayAvailable(const QProcessEnvironment &environment, const QStringList &arguments);

// Whether the Qt platform setting `platformSetting` ("name", "name:options", or a list of
// those separated by ';' that Qt tries in turn) can run without a display:
// true when one of its platforms can.
bool platformNeedsNoDisplay(const QString &platformSetting);

// The one line that says why the window cannot start and what to use
// instead; `program` is the window's argv[0], so that the command-line
// program beside it is named by the path the user can run.
QString noDisplayMessage(const QString &program);

} // namespace x3f
