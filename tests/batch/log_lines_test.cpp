/*
 * Pins the exact text of log lines, from the timestamp through the joined line to the file and
 * progress messages, and checks the clock reading behind them. The formatting tests pass in fixed
 * moments and strings, so their results don't depend on when or where they run. The last two tests
 * read the real clock and therefore compare against readings taken just before and just after.
 */
#include "batch/log_lines.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace x3f {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(LogTimestamp, FillsEveryFieldToItsWidth)
{
    struct Case {
        local_seconds moment;
        const char *expected;
    };
    // The year 999 shows padding to four digits, and the leap day without a time shows midnight
    // written out as 00:00:00.
    const Case cases[] = {
        {local_days{2008y / 3 / 1} + 14h + 5min + 9s, "2008/03/01/ 14:05:09"},
        {local_days{2008y / 12 / 31} + 23h + 59min + 59s, "2008/12/31/ 23:59:59"},
        {local_days{2024y / 2 / 29}, "2024/02/29/ 00:00:00"},
        {local_days{999y / 1 / 2} + 3h, "0999/01/02/ 03:00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logTimestamp(c.moment).toStdString(), c.expected);
}

TEST(LogLine, JoinsTimestampAndMessageAndEndsWithOneLineFeed)
{
    struct Case {
        QString message;
        QString expected;
    };
    // An empty message still leaves the separator with its trailing space.
    const Case cases[] = {
        {QStringLiteral("Conversion started."), QStringLiteral("2008/03/01/ 14:05:09 > Conversion started.\n")},
        // A line feed inside the message is kept as it comes.
        {QStringLiteral("first\nsecond"), QStringLiteral("2008/03/01/ 14:05:09 > first\nsecond\n")},
        {QString(), QStringLiteral("2008/03/01/ 14:05:09 > \n")},
        {QStringLiteral("100%1 %2"), QStringLiteral("2008/03/01/ 14:05:09 > 100%1 %2\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logLine(QStringLiteral("2008/03/01/ 14:05:09"), c.message), c.expected);
}

TEST(FileMessage, PutsThePathFirstThenOneSpaceThenTheText)
{
    struct Case {
        QString path;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("/photos/IMG0001.X3F"), QStringLiteral("was corrected."),
         QStringLiteral("/photos/IMG0001.X3F was corrected.")},
        // Placeholders in a path or a text are not filled in.
        {QStringLiteral("/photos/%1 %2/IMG.X3F"), QStringLiteral("FileEnd"),
         QStringLiteral("/photos/%1 %2/IMG.X3F FileEnd")},
        {QStringLiteral("/photos/a b.X3F"), QStringLiteral("%1"), QStringLiteral("/photos/a b.X3F %1")},
        {QStringLiteral("/写真/画像.X3F"), QStringLiteral("を修正しました。"),
         QStringLiteral("/写真/画像.X3F を修正しました。")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fileMessage(c.path, c.text), c.expected);
}

// No catalogue is installed here, so the text is the key.
TEST(ProgressText, TruncatesTheValueToAWholeNumber)
{
    struct Case {
        double progress;
        const char *expected;
    };
    // In binary floating point 29.0 / 100.0 * 100.0 comes out just below 29, so truncation gives
    // 28 where rounding would give 29.
    const Case cases[] = {
        {0.0, "0 ParcentFinished"},
        {1.0 / 3.0 * 100.0, "33 ParcentFinished"},
        {2.0 / 3.0 * 100.0, "66 ParcentFinished"},
        {29.0 / 100.0 * 100.0, "28 ParcentFinished"},
        {99.99, "99 ParcentFinished"},
        {100.0, "100 ParcentFinished"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(progressText(c.progress).toStdString(), c.expected) << c.progress;
}

// Sets TZ for one test and puts the old zone back.
class TimeZone {
public:
    explicit TimeZone(const char *zone)
    {
        // The old value is copied before setenv runs, because that call may invalidate the pointer
        // from getenv.
        if (const char *old = std::getenv("TZ"))
            _old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (_old)
            ::setenv("TZ", _old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Holds no value when TZ was not set, so that the destructor unsets it instead of leaving an
    // empty string.
    std::optional<std::string> _old;
};

TEST(CurrentLocalTime, IsTheWallClockOfTheLocalZone)
{
    struct Case {
        const char *zone;
        seconds aheadOfUtc;
    };
    // POSIX TZ strings count hours west of UTC as positive, so JST-9 is nine hours ahead and EST5
    // is five behind.
    const Case cases[] = {{"UTC0", 0s}, {"JST-9", 9h}, {"EST5", -5h}, {"IST-5:30", 5h + 30min}};
    for (const Case &c : cases) {
        const TimeZone zone(c.zone);
        // Both UTC readings are floored because a local time in whole seconds, say 10 s, would
        // otherwise fall below a first reading of 10.7 s.
        const auto utcBefore = floor<seconds>(system_clock::now()).time_since_epoch();
        const auto local = currentLocalTime().time_since_epoch();
        const auto utcAfter = floor<seconds>(system_clock::now()).time_since_epoch();
        EXPECT_GE(local - c.aheadOfUtc, utcBefore) << c.zone;
        EXPECT_LE(local - c.aheadOfUtc, utcAfter) << c.zone;
    }
}

TEST(TimestampedLogLine, StampsTheMomentItIsWritten)
{
    const QString before = logTimestamp(currentLocalTime());
    const QString line = timestampedLogLine(QStringLiteral("/photos/%1.X3F was corrected."));
    const QString after = logTimestamp(currentLocalTime());

    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4}/\d\d/\d\d/ \d\d:\d\d:\d\d) > /photos/%1\.X3F was corrected\.\n$)"));
    const QRegularExpressionMatch match = form.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const QString stamp = match.captured(1);
    // The second may turn between the calls: with before at 14:05:09 and the line and after at
    // 14:05:10, the stamp matches only after.
    EXPECT_TRUE(stamp == before || stamp == after) << stamp.toStdString();
}

} // namespace
} // namespace x3f
