/*
 * Builds the activity log's text in small steps: a time is split into zero-padded fields, the
 * fields form a timestamp, and the timestamp is joined to a message. Only timestampedLogLine asks
 * for the current time; the formatting functions work on the time they are given. progressText
 * stands apart and takes its wording from the message catalogue.
 */
#include "batch/log_lines.h"

#include "batch/message_catalogue.h"

#include <QDateTime>

namespace x3f {

std::chrono::local_seconds currentLocalTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The offset turns the UTC count into a wall-clock one, so that calendar arithmetic without a
    // time zone gives local fields: at UTC+2, 7200 seconds are added.
    return std::chrono::local_seconds(std::chrono::seconds(now.toSecsSinceEpoch() + now.offsetFromUtc()));
}

CivilTimeFields civilTimeFields(std::chrono::seconds sinceEpoch)
{
    using namespace std::chrono;
    const sys_seconds moment(sinceEpoch);
    // floor goes to the earlier day even before the epoch: -1 second falls on the day before it
    // and leaves 23:59:59, not a negative time.
    const sys_days day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss time(moment - day);
    const auto padded = [](long long v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
    return {padded(int(date.year()), 4),        padded(unsigned(date.month()), 2), padded(unsigned(date.day()), 2),
            padded(time.hours().count(), 2),   padded(time.minutes().count(), 2), padded(time.seconds().count(), 2)};
}

QString logTimestamp(std::chrono::local_seconds moment)
{
    const CivilTimeFields f = civilTimeFields(moment.time_since_epoch());
    return QStringLiteral("%1/%2/%3/ %4:%5:%6").arg(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

QString logLine(const QString &timestamp, const QString &message)
{
    return timestamp + QStringLiteral(" > ") + message + QLatin1Char('\n');
}

QString timestampedLogLine(const QString &message)
{
    return logLine(logTimestamp(currentLocalTime()), message);
}

QString fileMessage(const QString &path, const QString &text)
{
    return path + QLatin1Char(' ') + text;
}

QString progressText(double progress)
{
    const int percent = static_cast<int>(progress);
    const QString text = MessageCatalogue::text(keys::ParcentFinished);
    // The catalogue places the number itself, as languages write a
    // percentage differently ("33% finished", "33 % terminé"); a text
    // without a place for it follows the number and a space.
    if (text.contains(QLatin1String("%1")))
        return text.arg(percent);
    return QString::number(percent) + QLatin1Char(' ') + text;
}

} // namespace x3f
