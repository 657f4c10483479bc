#pragma once

#include "core/converter.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <string>
#include <system_error>

namespace x3f::cli {

// --json: one JSON object a line (JSON Lines) for each file, and for each
// run of --list-runs. Every field is always there, null when it does not
// apply; the README and the manual pages list them.

// `bytes` as the field `key`, and, when they are not UTF-8, as key_bytes.
void insertPath(QJsonObject &record, const QString &key, QByteArrayView bytes);

// A file's record, its "path" as the run names it. A path that is not
// UTF-8 cannot be a JSON string as it is: "path" then shows each byte
// that is not UTF-8 as U+FFFD, and "path_bytes", there only then, holds
// every byte in base64.
QJsonObject fileRecord(QByteArrayView path, bool dryRun);

// What became of the file, or would: "result", "result_key", the old and
// the new TIME with their dates, the cause in words and as a key, and the
// backup kept beside a file that was not corrected.
void addOutcome(QJsonObject &record, const ConversionOutcome &outcome);

// A PATH that is neither an X3F file nor a folder: no result code.
void addNotTreated(QJsonObject &record);

// A run of --list-runs: its "run" (name), "started" (UTC), "folder" (and
// "folder_bytes"), "files", and how many are "undone", "undoable" and
// "lost"; "error" and "error_key" say why a record could not be read.
struct RunFigures {
    std::string id;
    std::chrono::system_clock::time_point started;
    std::string folder;
    qsizetype undone = 0, undoable = 0, lost = 0;
};
QJsonObject runRecord(const RunFigures &run);
QJsonObject unreadableRunRecord(const std::string &id, const std::error_code &error);

// A count of seconds since 1970 as "2009-11-28T04:02:00Z", or null.
QJsonValue utcDateValue(double seconds);

// The object as one line, with its line feed.
QString jsonLine(const QJsonObject &record);

} // namespace x3f::cli
