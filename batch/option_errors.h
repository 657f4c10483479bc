#pragma once

#include <QString>

class QCommandLineParser;

namespace x3f {

// What was wrong with the options that `parser` could not take, as Qt says
// it in the user's language, but with each unknown option named as it was
// typed ("--bogus", "-x"), where Qt's own text drops the dashes.
QString optionErrorText(const QCommandLineParser &parser);

} // namespace x3f
