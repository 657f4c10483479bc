#include "ui/file_inspector.h"

#include "batch/path_order.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaObject>

#include <sys/stat.h>

#include <chrono>
#include <memory>

namespace x3f {

namespace {

// What is found goes to the window in handfuls, so that 20,000 files are not
// 20,000 events, yet the first rows fill in at once.
constexpr std::size_t handful = 64;
constexpr auto handfulDelay = std::chrono::milliseconds(100);

// What a file's name stood for when it was read: any change of the file's
// bytes, permissions or identity, or its going, changes it.
struct Seen {
    bool there = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Seen &other) const
    {
        const auto same = [](const timespec &a, const timespec &b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return there == other.there && device == other.device && inode == other.inode && size == other.size
            && mode == other.mode && same(modified, other.modified) && same(changed, other.changed);
    }
};

Seen seenNow(const std::optional<std::string> &native)
{
    struct stat status {};
    if (!native || ::stat(native->c_str(), &status) != 0)
        return {};
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mode, status.st_mtim, status.st_ctim};
}

} // namespace

FileInspector::FileInspector(QObject *receiver, std::function<void(const Found &)> report,
                             std::shared_ptr<FileServices> files)
    : _state(std::make_shared<State>())
{
    _state->_receiver = receiver;
    _state->_report = std::move(report);
    _state->_files = files ? std::move(files) : std::make_shared<disk::PosixFileServices>();
}

FileInspector::~FileInspector()
{
    if (!_thread.joinable())
        return;
    {
        const std::lock_guard lock(_state->_mutex);
        _state->_closed = true;
    }
    _thread.request_stop();
    _state->_wake.notify_all();
    // A read of a local file ends in a moment; one from a share whose
    // server has stalled may take minutes, which the window's Quit does
    // not wait for. The thread then holds the state itself, writes
    // nothing, and ends with its read, or with the process.
    std::unique_lock lock(_state->_mutex);
    const bool ended = _state->_endedWake.wait_for(lock, std::chrono::milliseconds(200), [this] { return _state->_ended; });
    lock.unlock();
    if (ended)
        _thread.join();
    else
        _thread.detach();
}

void FileInspector::startThread()
{
    // Started with the first file, so that a window that never lists one
    // has no thread for it.
    if (!_thread.joinable())
        _thread = std::jthread([state = _state](std::stop_token stop) {
            state->inspectThread(stop);
            const std::lock_guard lock(state->_mutex);
            state->_ended = true;
            state->_endedWake.notify_all();
        });
}

void FileInspector::inspect(const QStringList &paths)
{
    State &s = *_state;
    {
        const std::lock_guard lock(s._mutex);
        for (const QString &path : paths) {
            if (!s._known.contains(path)) {
                s._known.insert(path, false);
                s._queue.push_back(path);
            }
        }
        if (!s._queue.empty())
            startThread();
    }
    s._wake.notify_all();
}

void FileInspector::recheck(const QStringList &paths)
{
    State &s = *_state;
    {
        const std::lock_guard lock(s._mutex);
        for (const QString &path : paths) {
            if (s._known.value(path, false))
                s._rechecks.push_back(path);
        }
        if (s._rechecks.empty())
            return;
        startThread();
    }
    s._wake.notify_all();
}

void FileInspector::forget(const QStringList &paths)
{
    const std::lock_guard lock(_state->_mutex);
    // The queue keeps the path; it is passed over when its turn comes.
    for (const QString &path : paths)
        _state->_known.remove(path);
}

void FileInspector::forgetAll()
{
    const std::lock_guard lock(_state->_mutex);
    _state->_known.clear();
    _state->_queue.clear();
    _state->_rechecks.clear();
}

void FileInspector::setPreviewReport(std::function<void(const QString &, const PreviewReading &)> report)
{
    const std::lock_guard lock(_state->_mutex);
    _state->_previewReport = std::move(report);
}

void FileInspector::preview(const QString &path, QSize box)
{
    {
        const std::lock_guard lock(_state->_mutex);
        _state->_previewWanted = std::pair(path, box);
        startThread();
    }
    _state->_wake.notify_all();
}

void FileInspector::setPaused(bool paused)
{
    {
        const std::lock_guard lock(_state->_mutex);
        _state->_paused = paused;
    }
    _state->_wake.notify_all();
}

qsizetype FileInspector::filesRead() const
{
    const std::lock_guard lock(_state->_mutex);
    return _state->_filesRead;
}

void FileInspector::State::post(Found found)
{
    auto shared = std::make_shared<const Found>(std::move(found));
    // Under the lock, so that the owner, and with it the receiver, cannot
    // go between the look and the call.
    const std::lock_guard lock(_mutex);
    if (_closed)
        return;
    QMetaObject::invokeMethod(
        _receiver, [report = _report, shared] { report(*shared); }, Qt::QueuedConnection);
}

void FileInspector::State::postPreview(const QString &path, PreviewReading reading)
{
    auto shared = std::make_shared<const PreviewReading>(std::move(reading));
    const std::lock_guard lock(_mutex);
    if (_closed || !_previewReport)
        return;
    QMetaObject::invokeMethod(
        _receiver, [report = _previewReport, path, shared] { report(path, *shared); }, Qt::QueuedConnection);
}

void FileInspector::State::inspectThread(std::stop_token stop)
{
    X3FDateConverter converter(*_files, Pauses::none());
    PropertyList propListDict;
    Found found;
    // Thread's own: what each file was when last read.
    QHash<QString, Seen> seen;
    auto firstFound = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        QString path;
        bool recheck = false;
        {
            std::unique_lock lock(_mutex);
            const auto ready = [this] {
                return !_paused && (_previewWanted || !_queue.empty() || !_rechecks.empty());
            };
            if (!ready()) {
                // Nothing more to read for now: what was found goes out,
                // and the memory of the last file read goes back, so that
                // an idle window holds none of it.
                lock.unlock();
                if (!found.empty())
                    post(std::move(found));
                found.clear();
                FileImage::releaseKept();
                lock.lock();
            }
            if (!_wake.wait(lock, stop, ready))
                break;
            // The selected file's preview comes before the files queued:
            // someone is looking at it.
            if (_previewWanted) {
                const auto [wanted, box] = std::move(*_previewWanted);
                _previewWanted.reset();
                lock.unlock();
                const std::optional<std::string> native = nativePath(wanted);
                PreviewReading reading = native ? readPreview(*_files, *native, box)
                                                : PreviewReading{{}, QCoreApplication::translate(
                                                      "x3f::PreviewReader",
                                                      "The file could not be opened, so there is no preview.")};
                postPreview(wanted, std::move(reading));
                continue;
            }
            // New files first: they have nothing to show yet.
            recheck = _queue.empty();
            std::deque<QString> &from = recheck ? _rechecks : _queue;
            path = std::move(from.front());
            from.pop_front();
            const auto known = _known.find(path);
            if (known == _known.end() || known.value() != recheck)
                continue;
            known.value() = true;
        }
        const std::optional<std::string> native = nativePath(path);
        // Taken before the read: a change during it shows at the next look.
        const Seen now = seenNow(native);
        if (recheck && seen.value(path) == now)
            continue;
        seen.insert(path, now);
        {
            const std::lock_guard lock(_mutex);
            ++_filesRead;
        }
        ConversionOutcome inspection;
        // The backup setting may change before the run; it changes only
        // which step a folder that cannot be written stops, not the words
        // the status column has for it.
        if (native)
            inspection = converter.inspectX3FDate(*native, propListDict, true);
        else
            inspection.result = ConversionResult::NotReadable;
        if (found.empty())
            firstFound = std::chrono::steady_clock::now();
        found.emplace_back(std::move(path), std::move(inspection));
        if (found.size() >= handful || std::chrono::steady_clock::now() - firstFound >= handfulDelay) {
            post(std::move(found));
            found.clear();
        }
    }
}

} // namespace x3f
