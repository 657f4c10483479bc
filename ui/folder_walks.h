#pragma once

#include "batch/file_selection.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace x3f {

// Finds the X3F files that dropped or chosen names stand for, as the
// command line does (FileSelection: the folders walked, hidden entries and
// links to folders left out), each walk on a thread of its own, so that a
// card of thousands of files or a slow share never holds up the window.
class FolderWalks {
public:
    // Where the walks are: the folder being listed last, and the X3F files
    // found so far by the walks still going.
    struct Progress {
        QString folder;
        qsizetype found = 0;
    };

    // Waits for the walks still going: a walk reads folder entries only, and
    // its thread must not outlive what it reports to.
    ~FolderWalks();

    // Walks `names` and calls `found` with what they stand for on the
    // thread of `receiver`, which must outlive this object.
    void start(const QStringList &names, QObject *receiver, std::function<void(const FileSelection &)> found);

    // Whether a walk has not reported yet, and was not cancelled.
    bool busy() const;
    Progress progress() const;
    // Stops every walk going: each enters no further folder, and what
    // they found is not reported.
    void cancel();

    // A pause before each folder, as a slow share makes; for the tests.
    void setPauseBeforeEachFolder(std::chrono::milliseconds pause) { _pause = pause; }

private:
    struct State {
        std::atomic<bool> reported = false;
        std::atomic<bool> cancelled = false;
        std::mutex lock;
        std::string folder;
        qsizetype found = 0;
    };
    struct Walk {
        std::shared_ptr<State> state = std::make_shared<State>();
        std::jthread thread;
    };
    std::list<Walk> _walks;
    std::chrono::milliseconds _pause{0};
};

} // namespace x3f
