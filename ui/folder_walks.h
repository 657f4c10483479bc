#pragma once

#include "batch/file_selection.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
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
    // Waits for the walks still going: a walk reads folder entries only, and
    // its thread must not outlive what it reports to.
    ~FolderWalks();

    // Walks `names` and calls `found` with what they stand for on the
    // thread of `receiver`, which must outlive this object.
    void start(const QStringList &names, QObject *receiver, std::function<void(const FileSelection &)> found);

    // Whether a walk has not reported yet.
    bool busy() const;

private:
    struct Walk {
        std::shared_ptr<std::atomic<bool>> reported = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread;
    };
    std::list<Walk> _walks;
};

} // namespace x3f
