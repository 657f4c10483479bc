#include "log_lines.h"

#include "message_catalogue.h"

#include <QDateTime>

namespace x3f {

std::chrono::local_seconds currentLocalTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    return std::chrono::local_seconds(std::chrono::seconds(now.toSecsSinceEpoch() + now.offsetFromUtc()));
}

QString logTimestamp(std::chrono::local_seconds moment)
{
    using namespace std::chrono;
    const local_days day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss time(moment - day);
    const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1/%2/%3/ %4:%5:%6")
        .arg(QStringLiteral("%1").arg(int(date.year()), 4, 10, QLatin1Char('0')), two(unsigned(date.month())),
             two(unsigned(date.day())), two(time.hours().count()), two(time.minutes().count()),
             two(time.seconds().count()));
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
    return QString::number(static_cast<int>(progress)) + QLatin1Char(' ') +
           MessageCatalogue::text(keys::ParcentFinished);
}

} // namespace x3f
