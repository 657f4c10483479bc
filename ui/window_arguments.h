#pragma once

#include <QStringList>

class QCommandLineParser;

namespace x3f {

// The window's command line: --help, --version and the files to put on the
// list, in the window's language.
void describeWindowArguments(QCommandLineParser &parser);

// `names` made absolute against the current folder and tidied of "." and
// "//", so that another start of the program, in another folder, reads them
// as this one does.
QStringList absoluteNames(const QStringList &names);

} // namespace x3f
