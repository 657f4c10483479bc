#pragma once

#include "disk/run_undo.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace x3f {

// How an undo reports. Every call but the first UndoStart line comes from
// the worker thread; a front end decides how to show it.
class UndoObserver {
public:
    virtual ~UndoObserver() = default;
    // A message without its timestamp, as a run's.
    virtual void logLine(const QString &message) = 0;
    // What became of one file; by default its line, handed to logLine.
    virtual void fileUndone(const disk::UndoFileReport &report);
    virtual void progress(double percent) = 0;
    // The undo is over; its end line has been written (by default through
    // logLine).
    virtual void undoFinished(const disk::UndoRunResult &result) = 0;
    virtual void endLine(const disk::UndoRunResult &result);
};

// Undoes one recorded run on a worker thread, as a run is treated.
class UndoWorker {
public:
    explicit UndoWorker(UndoObserver &observer) : _observer(observer) {}
    // Stops the undo as requestStop() does and waits for it.
    ~UndoWorker();
    UndoWorker(const UndoWorker &) = delete;
    UndoWorker &operator=(const UndoWorker &) = delete;

    // Writes the UndoStart line on the calling thread, then undoes the run
    // `id`, of `files` files, on the worker thread.
    void start(std::string id, std::size_t files);
    // The file being put back is finished; no other is started. Does not wait.
    void requestStop() { _stop.store(true); }
    void wait();
    bool isWorking() const { return _working.load(); }

private:
    UndoObserver &_observer;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _working{false};
    std::jthread _thread;
};

} // namespace x3f
