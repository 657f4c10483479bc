#pragma once

class QCommandLineParser;

namespace x3f {

// The window's command line: --help, --version and the files to put on the
// list, in the window's language.
void describeWindowArguments(QCommandLineParser &parser);

} // namespace x3f
