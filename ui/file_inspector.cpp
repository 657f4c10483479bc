#include "ui/file_inspector.h"

#include "batch/path_order.h"

#include <QMetaObject>

#include <chrono>
#include <memory>

namespace x3f {

namespace {

// What is found goes to the window in handfuls, so that 20,000 files are not
// 20,000 events, yet the first rows fill in at once.
constexpr std::size_t handful = 64;
constexpr auto handfulDelay = std::chrono::milliseconds(100);

} // namespace

FileInspector::FileInspector(QObject *receiver, std::function<void(const Found &)> report)
    : _receiver(receiver), _report(std::move(report))
{
}

FileInspector::~FileInspector()
{
    if (_thread.joinable()) {
        _thread.request_stop();
        _wake.notify_all();
        _thread.join();
    }
}

void FileInspector::inspect(const QStringList &paths)
{
    {
        const std::lock_guard lock(_mutex);
        for (const QString &path : paths) {
            if (!_known.contains(path)) {
                _known.insert(path, false);
                _queue.push_back(path);
            }
        }
        // Started with the first file, so that a window that never lists
        // one has no thread for it.
        if (!_thread.joinable() && !_queue.empty())
            _thread = std::jthread([this](std::stop_token stop) { inspectThread(stop); });
    }
    _wake.notify_all();
}

void FileInspector::forget(const QStringList &paths)
{
    const std::lock_guard lock(_mutex);
    // The queue keeps the path; it is passed over when its turn comes.
    for (const QString &path : paths)
        _known.remove(path);
}

void FileInspector::forgetAll()
{
    const std::lock_guard lock(_mutex);
    _known.clear();
    _queue.clear();
}

void FileInspector::setPaused(bool paused)
{
    {
        const std::lock_guard lock(_mutex);
        _paused = paused;
    }
    _wake.notify_all();
}

qsizetype FileInspector::filesRead() const
{
    const std::lock_guard lock(_mutex);
    return _filesRead;
}

void FileInspector::post(Found found)
{
    auto shared = std::make_shared<const Found>(std::move(found));
    QMetaObject::invokeMethod(
        _receiver, [report = _report, shared] { report(*shared); }, Qt::QueuedConnection);
}

void FileInspector::inspectThread(std::stop_token stop)
{
    X3FDateConverter converter(_files, Pauses::none());
    PropertyList propListDict;
    Found found;
    auto firstFound = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        QString path;
        {
            std::unique_lock lock(_mutex);
            const auto ready = [this] { return !_paused && !_queue.empty(); };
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
            path = std::move(_queue.front());
            _queue.pop_front();
            const auto known = _known.find(path);
            if (known == _known.end() || known.value())
                continue;
            known.value() = true;
            ++_filesRead;
        }
        const std::optional<std::string> native = nativePath(path);
        Inspection inspection;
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
