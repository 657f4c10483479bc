#include "batch/conversion_worker.h"

#include "batch/log_lines.h"
#include "batch/message_catalogue.h"
#include "batch/path_order.h"
#include "batch/shown_path.h"

#include <optional>
#include <string>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace x3f {

Reaction reactionTo(ConversionResult result)
{
    switch (result) {
    case ConversionResult::Corrected:
        return {{keys::FileEnd}, true};
    case ConversionResult::AlreadyCorrect:
    case ConversionResult::NoUsableExifDate:
        return {{keys::FileNotNecessary, keys::FileCancel}, true};
    case ConversionResult::NotWritable:
        return {{keys::FileX3F_IS_READONLY, keys::FileCancel}, false};
    case ConversionResult::NotReadable:
        return {{keys::FileX3F_CANNOT_READ, keys::FileCancel}, false};
    case ConversionResult::BackupOrTrashFailed:
        return {{keys::FileCantBackUp, keys::FileCancel}, false};
    case ConversionResult::NoSectionDirectory:
    case ConversionResult::NoProperties:
    case ConversionResult::NoTimeProperty:
    case ConversionResult::NoExifPointer:
    case ConversionResult::ExifDateInvalid:
    case ConversionResult::TimeValueMalformed:
    case ConversionResult::WriteFailed:
        return {{keys::FileCantReadParam, keys::FileCancel}, false};
    }
    return {{keys::FileCantReadParam, keys::FileCancel}, false};
}

// A line feed in a name would print a line that reads as another file's.
void RunObserver::fileStarted(const QString &path)
{
    logLine(fileMessage(shownPath(path), MessageCatalogue::text(keys::FileStart)));
}

void RunObserver::resultLines(const QString &path, ConversionResult result)
{
    for (const char *key : reactionTo(result).keys)
        logLine(fileMessage(shownPath(path), MessageCatalogue::text(key)));
}

void RunObserver::backupChanged(const QString &path, bool enabled)
{
    logLine(fileMessage(shownPath(path), MessageCatalogue::text(enabled ? keys::BackupTurnedOn : keys::BackupTurnedOff)));
}

void RunObserver::fileTreated(const QString &path, const ConversionOutcome &outcome)
{
    resultLines(path, outcome.result);
}

void RunObserver::fileInspected(const QString &path, const ConversionOutcome &found)
{
    resultLines(path, found.result);
}

void useLeastTimerSlack()
{
#ifdef __linux__
    // 1 ns, the least there is; 0 would restore the default.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

ConversionWorker::ConversionWorker(FileServices &files, RunObserver &observer)
    : ConversionWorker(files, observer, Timing{})
{
}

ConversionWorker::ConversionWorker(FileServices &files, RunObserver &observer, Timing timing)
    : _files(files), _observer(observer), _timing(timing)
{
}

ConversionWorker::~ConversionWorker()
{
    requestStop();
    wait();
}

void ConversionWorker::start(QStringList paths, Mode mode)
{
    // The previous worker may still be between its last report and its end.
    wait();
    _stopSource = std::stop_source();
    _stopped.store(false);
    _isConvThreadWorking.store(true);
    _backupAtStart = _backupEnabled.load();
    _observer.logLine(MessageCatalogue::text(keys::ConvertStart));
    _thread = std::jthread([this, mode, stop = _stopSource.get_token()](
                               QStringList list) { convertThread(stop, std::move(list), mode); },
                           std::move(paths));
}

void ConversionWorker::requestStop()
{
    _stopSource.request_stop();
    _pauseWake.notify_all();
}

void ConversionWorker::wait()
{
    if (_thread.joinable())
        _thread.join();
}

void ConversionWorker::pauseAfterFile(const std::stop_token &stop)
{
    if (_timing.afterEachFile.count() <= 0)
        return;
    std::unique_lock lock(_pauseMutex);
    _pauseWake.wait_for(lock, stop, _timing.afterEachFile, [] { return false; });
}

void ConversionWorker::convertThread(std::stop_token stop, QStringList paths, Mode mode)
{
    useLeastTimerSlack();
    _probePausesTaken.store(0);
    const auto total = static_cast<double>(paths.size());
    int done = 0;
    // What a name that does not survive the trip through text comes to.
    ConversionOutcome notText;
    notText.result = ConversionResult::NotReadable;
    notText.cause = FailureCause::refusedBy(FailureCause::Rule::NameNotText);
    std::optional<std::string> native = paths.isEmpty() ? std::nullopt : nativePath(paths.front());
    // The setting is read again at each file's backup step; a change is
    // reported at the first file started after it was seen, from which on
    // it certainly holds.
    bool backupSeen = _backupAtStart;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        if (stop.stop_requested()) {
            _stopped.store(true);
            break;
        }
        if (const bool backup = _backupEnabled.load(); backup != backupSeen) {
            _observer.backupChanged(path, backup);
            backupSeen = backup;
        }
        _observer.fileStarted(path);
        // A cold read of the next file (an SD card, a network share) overlaps
        // the work on this one.
        std::optional<std::string> nextNative = i + 1 < paths.size() ? nativePath(paths[i + 1]) : std::nullopt;
        if (nextNative)
            _files.readAhead(*nextNative);
        // Each file gets a fresh budget of pauses.
        std::uint64_t pausesTaken = 0;
        X3FDateConverter converter(_files, _timing.searchPauses ? Pauses::product(stop).countedIn(pausesTaken)
                                                                : Pauses::none());
        // A name that does not survive the trip through text is not read:
        // its bytes could name another file.
        if (mode == Mode::Inspect) {
            ConversionOutcome found = native ? converter.inspectX3FDate(*native, _propListDict, _backupEnabled.load()) : notText;
            _probePausesTaken.fetch_add(pausesTaken);
            _observer.fileInspected(path, found);
        } else {
            ConversionOutcome outcome = notText;
            if (native)
                converter.convertX3FDate(*native, _propListDict, _backupEnabled, outcome);
            _probePausesTaken.fetch_add(pausesTaken);
            _observer.fileTreated(path, outcome);
            if (reactionTo(outcome.result).removeFromList)
                _observer.removePath(path);
        }
        ++done;
        _observer.progress(done / total * 100.0);
        pauseAfterFile(stop);
        native = std::move(nextNative);
    }
    if (stop.stop_requested() && done < paths.size())
        _stopped.store(true);
    if (!_stopped.load())
        _observer.logLine(MessageCatalogue::text(keys::ConvertComplete));
    // Down before the end is told: a front end that hands the report to
    // another thread would otherwise find the worker still running when
    // the end arrives, and keep its controls off. start() waits for this
    // thread, so a run started meanwhile cannot overlap it.
    _isConvThreadWorking.store(false);
    _observer.runFinished();
}

} // namespace x3f
