#pragma once

#include <QString>

#include <chrono>

namespace x3f {

// The activity log's lines, shared by both front ends.

// The current local wall-clock time.
std::chrono::local_seconds currentLocalTime();

// The fields of a moment counted from the epoch of its clock, zero-padded:
// the year to four digits, the others to two.
struct CivilTimeFields {
    QString year, month, day, hour, minute, second;
};
CivilTimeFields civilTimeFields(std::chrono::seconds sinceEpoch);

// "2008/03/01/ 14:05:09": year, month, day, then hour, minute, second.
QString logTimestamp(std::chrono::local_seconds moment);

// "<timestamp> > <message>\n".
QString logLine(const QString &timestamp, const QString &message);

// A line as written now.
QString timestampedLogLine(const QString &message);

// "<path> <text>".
QString fileMessage(const QString &path, const QString &text);

// The ParcentFinished text with the whole percentage (truncated) at its
// "%1", as in "%1% finished"; a text without "%1" (the bare key, when the
// catalogue is missing) comes after the number and a space.
QString progressText(double progress);

} // namespace x3f
