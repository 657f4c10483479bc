#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace x3f {

// What was wrong with the options that `parser` could not take, as Qt says
// it in the user's language, but with each unknown option named as it was
// typed ("--bogus", "-x"), where Qt's own text drops the dashes.
// `arguments` are those the parser was given, where the names are looked up.
QString optionErrorText(const QCommandLineParser &parser, const QStringList &arguments);

} // namespace x3f
