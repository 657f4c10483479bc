/*
 * Builds the JSON objects behind --json, which callers fill in steps and then turn into lines. A
 * file's record starts in fileRecord with its fields null, and addOutcome or addNotTreated then
 * overwrites those that apply; a run's record is made whole by runRecord or unreadableRunRecord.
 * Setting the keys first is what lets a reader find the same fields whichever step came after.
 */
#include "cli/json_records.h"

#include "batch/cause_text.h"
#include "batch/log_lines.h"

#include <QJsonDocument>
#include <QStringDecoder>

#include <cstdint>

namespace x3f::cli {

namespace {

// An empty text becomes null, so that a cause without words reads as one that does not apply.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

void insertPath(QJsonObject &record, const QString &key, QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    record.insert(key, text);
    // decode() converts nothing until its result is assigned to a QString, so the error can only
    // be asked for after that.
    if (decoder.hasError())
        record.insert(key + QStringLiteral("_bytes"),
                      QString::fromLatin1(QByteArray(bytes.data(), bytes.size()).toBase64()));
}

QJsonObject fileRecord(QByteArrayView path, bool dryRun)
{
    QJsonObject record{
        {QStringLiteral("dry_run"), dryRun},
        {QStringLiteral("result"), QJsonValue::Null},
        {QStringLiteral("result_key"), QJsonValue::Null},
        {QStringLiteral("old_time"), QJsonValue::Null},
        {QStringLiteral("old_date"), QJsonValue::Null},
        {QStringLiteral("new_time"), QJsonValue::Null},
        {QStringLiteral("new_date"), QJsonValue::Null},
        {QStringLiteral("cause"), QJsonValue::Null},
        {QStringLiteral("cause_key"), QJsonValue::Null},
        {QStringLiteral("backup"), QJsonValue::Null},
        {QStringLiteral("trash_entry"), QJsonValue::Null},
    };
    insertPath(record, QStringLiteral("path"), path);
    return record;
}

void addOutcome(QJsonObject &record, const ConversionOutcome &outcome)
{
    record.insert(QStringLiteral("result"), toInt(outcome.result));
    record.insert(QStringLiteral("result_key"), resultKey(outcome.result));
    // Without a current value both fields keep the null from fileRecord. old_time holds the text
    // as it was found, while the date is worked out from what leadingNumber makes of it.
    if (!outcome.currentValue.empty()) {
        record.insert(QStringLiteral("old_time"), QString::fromStdString(outcome.currentValue));
        record.insert(QStringLiteral("old_date"), utcDateValue(leadingNumber(outcome.currentValue)));
    }
    // An outcome can carry a patch without being a correction, or the reverse; the new TIME is
    // given only when both hold.
    if (outcome.result == ConversionResult::Corrected && outcome.patch) {
        record.insert(QStringLiteral("new_time"), QString::number(outcome.patch->newTime));
        record.insert(QStringLiteral("new_date"), utcDateValue(outcome.patch->newTime));
    }
    record.insert(QStringLiteral("cause"), textOrNull(causeText(outcome.cause)));
    record.insert(QStringLiteral("cause_key"), textOrNull(causeKey(outcome.cause)));
    if (!outcome.keptBackup.empty())
        record.insert(QStringLiteral("backup"), QString::fromStdString(outcome.keptBackup));
}

void addNotTreated(QJsonObject &record)
{
    record.insert(QStringLiteral("result_key"), QStringLiteral("not-x3f-file-or-folder"));
}

QJsonObject runRecord(const RunFigures &run)
{
    // The cast drops the part of a second that the clock may hold.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run.started.time_since_epoch()).count();
    // The total is the sum of the three counts and cannot disagree with them: 3 undone, 2 undoable
    // and 1 lost give 6 files.
    QJsonObject record{
        {QStringLiteral("run"), QString::fromStdString(run.id)},
        {QStringLiteral("started"), utcDateValue(double(seconds))},
        {QStringLiteral("files"), run.undone + run.undoable + run.lost},
        {QStringLiteral("undone"), run.undone},
        {QStringLiteral("undoable"), run.undoable},
        {QStringLiteral("lost"), run.lost},
        {QStringLiteral("error"), QJsonValue::Null},
        {QStringLiteral("error_key"), QJsonValue::Null},
    };
    insertPath(record, QStringLiteral("folder"), run.folder);
    return record;
}

QJsonObject unreadableRunRecord(const std::string &id, const std::error_code &error)
{
    // Has the fields of runRecord, so that a reader of the list meets one shape; the figures are
    // null rather than 0, which would claim an empty run.
    return QJsonObject{
        {QStringLiteral("run"), QString::fromStdString(id)},
        {QStringLiteral("started"), QJsonValue::Null},
        {QStringLiteral("folder"), QJsonValue::Null},
        {QStringLiteral("files"), QJsonValue::Null},
        {QStringLiteral("undone"), QJsonValue::Null},
        {QStringLiteral("undoable"), QJsonValue::Null},
        {QStringLiteral("lost"), QJsonValue::Null},
        {QStringLiteral("error"), systemErrorText(error)},
        {QStringLiteral("error_key"), causeKey(FailureCause{FailureCause::Step::None, error, FailureCause::Rule::None})},
    };
}

QJsonValue utcDateValue(double seconds)
{
    // The last moment that a four-digit year can show, as the log's dates.
    constexpr double lastShown = 253402300799.0;
    // Written as a negated range so that NaN, which fails both comparisons, gives null too. It has
    // to come before the cast below, which is undefined for a double that the integer cannot hold.
    if (!(seconds >= 0 && seconds <= lastShown))
        return QJsonValue::Null;
    // The cast cuts off a fraction: 59.9 is shown as second 59.
    const CivilTimeFields f = civilTimeFields(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z").arg(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

QString jsonLine(const QJsonObject &record)
{
    // The compact form has no line breaks, and one inside a string is written as an escape, so the
    // line feed added here is the record's only one.
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

} // namespace x3f::cli
