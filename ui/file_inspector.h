#pragma once

#include "core/converter.h"
#include "disk/posix_file_services.h"
#include "ui/preview_reader.h"

#include <QObject>
#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace x3f {

// Looks at the listed files in the background, read-only, to show what a
// run would do with each before Change is pressed. Each file is read once
// for as long as it is listed, in the order it was listed; files taken off
// the list are not read. While a run is in progress, nothing is read, so
// that the run has the disk to itself.
class FileInspector {
public:
    using Found = std::vector<std::pair<QString, ConversionOutcome>>;

    // `report` gets what was found, a few files at a time, on the thread of
    // `receiver`, which must outlive this object. The files are read
    // through `files` (the product's disk layer unless given).
    FileInspector(QObject *receiver, std::function<void(const Found &)> report,
                  std::shared_ptr<FileServices> files = {});
    // Stops after the file being read; a read that does not return at
    // once (a stalled share) is not waited for: the thread ends on its own
    // and reports nothing more. It only reads.
    ~FileInspector();

    FileInspector(const FileInspector &) = delete;
    FileInspector &operator=(const FileInspector &) = delete;

    // Queues the paths not read or queued yet.
    void inspect(const QStringList &paths);
    // Looks again at those of `paths` already read whose file has changed
    // since (its identity, size, times or permissions), or gone; the rest
    // are passed over.
    void recheck(const QStringList &paths);
    // The paths are off the list: not read if not yet, and read again if
    // listed again.
    void forget(const QStringList &paths);
    void forgetAll();
    void setPaused(bool paused);

    // `report` gets the previews asked for, on the receiver's thread; set
    // before the first file is listed.
    void setPreviewReport(std::function<void(const QString &, const PreviewReading &)> report);
    // Reads the preview of `path`, scaled to fit `box`, before the next
    // file; a later request replaces one not read yet.
    void preview(const QString &path, QSize box);

    // The files read so far, for the tests and the benchmarks.
    qsizetype filesRead() const;

private:
    // Shared with the thread, which may outlive this object.
    struct State {
        void inspectThread(std::stop_token stop);
        void post(Found found);
        void postPreview(const QString &path, PreviewReading reading);

        QObject *_receiver;
        std::function<void(const Found &)> _report;
        std::function<void(const QString &, const PreviewReading &)> _previewReport;
        std::shared_ptr<FileServices> _files;

        mutable std::mutex _mutex;
        std::condition_variable_any _wake;
        std::deque<QString> _queue;
        // Paths read already, to be read again if their file has changed.
        std::deque<QString> _rechecks;
        std::optional<std::pair<QString, QSize>> _previewWanted;
        // The listed paths, each queued (false) or read (true). A path taken
        // off the list and listed again may stand in the queue twice; it is
        // read once.
        QHash<QString, bool> _known;
        bool _paused = false;
        qsizetype _filesRead = 0;
        // The owner has gone: nothing more is reported.
        bool _closed = false;
        bool _ended = false;
        std::condition_variable _endedWake;
    };

    void startThread();

    std::shared_ptr<State> _state;
    std::jthread _thread;
};

} // namespace x3f
