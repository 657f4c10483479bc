#pragma once

#include "core/converter.h"
#include "core/file_services.h"
#include "core/property_list.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace x3f {

// The log lines for one result, and whether the file leaves the list.
struct Reaction {
    std::vector<const char *> keys;
    bool removeFromList = false;
};
Reaction reactionTo(ConversionResult result);

// How a run reports. Every call but the first ConvertStart line comes from
// the worker thread; a front end decides how to show it.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A message without its timestamp: the front end stamps it when it
    // writes it.
    virtual void logLine(const QString &message) = 0;
    // The lines about one file. By default each is the path, as shownPath
    // shows it, and a key's text, handed to logLine; a front end that shows
    // paths or failures differently takes the path and the result as they
    // are.
    virtual void fileStarted(const QString &path);
    // The backup setting changed during the run: `path` is the first file
    // started since, so the first of the files treated with `enabled`.
    // Comes before that file's fileStarted.
    virtual void backupChanged(const QString &path, bool enabled);
    // What became of a file a run corrected or tried to: its result, why it
    // was not corrected, the old and the new TIME, the backup kept. By
    // default reported as resultLines() reports its result; a front end
    // that says more takes the outcome as it is.
    virtual void fileTreated(const QString &path, const ConversionOutcome &outcome);
    // What an inspecting run found in a file, the change it would make
    // included. By default reported as resultLines() reports its result.
    virtual void fileInspected(const QString &path, const ConversionOutcome &found);
    virtual void removePath(const QString &path) = 0;
    virtual void progress(double percent) = 0;
    // The run is over; Change and Add may be enabled again. The worker
    // already says it is not working.
    virtual void runFinished() = 0;

protected:
    // The lines for a result, as fileStarted() writes its own.
    void resultLines(const QString &path, ConversionResult result);
};

// Lets the calling thread's timed sleeps end when they are due instead of up
// to 50 µs later, the default slack that would make every 0.2 ms pause last
// a quarter longer. Does nothing where the system has no such setting.
void useLeastTimerSlack();

// Runs the correction over a list of files on one worker thread.
class ConversionWorker {
public:
    // The window's pacing by default: the searches pause after each probe
    // and the run after each file, to keep a desktop responsive.
    struct Timing {
        bool searchPauses = true;
        std::chrono::milliseconds afterEachFile{20};

        // For a run with no desktop to keep responsive: the same work, the
        // same results, no sleeping.
        static constexpr Timing unpaced() { return {false, std::chrono::milliseconds::zero()}; }
    };

    ConversionWorker(FileServices &files, RunObserver &observer);
    ConversionWorker(FileServices &files, RunObserver &observer, Timing timing);
    // Stops the run as requestStop() does and waits for it.
    ~ConversionWorker();

    ConversionWorker(const ConversionWorker &) = delete;
    ConversionWorker &operator=(const ConversionWorker &) = delete;

    // Correct changes the files. Inspect reads each one and reports what
    // the correction would do (fileInspected), with the same order, stops
    // and progress, and changes nothing: no file leaves the list.
    enum class Mode { Correct, Inspect };

    // Raises the running flag, writes the ConvertStart line on the calling
    // thread, then treats `paths` (the caller's copy of its list) on the
    // worker thread.
    void start(QStringList paths, Mode mode = Mode::Correct);

    // The file being treated is finished; no further file is started. Does
    // not wait. Holds from the ConvertStart line on: an observer that asks
    // for a stop when that line is written gets a run that starts no file.
    void requestStop();
    // Waits until the worker thread has ended.
    void wait();

    bool isConvThreadWorking() const { return _isConvThreadWorking.load(); }
    bool wasStopped() const { return _stopped.load(); }
    // The probe pauses the searches of the last (or current) run were due,
    // each file's within its budget.
    std::uint64_t probePausesTaken() const { return _probePausesTaken.load(); }

    // The thread-safe copy of the backup check box.
    void setBackupEnabled(bool enabled) { _backupEnabled.store(enabled); }
    bool backupEnabled() const { return _backupEnabled.load(); }

private:
    void convertThread(std::stop_token stop, QStringList paths, Mode mode);
    void pauseAfterFile(const std::stop_token &stop);

    FileServices &_files;
    RunObserver &_observer;
    Timing _timing;
    PropertyList _propListDict;
    std::atomic<bool> _isConvThreadWorking{false};
    std::atomic<bool> _backupEnabled{true};
    // The setting when the run was started, before the worker thread.
    bool _backupAtStart = true;
    std::atomic<bool> _stopped{false};
    std::atomic<std::uint64_t> _probePausesTaken{0};
    std::mutex _pauseMutex;
    std::condition_variable_any _pauseWake;
    // The run's own, rather than its thread's: a stop may be asked for
    // before the thread exists.
    std::stop_source _stopSource;
    std::jthread _thread;
};

} // namespace x3f
